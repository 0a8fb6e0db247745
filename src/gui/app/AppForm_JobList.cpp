// Adding files and folders, drops, the job list's context menu and the output folder button.

#include "gui/app/AppForm.h"

#include "core/app/align/AlignmentText.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/media/FolderScan.h"
#include "core/app/media/MediaFormats.h"
#include "core/platform/Dialogs.h"
#include "core/platform/PathBytes.h"
#include "core/platform/Shell.h"
#include "core/services/translation/Translation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

#include <exception>
#include <optional>

namespace {

// Looked up when shown: the language is loaded after static initialisation.
// Translation group: Messages
QString AudioFilter() {
    return translate(QStringLiteral("Audio Files")) + QStringLiteral("|*.mp3;*.wav;*.ogg;*.flac|") +
           translate(QStringLiteral("All Files")) + QStringLiteral("|*.*");
}
QString SelectFolderText() {
    return translate(QStringLiteral("Select folder:"));
}
QString SelectText() {
    return translate(QStringLiteral("Select"));
}

// The file behind a row for the single-file commands: nothing without a selection, a beep when
// the file is gone.
std::optional<QString> existingFileOf(const TJobListModel& jobs, int row) {
    if (row < 0 || row >= jobs.count())
        return std::nullopt;
    const QString& path = jobs.caption(row);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        platform::shell().beep();
        return std::nullopt;
    }
    return path;
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Keeps a widget from painting while a long list of rows goes in; one paint follows at the end.
class TUpdatesSuspended {
public:
    explicit TUpdatesSuspended(QWidget* widget)
        : FWidget(widget), FWasEnabled(widget->updatesEnabled()) {
        FWidget->setUpdatesEnabled(false);
    }
    ~TUpdatesSuspended() { FWidget->setUpdatesEnabled(FWasEnabled); }
    TUpdatesSuspended(const TUpdatesSuspended&) = delete;
    TUpdatesSuspended& operator=(const TUpdatesSuspended&) = delete;

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

} // namespace

// ---- Adding ------------------------------------------------------------------------------

void TAppForm::AddFiles1Click() {
    // The other media come after the audio files, only when the user has asked for them.
    const QString filter = IncludeMedia1->isChecked()
                               ? translate(QStringLiteral("Audio Files")) +
                                     QStringLiteral("|*.mp3;*.wav;*.ogg;*.flac|") +
                                     translate(QStringLiteral("Media Files")) + QLatin1Char('|') +
                                     OtherMediaPattern() + QLatin1Char('|') +
                                     translate(QStringLiteral("All Files")) + QStringLiteral("|*.*")
                               : AudioFilter();
    const QStringList files =
        platform::dialogs().openFiles(QString(), filter, QStringLiteral("mp3"));
    if (files.isEmpty())
        return;
    const platform::BusyCursor busy;
    // Whatever the filter showed, the chosen files are added as they are, as one insertion (with
    // Ekle's duplicate test): row by row, the list and its view would take seconds for 100,000.
    const TUpdatesSuspended quiet(ListView1);
    FJobs->appendAll(files);
}

void TAppForm::AddFolders1Click() {
    platform::dialogs().setPickerStartFolder(FLastFolder);
    const QStringList folders =
        platform::dialogs().pickFolders(SelectFolderText(), SelectText(), true);
    if (folders.isEmpty())
        return;
    FLastFolder = folders.first();
    for (const QString& folder : folders)
        KlasorYukle(folder);
}

void TAppForm::Ekle(const QString& isim) {
    FJobs->append(isim);
}

void TAppForm::KlasorYukle(const QString& klasor) {
    struct StatusCleared {
        TAppForm* form;
        ~StatusCleared() { form->SetStatusText(QString()); }
    };
    SetStatusText(translate(QStringLiteral("Loading Files...")));
    const StatusCleared clearStatus{this};
    const platform::BusyCursor busy;
    // Paint the status text before the window blocks in the scan; input waits until it ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    FFoundFiles.clear();
    FLastFolder = klasor;
    ScanFolder(klasor, FFoundFiles, IncludeMedia1->isChecked());

    const TUpdatesSuspended quiet(ListView1);
    // One insertion for the whole folder, with the same exact duplicate test as Ekle.
    FJobs->appendAll(FFoundFiles);
}

// ---- Drops -------------------------------------------------------------------------------

void TAppForm::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* const data = event->mimeData();
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                // Always a copy: a source told "moved" may remove what it dragged.
                event->setDropAction(Qt::CopyAction);
                event->accept();
                return;
            }
        }
    }
    event->ignore();
}

