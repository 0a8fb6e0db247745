// Saving, exporting, closing with unsaved edits, and restoring the edits a crash left.

#include "gui/review/ReviewWindow.h"

#include "core/app/output/OutputFormats.h"
#include "core/platform/AudioPlayer.h"
#include "core/platform/Dialogs.h"
#include "gui/review/LineTextDelegate.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QUndoStack>

namespace {
const QString kTitle = QStringLiteral("Review");

QString namesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names.join(QStringLiteral(", "));
}
} // namespace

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
                {QStringLiteral("Replace"), QStringLiteral("Cancel")}, kTitle) != platform::IDYES)
            return false;
    }
    QString error;
    if (!FSession->Save(&error)) {
        platform::dialogs().messageBox(error, kTitle, platform::MB_ICONERROR);
        return false;
    }
    FUndo->setClean();
    ShowStatus(QStringLiteral("Saved %1.").arg(namesOf(Files())));
    return true;
}

void TReviewWindow::ExportAs(const TOutputFormat& format) {
    FinishEditing();
    QString error;
    const QString written = FSession->Export(format, &error);
    if (written.isEmpty()) {
        platform::dialogs().messageBox(error, kTitle, platform::MB_ICONERROR);
        return;
    }
    ShowStatus(QStringLiteral("Exported to %1.").arg(written));
}

void TReviewWindow::OfferRestore() {
    const std::optional<TJournalContents> left = FSession->LeftOver();
    if (!left)
        return;
    const QString question =
        QStringLiteral("A review of %1 ended on %2 with %3 unsaved edits. Restore them?")
            .arg(namesOf(Files()),
                 QLocale().toString(left->LastWritten, QLocale::ShortFormat))
            .arg(left->Edits);
    if (platform::dialogs().captionedMessageDialog(
            question, platform::DialogKind::Confirmation,
            {QStringLiteral("Restore"), QStringLiteral("Discard")}, kTitle) == platform::IDYES)
        Push(FSession->RestoreEdit(*left));
    else
        FSession->DiscardJournal();
}

bool TReviewWindow::AskToSaveBeforeClosing() {
    if (!IsModified()) {
        FSession->DiscardJournal();
        return true;
    }
    const int answer = platform::dialogs().questionWithCancel(
        QStringLiteral("Save the changes to %1 before closing?").arg(namesOf(Files())),
        platform::DialogKind::Warning,
        {QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}, kTitle);
    if (answer == platform::IDYES)
        return Save();
    if (answer == platform::IDNO) {
        FSession->DiscardJournal();
        return true;
    }
    return false;
}

void TReviewWindow::closeEvent(QCloseEvent* event) {
    FinishEditing();
    if (!AskToSaveBeforeClosing()) {
        event->ignore();
        return;
    }
    FPlayer->pause();
    event->accept();
}
