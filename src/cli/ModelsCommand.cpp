#include "cli/ModelsCommand.h"

#include "cli/ConsoleDialogs.h"
#include "cli/StopSignals.h"
#include "cli/TerminalProgress.h"
#include "core/app/recognizer/RecognizerDevices.h"
#include "core/app/settings/Folders.h"
#include "core/models/BaseModel.h"
#include "core/models/DownloaderThread.h"
#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/models/SpeakerModels.h"
#include "core/platform/Curl.h"
#include "core/platform/Paths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

QString ModelPath(const TModelInfo& model, const TProgramPlace& place) {
    if (model.InWhisperFolder)
        return BaseModelFile(place.WhisperFolder, place.DataFolder);
    return place.DataFolder + model.LocalName;
}

// "141 MB" from "Base (141 MB)".
QString SizeOf(const QString& caption) {
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    const qsizetype close = caption.indexOf(QLatin1Char(')'), open);
    return open < 0 || close < 0 ? QString() : caption.mid(open + 1, close - open - 1);
}

// The download's interface steps on the console: a bar on a terminal, lines otherwise.
class TConsoleDownload final : public IDownloadSteps {
public:
    TConsoleDownload(bool quiet, bool terminal) : FQuiet(quiet), FTerminal(terminal) {}

    bool Succeeded() const { return FSucceeded; }

    void DownloadStart(TDownloaderThread& thread) override {
        if (!FQuiet)
            std::fprintf(stderr, "Downloading %s into %s\n",
                         TerminalText(thread.ModelName()).toLocal8Bit().constData(),
                         TerminalText(thread.SaveFilename()).toLocal8Bit().constData());
    }
    void DownloadProgress(TDownloaderThread&, const TProgressView& view) override {
        if (FQuiet || !FTerminal || view.Marquee || view.Percent == FShown)
            return;
        FShown = view.Percent;
        constexpr int Width = 40;
        const int filled = view.Percent * Width / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(Width - filled, ' ').constData(), view.Percent);
        std::fflush(stderr);
    }
    void DownloadSuccess(TDownloaderThread& thread) override {
        EndBar();
        FSucceeded = thread.RenameIntoPlace();
        if (!FSucceeded) {
            QFile::remove(thread.SaveFilenamePart());
            PrintError(QStringLiteral("the download could not be renamed to ") +
                       thread.SaveFilename());
        } else if (!FQuiet) {
            std::fprintf(stderr, "Downloaded %s\n",
                         TerminalText(thread.SaveFilename()).toLocal8Bit().constData());
        }
    }
    // The ".part" file is left to the downloader's own rules, as the window leaves it.
    void DownloadFailure(TDownloaderThread&) override {
        EndBar();
        FSucceeded = false;
    }
    void DownloadFinal(TDownloaderThread&) override {}

private:
    void EndBar() {
        if (FShown >= 0)
            std::fputc('\n', stderr);
        FShown = -1;
    }

    const bool FQuiet;
    const bool FTerminal;
    int FShown = -1;
    bool FSucceeded = false;
};

} // namespace

QString ModelTable(const TProgramPlace& place) {
    const QList<TModelInfo>& models = ModelCatalogue();
    QString table = QStringLiteral("%1 %2 %3 %4 %5\n")
                        .arg(QStringLiteral("MODEL"), -12)
                        .arg(QStringLiteral("SIZE"), -8)
                        .arg(QStringLiteral("FILE"), -21)
                        .arg(QStringLiteral("PRESENT"), -7)
                        .arg(QStringLiteral("PATH"));
    for (qsizetype i = 0; i < models.size(); ++i) {
        const TModelInfo& model = models.at(i);
        const QString path = ModelPath(model, place);
        table +=
            QStringLiteral("%1 %2 %3 %4 %5\n")
                .arg(ModelKeys().value(i), -12)
                .arg(SizeOf(model.Caption), -8)
                .arg(model.LocalName, -21)
                .arg(QFileInfo::exists(path) ? QStringLiteral("yes") : QStringLiteral("no"), -7)
                .arg(path);
    }
    // The speaker-label models, fetched together as "speakers".
    for (const TSpeakerModelInfo& model : SpeakerModelCatalogue()) {
        const QString path = place.DataFolder + model.LocalName;
        table +=
            QStringLiteral("%1 %2 %3 %4 %5\n")
                .arg(QStringLiteral("speakers"), -12)
                .arg(QStringLiteral("%1 MB").arg(double(model.Size) / 1e6, 0, 'f', 1), -8)
                .arg(QFileInfo(model.LocalName).fileName(), -21)
                .arg(QFileInfo::exists(path) ? QStringLiteral("yes") : QStringLiteral("no"), -7)
                .arg(path);
    }
    return table;
}