void TAppForm::dropEvent(QDropEvent* event) {
    const QMimeData* const data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The source waits until the drop returns: a long folder scan runs after it, queued.
    // The list's bytes, not its decoded URLs: a name that is not UTF-8 keeps its bytes.
    QMetaObject::invokeMethod(
        this,
        [this, paths = LocalPathsOfUriList(data->data(QStringLiteral("text/uri-list")))] {
            AddDroppedItems(paths);
        },
        Qt::QueuedConnection);
}

void TAppForm::AddDroppedItems(const QStringList& paths) {
    // Each path whole, however long: a cut name would miss the file or, worse, name another
    // folder that happens to match the cut prefix. Files in a row go in as one insertion (row by
    // row, a drop of 100,000 files took seconds), in the order of the drop.
    QStringList files;
    const auto addFiles = [this, &files] {
        if (files.isEmpty())
            return;
        const TUpdatesSuspended quiet(ListView1);
        FJobs->appendAll(files);
        files.clear();
    };
    for (const QString& path : paths) {
        try {
            if (IsFolderPath(path)) {
                addFiles();
                KlasorYukle(path);
            } else if (IsTakenFile(path, IncludeMedia1->isChecked())) {
                files.append(path);
            }
        } catch (const std::exception&) {
            // One bad item must not cost the user the rest of the drop.
        }
    }
    addFiles();
}

// ---- Context menu of the list --------------------------------------------------------------

void TAppForm::Delete1Click() {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    QList<int> rows;
    rows.reserve(selected.size());
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    FJobs->removeRowsAt(rows);
}

void TAppForm::DeleteAll1Click() {
    FJobs->clear();
}

void TAppForm::Clear1Click() {
    DeleteAll1Click();
}

void TAppForm::Open1Click() {
    if (const auto file = existingFileOf(*FJobs, SelectedRow()))
        platform::shell().openUrl(QUrl::fromLocalFile(*file));
}

void TAppForm::CopyFilename1Click() {
    if (const auto file = existingFileOf(*FJobs, SelectedRow()))
        QGuiApplication::clipboard()->setText(*file);
}

void TAppForm::ShowinExplorer1Click() {
    if (const auto file = existingFileOf(*FJobs, SelectedRow()))
        platform::shell().showInFileManager(*file);
}

void TAppForm::Properties1Click() {
    if (const auto file = existingFileOf(*FJobs, SelectedRow()))
        platform::shell().showProperties(*file);
}

void TAppForm::AttachText1Click() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QStringList picked = platform::dialogs().openFiles(
        translate(QStringLiteral("Attach Text")),
        translate(QStringLiteral("Texts")) + QStringLiteral("|*.txt;*.lrc;*.srt;*.vtt|") +
            translate(QStringLiteral("All Files")) + QStringLiteral("|*.*"),
        QStringLiteral("txt"));
    if (picked.isEmpty())
        return;
    // Checked now, so that the user learns of an unusable text before a run, not after it.
    const TTextReading reading = ReadAlignmentTextFile(picked.first());
    if (!reading.Text) {
        platform::dialogs().messageBox(reading.Problem, translate(QStringLiteral("Attach Text")),
                                       platform::MB_ICONWARNING);
        return;
    }
    FJobs->setTextFile(row, picked.first());
}

void TAppForm::RemoveText1Click() {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        FJobs->setTextFile(index.row(), QString());
}

// ---- Output folder -----------------------------------------------------------------------

void TAppForm::Button2Click() {
    ChangeDirectory1Click();
}

void TAppForm::ChangeDirectory1Click() {
    platform::dialogs().setPickerStartFolder(FLastFolder);
    const QStringList folders =
        platform::dialogs().pickFolders(SelectFolderText(), SelectText(), false);
    if (!folders.isEmpty())
        ChangeMyFolder(folders.first());
}

void TAppForm::ChangeMyFolder(const QString& foldername) {
    if (isBlank(foldername))
        return;
    FLastFolder = foldername;
    Edit1->setText(foldername);
}

void TAppForm::ShowinExplorer2Click() {
    // Used even while "Use Source Folder" hides the text: it is still the stored destination.
    const QString folder = Edit1->text();
    if (!isBlank(folder) && !QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    if (!isBlank(folder) && QFileInfo(folder).isDir())
        platform::shell().exploreFolder(folder);
    else
        platform::shell().beep();
}
