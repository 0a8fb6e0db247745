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
#include "core/platform/Curl.h"
#include "core/platform/Paths.h"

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

int RunFetch(const TFetchOptions& options, const TProgramPlace& place) {
    const TModelInfo& model = ModelCatalogue().at(options.ModelIndex);
    // A missing base model goes to the data folder, as the window's download puts it.
    const QString target = ModelPath(model, place);
    if (QFileInfo::exists(target)) {
        if (!options.Quiet)
            std::fprintf(stderr, "Already present: %s\n",
                         TerminalText(target).toLocal8Bit().constData());
        return 0;
    }
    // The same mirror setting the window reads from settings.ini, checked when parsed.
    if (!options.Repository.isEmpty())
        setModelBaseUrl(options.Repository);
    // A mirror may serve another build of the model; the catalogue's table of sums is the one
    // place the expected sum can be changed, and only for this process.
    if (!options.Sha1.isEmpty())
        setPublishedSha1Overrides(QHash<QString, QString>{{model.LocalName, options.Sha1}});
    if (!options.CaFile.isEmpty())
        platform::setExtraCaFile(options.CaFile);

    TConsoleDownload steps(options.Quiet, ::isatty(STDERR_FILENO) != 0);
    const QString url =
        model.InWhisperFolder ? BaseModelDownloadUrl() : ModelDownloadUrl(model.LocalName);
    TDownloaderThread download(url, target, model.LocalName, steps);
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
    // A stopped download keeps its ".part" file: the next fetch resumes it.
    if (stop.Received())
        return 130;
    return steps.Succeeded() ? 0 : 1;
}