QString DeviceText(const TProgramPlace& place) {
    const QString tool = place.WhisperFolder + QStringLiteral("whisper-cli");
    const QString model = ModelPath(ModelCatalogue().at(0), place);
    if (!QFileInfo(tool).isExecutable() || !QFileInfo::exists(model))
        return QStringLiteral("Graphics cards: unknown (the recognizer or the base model is "
                              "missing)\n");
    const QString work = PrepareWorkFolder(platform::privateTempFolder());
    const QStringList lines = RecognizerStartLines(tool, model, work);
    RemoveWorkFolder(work);
    const std::optional<QStringList> devices = VulkanDevicesFrom(lines);
    if (!devices)
        return QStringLiteral("Graphics cards: none (this whisper-cli is built for the processor "
                              "only)\n");
    if (devices->isEmpty())
        return QStringLiteral("Graphics cards: none found (the recognizer runs on the "
                              "processor)\n");
    QString text = QStringLiteral("Graphics cards the recognizer can use (Vulkan):\n");
    for (const QString& device : *devices)
        text += QStringLiteral("  ") + device + QLatin1Char('\n');
    return text;
}

namespace {

// One file over HTTPS into its place: 0 downloaded, 1 failed, 130 stopped (its ".part" file
// kept: the next fetch resumes it).
int DownloadOne(const QString& url, const QString& target, const QString& name,
                const TFetchOptions& options) {
    TConsoleDownload steps(options.Quiet, ::isatty(STDERR_FILENO) != 0);
    TDownloaderThread download(url, target, name, steps);
    TStopSignals stop;
    QObject::connect(&stop, &TStopSignals::stopRequested, &download,
                     [&download] { download.CancelByUser(); });
    QEventLoop loop;
    QString escaped;
    // The download runs on a thread of our own that is joined, not on the QThread itself: a
    // QThread cannot be joined, and the TLS library frees its per-thread state only when the
    // thread has really gone, which must happen before the program ends.
    std::thread worker([&] {
        try {
            download.DownloadNow();
        } catch (const std::exception& e) {
            escaped = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (!escaped.isEmpty())
        PrintError(escaped);
    if (stop.Received())
        return 130;
    return steps.Succeeded() ? 0 : 1;
}

void ApplyConnectionOptions(const TFetchOptions& options) {
    // The same mirror setting the window reads from settings.ini, checked when parsed.
    if (!options.Repository.isEmpty())
        setModelBaseUrl(options.Repository);
    if (!options.CaFile.isEmpty())
        platform::setExtraCaFile(options.CaFile);
}

// The speaker models that are missing, one after the other; a failure or a stop ends the
// fetch (a model already in place stays).
int FetchSpeakerModels(const TFetchOptions& options, const TProgramPlace& place) {
    const QList<TSpeakerModelInfo> missing = MissingSpeakerModels(place.DataFolder);
    if (missing.isEmpty()) {
        if (!options.Quiet)
            std::fprintf(stderr, "Already present: %s\n",
                         TerminalText(SpeakerSegmentationFile(place.DataFolder) +
                                      QStringLiteral(", ") + SpeakerEmbeddingFile(place.DataFolder))
                             .toLocal8Bit()
                             .constData());
        return 0;
    }
    ApplyConnectionOptions(options);
    // A mirror may serve other builds of the models: the sums given replace the published ones
    // for this process; a file not named keeps its published sum.
    if (!options.Sha256.isEmpty()) {
        QHash<QString, QString> sums;
        for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
            sums.insert(QFileInfo(model.LocalName).fileName(), model.Sha256);
        sums.insert(options.Sha256);
        setPublishedSha1Overrides(sums);
    }
    if (!options.Quiet)
        std::fprintf(stderr, "Speaker models to download: %.1f MB\n%s\n",
                     double(SpeakerDownloadSize(missing)) / 1e6,
                     SpeakerModelCredits().toLocal8Bit().constData());
    for (const TSpeakerModelInfo& model : missing) {
        const QString target = place.DataFolder + model.LocalName;
        // The downloader writes beside the target: its folder must exist first.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            PrintError(QStringLiteral("the folder of %1 could not be made").arg(target));
            return 1;
        }
        const int status = DownloadOne(SpeakerModelDownloadUrl(model), target,
                                       QFileInfo(model.LocalName).fileName(), options);
        if (status != 0)
            return status;
    }
    return 0;
}

} // namespace

int RunFetch(const TFetchOptions& options, const TProgramPlace& place) {
    if (options.Speakers)
        return FetchSpeakerModels(options, place);
    const TModelInfo& model = ModelCatalogue().at(options.ModelIndex);
    // A missing base model goes to the data folder, as the window's download puts it.
    const QString target = ModelPath(model, place);
    if (QFileInfo::exists(target)) {
        if (!options.Quiet)
            std::fprintf(stderr, "Already present: %s\n",
                         TerminalText(target).toLocal8Bit().constData());
        return 0;
    }
    ApplyConnectionOptions(options);
    // A mirror may serve another build of the model; the catalogue's table of sums is the one
    // place the expected sum can be changed, and only for this process.
    if (!options.Sha1.isEmpty())
        setPublishedSha1Overrides(QHash<QString, QString>{{model.LocalName, options.Sha1}});
    const QString url =
        model.InWhisperFolder ? BaseModelDownloadUrl() : ModelDownloadUrl(model.LocalName);
    return DownloadOne(url, target, model.LocalName, options);
}
