// Edits: each goes on the undo stack, whose commands apply it (and its inverse) through the
// session, which keeps the journal. The checks, find and replace.

#include "gui/review/ReviewWindow.h"

#include "core/app/review/ReviewChecks.h"
#include "core/services/translation/Translation.h"
#include "gui/review/LineTextDelegate.h"
#include "gui/review/WaveformView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// One edit on the undo stack. Redo applies it, undo applies its inverse: both through the
// session, so the journal records undo and redo like any other edit.
class TEditCommand final : public QUndoCommand {
public:
    // Holds the session by reference and a fixed copy of the edit. The inverse is worked out again
    // from that copy each time undo runs.
    TEditCommand(TReviewSession& session, TSegmentEdit edit)
        : QUndoCommand(edit.Caption), FSession(session), FEdit(std::move(edit)) {}
    // QUndoStack::push calls redo at once, so pushing a command is what applies its edit.
    void redo() override { FSession.Apply(FEdit); }
    void undo() override { FSession.Apply(FEdit.Inverse()); }

private:
    TReviewSession& FSession;
    const TSegmentEdit FEdit;
};

} // namespace

// The stack takes ownership of the command and applies it right away through redo.
void TReviewWindow::Push(const TSegmentEdit& edit) {
    FUndo->push(new TEditCommand(*FSession, edit));
}

// Every edit goes through the model, so a refused one returns as the refused signal, and an
// accepted one comes back through Submit to Push.
void TReviewWindow::Propose(const TEditOutcome& outcome) {
    // The model proposes in-place edits the same way; Submit sends them to Push.
    FSession->Lines().propose(outcome);
}

// After a join removes the last of 5 rows with first = 5, the clamp selects row 4. While a text
// box is open the selection is left alone, so it is not moved out from under the editor.
void TReviewWindow::AfterEdit(qsizetype first) {
    FChecksDue->start();
    const int rows = FSession->Lines().rowCount();
    if (rows > 0 && FDelegate->openRow() < 0)
        SelectRow(std::clamp(int(first), 0, rows - 1));
}

// Each command that reads the lines calls this first, so text still being typed is part of the
// lines it works on.
void TReviewWindow::FinishEditing() {
    FDelegate->finishEditing(true);
}

TLineTextEditor* TReviewWindow::OpenTextEditor() const {
    return FDelegate->openEditor();
}

