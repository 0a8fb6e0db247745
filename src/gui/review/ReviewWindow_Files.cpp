// Saving, exporting, closing with unsaved edits, and restoring the edits a crash left.

#include "gui/review/ReviewWindow.h"

#include "core/app/output/OutputFormats.h"
#include "core/platform/AudioPlayer.h"
#include "core/platform/Dialogs.h"
#include "core/services/translation/Translation.h"
#include "gui/review/LineTextDelegate.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QUndoStack>

namespace {
// Looked up when shown: the language is loaded after static initialisation.
// Translation group: Messages
QString ReviewTitle() {
    return translate(QStringLiteral("Review"));
}

// Keeps only the file-name part of each path, with no folders, and joins the names with ", ". An
// empty list gives an empty string.
QString namesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names.join(QStringLiteral(", "));
}
} // namespace

// Returns true only when the session's Save succeeds. FinishEditing runs first so that text still
// in an editor is part of what gets written. If the session reports files changed on disk since
// opening, anything but Replace cancels the save. A cancelled or failed save leaves the undo stack
// as it was, so the window still counts as modified.
bool TReviewWindow::Save() {
    FinishEditing();
    const QStringList changed = FSession->ChangedOnDisk();
    if (!changed.isEmpty()) {
        const QString question =
            QStringLiteral("%1 changed on disk after it was opened here. Replace it with the "
                           "lines of this window?")
                .arg(namesOf(changed));
        if (platform::dialogs().captionedMessageDialog(
                question, platform::DialogKind::Warning,
                {translate(QStringLiteral("Replace")), translate(QStringLiteral("Cancel"))},
                ReviewTitle()) != platform::IDYES)
            return false;
    }
    QString error;
    if (!FSession->Save(&error)) {
        platform::dialogs().messageBox(error, ReviewTitle(), platform::MB_ICONERROR);
        return false;
    }
    // This is reached only after a successful write, so the clean state of the undo stack matches
    // the files.
    FUndo->setClean();
    // Translation group: Review window
    ShowStatus(translate(QStringLiteral("Saved %1.")).arg(namesOf(Files())));
    return true;
}

// The session's Export returns the path it wrote. An empty result means failure, and the reason is
// in error.
void TReviewWindow::ExportAs(const TOutputFormat& format) {
    FinishEditing();
    QString error;
    const QString written = FSession->Export(format, &error);
    if (written.isEmpty()) {
        platform::dialogs().messageBox(error, ReviewTitle(), platform::MB_ICONERROR);
        return;
    }
    ShowStatus(translate(QStringLiteral("Exported to %1.")).arg(written));
}

// Runs only when the session has a journal left by an earlier run. The answer Restore pushes the
// session's restoring edit, so it can be undone like any other edit. Any other answer discards the
// journal, and the offer is not made again.
void TReviewWindow::OfferRestore() {
    const std::optional<TJournalContents> left = FSession->LeftOver();
    if (!left)
        return;
    const QString question =
        // Translation group: Messages
        translate(QStringLiteral("A review of %1 ended on %2 with %3 unsaved edits. Restore them?"))
            .arg(namesOf(Files()), QLocale().toString(left->LastWritten, QLocale::ShortFormat))
            .arg(left->Edits);
    if (platform::dialogs().captionedMessageDialog(
            question, platform::DialogKind::Confirmation,
            {translate(QStringLiteral("Restore")), translate(QStringLiteral("Discard"))},
            ReviewTitle()) == platform::IDYES)
        Push(FSession->RestoreEdit(*left));
    else
        FSession->DiscardJournal();
}

// Returns whether closing may go on. An unmodified window discards its journal and closes. Save
// closes only if Save succeeds. Don't Save discards the journal and closes. Cancel, or any other
// answer, keeps both the window and its journal.
bool TReviewWindow::AskToSaveBeforeClosing() {
    if (!IsModified()) {
        FSession->DiscardJournal();
        return true;
    }
    const int answer = platform::dialogs().questionWithCancel(
        translate(QStringLiteral("Save the changes to %1 before closing?")).arg(namesOf(Files())),
        platform::DialogKind::Warning,
        {translate(QStringLiteral("Save")), translate(QStringLiteral("Don't Save")),
         translate(QStringLiteral("Cancel"))},
        ReviewTitle());
    if (answer == platform::IDYES)
        return Save();
    if (answer == platform::IDNO) {
        FSession->DiscardJournal();
        return true;
    }
    return false;
}

// Ignoring the event keeps the window open. The player is paused only once closing is certain, so
// a cancelled close leaves playback running.
void TReviewWindow::closeEvent(QCloseEvent* event) {
    FinishEditing();
    if (!AskToSaveBeforeClosing()) {
        event->ignore();
        return;
    }
    FPlayer->pause();
    event->accept();
}
