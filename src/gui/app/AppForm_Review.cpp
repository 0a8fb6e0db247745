// The ways into the review window: a finished row (double-click, Enter, or its context menu's
// "Review..."), and File -> Open for Review..., which takes a media file and finds its lyrics or
// subtitles by name (or asks for them), or takes those and finds the media file.

#include "gui/app/AppForm.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/media/MediaDecoding.h"
#include "core/app/media/MediaFormats.h"
#include "core/app/review/ReviewFiles.h"
#include "core/platform/Dialogs.h"
#include "gui/parts/WindowParts.h"
#include "gui/review/ReviewWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTreeView>

namespace {
// The job result of a finished conversion (a state, never shown translated).
const QString kOk = QStringLiteral("OK");

QStringList absolute(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths)
        out.append(QFileInfo(path).absoluteFilePath());
    out.sort();
    return out;
}
} // namespace

void TAppForm::CreateReviewItems() {
    // Translation group: Main window: job list menu
    Review1 = named(new QAction(translate(QStringLiteral("Review...")), this), "Review1");
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(Review1);
    connect(Review1, &QAction::triggered, this, &TAppForm::Review1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        const int row = SelectedRow();
        Review1->setEnabled(row >= 0 && FJobs->result(row) == kOk && !FJobs->outputs(row).isEmpty());
    });

    // Translation group: Main window: File menu
    OpenForReview1 =
        named(new QAction(translate(QStringLiteral("Open for Review...")), this), "OpenForReview1");
    connect(OpenForReview1, &QAction::triggered, this, &TAppForm::OpenForReview1Click);
    if (auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("File1"))) {
        file->insertAction(Exit1, OpenForReview1);
        file->insertSeparator(Exit1);
    }

    // Double-click or Enter on a finished row.
    connect(ListView1, &QTreeView::activated, this,
            [this](const QModelIndex& index) { ReviewRow(index.row()); });
    // A finished job's outputs, as written, for its review.
    connect(FEngine, &TConversionEngine::jobResult, this, [this](int row, const QString& result) {
        FJobs->setOutputs(row, result == kOk ? FEngine->FinalOutputFiles() : QStringList());
    });
}

void TAppForm::Review1Click() {
    ReviewRow(SelectedRow());
}

bool TAppForm::ReviewRow(int row) {
    if (row < 0 || row >= FJobs->count() || FJobs->result(row) != kOk ||
        FJobs->outputs(row).isEmpty())
        return false;
    return OpenReview(FJobs->outputs(row), FJobs->caption(row)) != nullptr;
}

// Translation group: Messages
void TAppForm::OpenForReview1Click() {
    const QString transcripts = TranscriptFilePattern();
    const QString media = QStringLiteral("*.mp3;*.wav;*.ogg;*.flac;") + OtherMediaPattern();
    const QStringList picked = platform::dialogs().openFiles(
        translate(QStringLiteral("Open for Review")),
        translate(QStringLiteral("Media, Lyrics and Subtitles")) + QLatin1Char('|') + media +
            QLatin1Char(';') + transcripts + QLatin1Char('|') +
            translate(QStringLiteral("Lyrics and Subtitles")) + QLatin1Char('|') + transcripts +
            QLatin1Char('|') + translate(QStringLiteral("Media Files")) + QLatin1Char('|') + media +
            QLatin1Char('|') + translate(QStringLiteral("All Files")) + QStringLiteral("|*.*"),
        QString());
    if (picked.isEmpty())
        return;
    const QString path = picked.first();
    if (IsTranscriptFile(path)) {
        // Without a media file of its name it opens without playback, and says so.
        OpenReview({path}, MediaFileBeside(path));
        return;
    }
    QStringList files = TranscriptFilesBeside(path);
    if (files.isEmpty()) {
        files = platform::dialogs().openFiles(
            translate(QStringLiteral("The lyrics or subtitles of %1"))
                .arg(QFileInfo(path).fileName()),
            translate(QStringLiteral("Lyrics and Subtitles")) + QLatin1Char('|') + transcripts +
                QLatin1Char('|') + translate(QStringLiteral("All Files")) + QStringLiteral("|*.*"),
            QString());
        if (files.isEmpty())
            return;
    }
    OpenReview(files, path);
}

TReviewWindow* TAppForm::OpenReview(const QStringList& files, const QString& audio) {
    const QStringList wanted = absolute(files);
    for (TReviewWindow* open : findChildren<TReviewWindow*>(Qt::FindDirectChildrenOnly)) {
        if (absolute(open->Files()) == wanted) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    QString problem;
    std::optional<TReviewSource> source = OpenReviewFiles(files, audio, &problem);
    if (!source) {
        platform::dialogs().messageBox(problem, translate(QStringLiteral("Review")),
                                       platform::MB_ICONWARNING);
        return nullptr;
    }
    TReviewPlaces places;
    places.JournalFolder = QDir(DataFolder()).filePath(QStringLiteral("Review"));
    places.PeaksFolder = QDir(DataFolder()).filePath(QStringLiteral("Waveforms"));
    places.Ffmpeg = FindFfmpeg();
    places.LineLength = SpinEdit1->value();
    auto* window = new TReviewWindow(std::move(*source), places, this);
    window->show();
    window->OfferRestore();
    return window;
}

bool TAppForm::CloseReviewWindows() {
    for (TReviewWindow* window : findChildren<TReviewWindow*>(Qt::FindDirectChildrenOnly))
        if (window->isVisible() && !window->close())
            return false;
    return true;
}