int TReviewWindow::CurrentRow() const {
    const QModelIndex current = LinesView->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Rows outside the model are ignored. The current index is placed on the text column, so the edit
// key opens the text.
void TReviewWindow::SelectRow(int row) {
    if (row < 0 || row >= FSession->Lines().rowCount())
        return;
    const QModelIndex index = FSession->Lines().index(row, TReviewLinesModel::ColumnText);
    LinesView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    LinesView->scrollTo(index);
}

// With start 1000 and end 2500, a delta of -100 proposes start 900 and end 2500.
void TReviewWindow::MoveStart(qint64 deltaMs) {
    FinishEditing();
    const int row = CurrentRow();
    if (row < 0)
        return;
    const TTranscriptSegment& line = FSession->Lines().lines().at(row);
    Propose(TimesEdit(FSession->Lines().lines(), row, line.StartMs + deltaMs, line.EndMs,
                      // Translation group: Review window
                      deltaMs < 0 ? translate(QStringLiteral("Start earlier:"))
                                  : translate(QStringLiteral("Start later:"))));
}

void TReviewWindow::MoveEnd(qint64 deltaMs) {
    FinishEditing();
    const int row = CurrentRow();
    if (row < 0)
        return;
    const TTranscriptSegment& line = FSession->Lines().lines().at(row);
    Propose(TimesEdit(FSession->Lines().lines(), row, line.StartMs, line.EndMs + deltaMs,
                      deltaMs < 0 ? translate(QStringLiteral("End earlier:"))
                                  : translate(QStringLiteral("End later:"))));
}

void TReviewWindow::JoinWithNextLine() {
    FinishEditing();
    if (CurrentRow() >= 0)
        Propose(JoinWithNext(FSession->Lines().lines(), CurrentRow()));
}

// Unlike the other commands, this one does not commit the open text first. The typed text and the
// cursor position go into the split, and the box is then closed without committing, so the split
// is the only edit.
void TReviewWindow::SplitCurrentLine() {
    const QList<TTranscriptSegment>& lines = FSession->Lines().lines();
    if (TLineTextEditor* editor = FDelegate->openEditor()) {
        // At the cursor, with the text as typed so far.
        const int row = FDelegate->openRow();
        const QString text = editor->text();
        // "Hello world" with the cursor at 5 splits into "Hello" and " world", as SplitAt divides
        // them.
        const int position = editor->textCursor().position();
        FDelegate->finishEditing(false);
        Propose(SplitAt(lines, row, text, position));
        return;
    }
    const int row = CurrentRow();
    if (row < 0)
        return;
    // No cursor: at the playhead when it is in the line, else in the middle.
    const qsizetype position = SplitPositionFor(lines.at(row), Waveform->playhead());
    // A negative position means the line has a single word; the message numbers the line from 1.
    if (position < 0) {
        ShowStatus(
            translate(QStringLiteral("Line %1 has a single word: there is nothing to split."))
                .arg(row + 1));
        return;
    }
    Propose(SplitAt(lines, row, lines.at(row).Text, position));
}

// ---- Checks ------------------------------------------------------------------------------

void TReviewWindow::RunChecks() {
    // LineLength comes from the review's places; per the header, zero or less means the cue
    // layout's default.
    FChecks->setFindings(CheckLines(FSession->Lines().lines(), FPlaces.LineLength));
    const int count = FChecks->rowCount();
    // Translation group: Review window: checks title (one at a time)
    ChecksTitle->setText(count == 0 ? translate(QStringLiteral("C&hecks: all lines pass"))
                                    : translate(QStringLiteral("C&hecks: %1")).arg(count));
}

// LineRole holds the finding's row; SelectRow ignores a row that no longer exists.
void TReviewWindow::ShowFinding(const QModelIndex& index) {
    if (index.isValid())
        SelectRow(index.data(TCheckListModel::LineRole).toInt());
}

// ---- Find and replace --------------------------------------------------------------------

void TReviewWindow::ShowFind(bool replace) {
    FindBar->show();
    QLineEdit* field = replace ? ReplaceEdit : FindEdit;
    // Replace with an empty Find field focuses Find, since there is nothing to replace yet.
    if (replace && FindEdit->text().isEmpty())
        field = FindEdit;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void TReviewWindow::FindNext() {
    FinishEditing();
    const QString text = FindEdit->text();
    // With nothing to look for, the bar opens on the Find field instead.
    if (text.isEmpty()) {
        ShowFind(false);
        return;
    }
    const Qt::CaseSensitivity cs = MatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search starts from the current row, or from -1 when there is none.
    const qsizetype row = FindLine(FSession->Lines().lines(), CurrentRow(), text, cs);
    if (row < 0) {
        // Translation group: Review window
        ShowStatus(translate(QStringLiteral("No line holds \"%1\".")).arg(text));
        return;
    }
    SelectRow(int(row));
}

void TReviewWindow::ReplaceCurrent() {
    FinishEditing();
    const QString text = FindEdit->text();
    const int row = CurrentRow();
    const Qt::CaseSensitivity cs = MatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Only the current line is changed, and only if it holds the text. QString::replace then
    // replaces every match in it: "the cat the" with "the" becomes two replacements in one edit.
    if (!text.isEmpty() && row >= 0 && FSession->Lines().lines().at(row).Text.contains(text, cs)) {
        const QString replaced =
            QString(FSession->Lines().lines().at(row).Text).replace(text, ReplaceEdit->text(), cs);
        Propose(TextEdit(FSession->Lines().lines(), row, replaced));
    }
    // FindNext runs even when nothing was replaced, so a repeated Replace walks through the
    // matches.
    FindNext();
}

void TReviewWindow::ReplaceAllLines() {
    FinishEditing();
    const Qt::CaseSensitivity cs = MatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int changed = 0;
    // All lines change in one edit, so a single Undo reverses the whole replace. An empty result
    // means no line matched.
    const std::optional<TSegmentEdit> edit = ReplaceAll(
        FSession->Lines().lines(), FindEdit->text(), ReplaceEdit->text(), cs, &changed);
    if (!edit) {
        ShowStatus(translate(QStringLiteral("No line holds \"%1\".")).arg(FindEdit->text()));
        return;
    }
    // Pushed directly rather than proposed, so it skips the model's proposal step.
    Push(*edit);
    ShowStatus(translate(QStringLiteral("Replaced in %1 lines.")).arg(changed));
}
