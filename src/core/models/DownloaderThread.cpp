#include "core/models/DownloaderThread.h"

#include "core/models/DownloadLock.h"
#include "core/models/HashPipeline.h"
#include "core/models/ModelCatalogue.h"
#include "core/platform/Curl.h"
#include "core/platform/Dialogs.h"
#include "core/services/translation/Translation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The most redirects one download follows; the next one fails it.
constexpr int MaxRedirects = 9;
// libcurl's read buffer. Over TLS every read still returns one record, so the body arrives in
// pieces of 16 KiB whatever this says; sizes from 16 KiB to 512 KiB measured the same.
constexpr long ReadBufferSize = 256 * 1024;

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}
bool isRedirect(long status) {
    return status >= 300 && status < 400;
}
// The answer to a range that starts at or after the end of the file.
constexpr long RangeNotSatisfiable = 416;

} // namespace

TDownloaderThread::TDownloaderThread(const QString& downloadUrl, const QString& saveFilename,
                                     const QString& modelName, IDownloadSteps& steps)
    : FDownloadURL(downloadUrl), FSaveFilename(saveFilename), FModelName(modelName), FSteps(steps) {
}

TDownloaderThread::~TDownloaderThread() = default;

void TDownloaderThread::run() {
    // Download thread. Whatever escapes DownloadNow is kept for the termination handler.
    try {
        DownloadNow();
    } catch (const std::exception& e) {
        FEscapedError = QString::fromUtf8(e.what());
    } catch (...) {
        FEscapedError = QStringLiteral("Unknown error in the download thread.");
    }
}

bool TDownloaderThread::Synchronize(const std::function<void()>& step) {
    if (Cancelled())
        return false;
    // The thread object lives on the interface thread, so the call runs there; the check inside
    // lets a closing window skip the calls that were already on their way.
    QMetaObject::invokeMethod(
        this,
        [this, &step] {
            if (!Cancelled())
                step();
        },
        Qt::BlockingQueuedConnection);
    return !Cancelled();
}

void TDownloaderThread::DownloadNow() {
    if (FDownloadURL.trimmed().isEmpty()) {
        Synchronize([this] { FSteps.DownloadFinal(*this); });
        return;
    }
    FCurrentAddress = FDownloadURL;
    const QString part = SaveFilenamePart();
    try {
        const platform::CurlHandle handle = platform::NewCurlHandle();
        if (!handle)
            throw EDownload(QStringLiteral("The HTTP client could not be started."));
        // Another program (a second window, veltrino-cli, another machine sharing the folder)
        // downloading the same model would write the same part and rename it away under this
        // one: one download per file. The lock goes with this scope, after the success step has
        // renamed the part, and before any error box.
        TDownloadLock lock(part + QStringLiteral(".lock"));
        if (!lock.TryLock())
            throw EDownload(QStringLiteral("%1 is being downloaded by another program. %2")
                                .arg(QDir::toNativeSeparators(FSaveFilename), lock.Problem()));
        FLock = &lock;
        const auto unlock = qScopeGuard([this] { FLock = nullptr; });
        QFile file(part);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw EDownload(QStringLiteral("Cannot create the file %1: %2")
                                .arg(QDir::toNativeSeparators(part), file.errorString()));
        // Hashed only where there is a sum to compare with.
        const QString sum = PublishedSum(QFileInfo(FSaveFilename).fileName());
        FHashing = !sum.isEmpty();
        // The hashing runs on a worker thread of its own, fed from the transfer's callbacks; the
        // worker ends (and is joined) with this scope, however the download ends.
        THashPipeline hashes(THashPipeline::DefaultBlockSize, THashPipeline::DefaultBlockCount,
                             HashKindOfHex(sum));
        FHashes = &hashes;
        const auto unhook = qScopeGuard([this] { FHashes = nullptr; });
        FResumedFrom = PrepareResume(file);
        Synchronize([this] { FSteps.DownloadStart(*this); });
        Fetch(handle.get(), file);
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw EDownload(QStringLiteral("Cannot write the file %1: %2")
                                .arg(QDir::toNativeSeparators(part), file.errorString()));
        CheckSum();
        Synchronize([this] { FSteps.DownloadSuccess(*this); });
    } catch (const Exception& e) {
        // The failure step comes first so that the window is in its idle state while the box is
        // up; the final step waits until the user has closed it. A download the user cancelled
        // shows no box: the ".part" file waits for the next try.
        Synchronize([this] { FSteps.DownloadFailure(*this); });
        if (!CancelledByUser())
            ShowErrorBox(platform::joinParts(e.message(), FCurrentAddress));
    }
    Synchronize([this] { FSteps.DownloadFinal(*this); });
}

qint64 TDownloaderThread::PrepareResume(QFile& file) {
    FHashes->reset();
    FHead.clear();
    FStoredValidator.clear();
    QFile meta(ValidatorFilename());
    if (meta.open(QIODevice::ReadOnly))
        FStoredValidator = meta.readAll().trimmed();
    // Written by an older version or by hand: a version that could not be sent back safely does
    // not count, and the part starts over.
    if (!IsUsableValidator(FStoredValidator))
        FStoredValidator.clear();
    const QFileInfo info(file.fileName());
    const bool fresh = info.lastModified().daysTo(QDateTime::currentDateTime()) <= ResumeMaxAgeDays;
    // Only a part whose version the server named can be continued: without it a changed file
    // could not be told from the one begun.
    if (file.size() > 0 && fresh && !FStoredValidator.isEmpty()) {
        // The bytes already there are hashed first (the worker hashes while the next piece is
        // read), the rest as it arrives. Without a sum to compare with, only the first bytes (the
        // magic) are read.
        file.seek(0);
        char buffer[256 * 1024];
        for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;) {
            if (FHead.size() < qsizetype(sizeof ModelMagic))
                FHead.append(buffer,
                             qMin<qsizetype>(n, qsizetype(sizeof ModelMagic) - FHead.size()));
            if (!FHashing)
                break;
            FHashes->addData(QByteArrayView(buffer, n));
        }
        if (file.error() == QFileDevice::NoError && file.seek(file.size()))
            return file.size();
    }
    FStoredValidator.clear();
    QFile::remove(ValidatorFilename());
    if (!EmptyPart(file))
        throw EDownload(QStringLiteral("Cannot create the file %1: %2")
                            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    FHashes->reset();
    FHead.clear();
    return 0;
}

bool TDownloaderThread::EmptyPart(QFile& file) {
    if (file.size() == 0)
        return file.seek(0);
    // A new file in its place rather than the old one cut to nothing: ext4 (auto_da_alloc)
    // writes a file that was truncated to zero out to the disk whole when it is closed, which
    // made the end of every fresh download wait as long as an fsync of the model would.
    // The lock keeps every other program away from the name meanwhile.
    file.close();
    return QFile::remove(file.fileName()) &&
           file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void TDownloaderThread::StartOver() {
    FResumedFrom = 0;
    // A part that cannot be made again fails the transfer at its next write.
    if (!EmptyPart(*FFile))
        FWriteFailed = true;
    FHashes->reset();
    FHead.clear();
}

void TDownloaderThread::DiscardPart() {
    QFile::remove(ValidatorFilename());
    StartOver();
}

bool TDownloaderThread::BeginBody() {
    const long status = StatusOf(FHandle);
    if (status == 206) {
        // "bytes S-E/T": the server must continue exactly where the file ends.
        const QByteArray range = FResponse.ContentRange;
        const qsizetype dash = range.indexOf('-');
        bool ok = range.startsWith("bytes ") && dash > 6;
        const qint64 start = ok ? range.mid(6, dash - 6).trimmed().toLongLong(&ok) : -1;
        if (!ok || start != FResumedFrom) {
            FRangeProblem = QStringLiteral("The server resumed the download at another place "
                                           "(%1).")
                                .arg(QString::fromLatin1(range));
            return false;
        }
        if (!FStoredValidator.isEmpty() && !FResponse.Validator.isEmpty() &&
            FResponse.Validator != FStoredValidator) {
            FRangeProblem = QStringLiteral("The file on the server has changed since the "
                                           "download began.");
            return false;
        }
    } else if (FResumedFrom > 0) {
        // A whole body (the server ignores ranges, or the file changed): from the start.
        StartOver();
    }
    // The version of what is being written, for a later resume.
    QFile meta(ValidatorFilename());
    if (FResponse.Validator.isEmpty()) {
        QFile::remove(ValidatorFilename());
    } else if (meta.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        meta.write(FResponse.Validator);
    }
    return true;
}

void TDownloaderThread::CheckSum() {
    const QString expected = PublishedSum(QFileInfo(FSaveFilename).fileName());
    if (expected.isEmpty() || !FHashing)
        return;
    // Waits for the worker to hash what is still queued: at most the pool's few megabytes.
    const QString received = FHashes->hex();
    if (received.compare(expected, Qt::CaseInsensitive) == 0)
        return;
    // A damaged file is never resumed either.
    QFile::remove(SaveFilenamePart());
    QFile::remove(ValidatorFilename());
    const QString kind = HashKindName(HashKindOfHex(expected));
    throw EDownload(QStringLiteral("The downloaded file is damaged.\r\rExpected %3: %1\r"
                                   "Received %3: %2")
                        .arg(expected.toLower(), received, kind));
}

void TDownloaderThread::ShowErrorBox(const QString& message) {
    // Qt shows windows only from the interface thread; the download waits for the box there.
    Synchronize([&message] {
        // Translation group: Messages
        platform::dialogs().messageBox(message, translate(QStringLiteral("ERROR")),
                                       platform::MB_ICONERROR);
    });
}

void TDownloaderThread::ConfigureHandle(CURL* handle, QFile& file) {
    const TDownloadTimeouts timeouts = DownloadTimeouts();
    FFile = &file;
    FStallMs = timeouts.StallMs;
    // Redirects are followed here rather than by libcurl so that each target is reported before
    // it is requested, and only over HTTPS: a plain address would undo the certificate check.
    platform::CurlSetopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    platform::CurlSetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    platform::CurlSetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.ConnectMs));
    platform::CurlSetopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    platform::CurlSetopt(handle, CURLOPT_BUFFERSIZE, ReadBufferSize);
    platform::CurlSetopt(handle, CURLOPT_ERRORBUFFER, FErrorBuffer);
    platform::CurlSetopt(handle, CURLOPT_WRITEFUNCTION, &TDownloaderThread::WriteCallback);
    platform::CurlSetopt(handle, CURLOPT_WRITEDATA, this);
    platform::CurlSetopt(handle, CURLOPT_HEADERFUNCTION, &TDownloaderThread::HeaderCallback);
    platform::CurlSetopt(handle, CURLOPT_HEADERDATA, this);
    platform::CurlSetopt(handle, CURLOPT_NOPROGRESS, 0L);
    platform::CurlSetopt(handle, CURLOPT_XFERINFOFUNCTION, &TDownloaderThread::XferInfoCallback);
    platform::CurlSetopt(handle, CURLOPT_XFERINFODATA, this);
}

void TDownloaderThread::Fetch(CURL* handle, QFile& file) {
    ConfigureHandle(handle, file);
    FHandle = handle;
    // "If-Range: <the stored ETag or date>"
    const QByteArray ifRange =
        "If-Range: " + FStoredValidator.mid(FStoredValidator.indexOf(':') + 1).trimmed();
    const platform::CurlList headers = platform::CurlListAppend({}, ifRange.constData());
    for (int redirects = 0;;) {
        FResponse = {};
        FErrorBuffer[0] = '\0';
        FWriteFailed = false;
        FStalled = false;
        FRangeProblem.clear();
        FLastCount = -1;
        FSinceData.start();
        // Continue the part where it ends; If-Range makes a server whose file changed send it
        // whole instead.
        const QByteArray range = QByteArray::number(FResumedFrom) + '-';
        platform::CurlSetopt(handle, CURLOPT_RANGE, FResumedFrom > 0 ? range.constData() : nullptr);
        platform::CurlSetopt(handle, CURLOPT_HTTPHEADER,
                             FResumedFrom > 0 ? headers.get() : nullptr);
        const QByteArray address = FCurrentAddress.toUtf8();
        platform::CurlSetopt(handle, CURLOPT_URL, address.constData());
        const CURLcode code = platform::CurlPerform(handle);
        const long status = StatusOf(handle);
        if (status == RangeNotSatisfiable && FResumedFrom > 0) {
            // The part is as long as the server's file, or longer: nothing is left to ask for,
            // and asking again would be refused again. The whole file is fetched afresh.
            DiscardPart();
            continue;
        }
        if (!FRangeProblem.isEmpty()) {
            // Neither resumable nor ours to continue: the next try starts from zero.
            DiscardPart();
            throw EDownload(FRangeProblem);
        }
        if (FWriteFailed)
            throw EDownload(
                QStringLiteral("Cannot write the file %1: %2")
                    .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        // An error status is the reason even when the transfer was cut short because of it.
        if (status >= 400)
            throw EDownload(QStringLiteral("The server answered: %1")
                                .arg(QString::fromLatin1(FResponse.StatusLine)));
        if (code != CURLE_OK)
            throw EDownload(TransferError(code));
        if (isRedirect(status)) {
            char* location = nullptr;
            platform::CurlGetinfo(handle, CURLINFO_REDIRECT_URL, &location);
            if (location == nullptr)
                throw EDownload(QStringLiteral("The server answered: %1")
                                    .arg(QString::fromLatin1(FResponse.StatusLine)));
            if (redirects == MaxRedirects)
                throw EDownload(QStringLiteral("The server redirected the download more than %1 "
                                               "times.")
                                    .arg(MaxRedirects));
            ++redirects;
            QString dest = QString::fromUtf8(location);
            bool handled = true;
            QString method = QStringLiteral("GET");
            HttpRedirect(handle, dest, redirects, handled, method);
            if (!handled)
                throw EDownload(QStringLiteral("The redirect to %1 was not followed.").arg(dest));
            continue;
        }
        if (!isSuccess(status))
            throw EDownload(QStringLiteral("The server answered: %1")
                                .arg(QString::fromLatin1(FResponse.StatusLine)));
        curl_off_t received = 0;
        curl_off_t declared = -1;
        platform::CurlGetinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
        platform::CurlGetinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        // The last block may have arrived after the last progress callback.
        HttpWork(handle, 0, received);
        // A part that does not begin as a model never becomes one: the next try starts afresh.
        if (!IsModelHead(FHead, FSaveFilename))
            DiscardPart();
        // A resumed body is checked as the whole file it completes.
        CheckModelBody(FResponse.TransferEncoding.contains("chunked") || declared < 0
                           ? -1
                           : declared + FResumedFrom,
                       received + FResumedFrom, FHead, FSaveFilename);
        return;
    }
}

long TDownloaderThread::StatusOf(CURL* handle) {
    long status = 0;
    platform::CurlGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

QString TDownloaderThread::TransferError(CURLcode code) const {
    if (FStalled)
        return QStringLiteral("No data arrived for %1 seconds.").arg(FStallMs / 1000.0);
    if (Cancelled() || CancelledByUser())
        return QStringLiteral("The download was cancelled.");
    const QString detail = FErrorBuffer[0] != '\0'
                               ? QString::fromUtf8(FErrorBuffer)
                               : QString::fromUtf8(platform::CurlErrorText(code));
    return detail.trimmed();
}

void TDownloaderThread::HttpWork(CURL* ASender, int, qint64 AWorkCount) {
    curl_off_t length = -1;
    platform::CurlGetinfo(ASender, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // The bar counts the bytes already there from a part begun earlier.
    const TProgressView view =
        ProgressFor(AWorkCount + FResumedFrom, length < 0 ? length : length + FResumedFrom,
                    FResponse.TransferEncoding);
    // The interface is asked only when the bar would change: at most about a hundred waits for
    // the interface thread per download instead of one per block, so a busy window cannot slow
    // the transfer down and the transfer cannot flood the window.
    if (view == FShown)
        return;
    FShown = view;
    Synchronize([this, view] { FSteps.DownloadProgress(*this, view); });
}

void TDownloaderThread::HttpRedirect(CURL*, QString& ADest, int, bool& AHandled, QString&) {
    FCurrentAddress = ADest;
    AHandled = true;
}

bool TDownloaderThread::RenameIntoPlace() const {
    // One step that replaces an older model file, so that there is never a moment without a
    // model, and a part that is not there (anymore) takes nothing away.
    std::error_code error;
    std::filesystem::rename(QFileInfo(SaveFilenamePart()).filesystemFilePath(),
                            QFileInfo(FSaveFilename).filesystemFilePath(), error);
    if (error)
        return false;
    QFile::remove(ValidatorFilename());
    return true;
}

size_t TDownloaderThread::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto* const thread = static_cast<TDownloaderThread*>(self);
    const size_t bytes = size * count;
    const long status = StatusOf(thread->FHandle);
    if (isRedirect(status))
        return bytes; // the body of a redirect is not the model
    if (!isSuccess(status))
        return 0; // an error page is not worth reading: the status says enough
    if (!thread->FResponse.BodyStarted) {
        thread->FResponse.BodyStarted = true;
        if (!thread->BeginBody())
            return 0;
    }
    QByteArray& head = thread->FHead;
    if (head.size() < qsizetype(sizeof ModelMagic))
        head.append(data,
                    qMin<qsizetype>(qsizetype(bytes), qsizetype(sizeof ModelMagic) - head.size()));
    // Hashed as it arrives, so the check costs no second read of the file; here the bytes are
    // only copied for the hashing thread, which keeps the hashing off the transfer's path.
    if (thread->FHashing)
        thread->FHashes->addData(QByteArrayView(data, qsizetype(bytes)));
    if (thread->FFile->write(data, qint64(bytes)) != qint64(bytes)) {
        thread->FWriteFailed = true;
        return 0;
    }
    return bytes;
}

size_t TDownloaderThread::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto* const thread = static_cast<TDownloaderThread*>(self);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response (after a 1xx answer) starts over.
        thread->FResponse = {};
        thread->FResponse.StatusLine = line.mid(line.indexOf(' ') + 1);
    } else if (line.toLower().startsWith("transfer-encoding:")) {
        thread->FResponse.TransferEncoding = line.mid(line.indexOf(':') + 1).trimmed().toLower();
    } else if (line.toLower().startsWith("content-range:")) {
        thread->FResponse.ContentRange = line.mid(line.indexOf(':') + 1).trimmed();
    } else if (line.toLower().startsWith("etag:")) {
        // A weak tag does not promise the same bytes: it cannot vouch for a resume.
        const QByteArray tag = line.mid(line.indexOf(':') + 1).trimmed();
        if (!tag.startsWith("W/") && IsUsableValidator(tag))
            thread->FResponse.Validator = "ETag: " + tag;
    } else if (line.toLower().startsWith("last-modified:") &&
               !thread->FResponse.Validator.startsWith("ETag")) {
        const QByteArray date = line.mid(line.indexOf(':') + 1).trimmed();
        if (IsUsableValidator(date))
            thread->FResponse.Validator = "Last-Modified: " + date;
    }
    return bytes;
}

int TDownloaderThread::XferInfoCallback(void* self, curl_off_t, curl_off_t dlnow, curl_off_t,
                                        curl_off_t) {
    auto* const thread = static_cast<TDownloaderThread*>(self);
    // Called about once a second even while no data comes: the lock stays fresh as long as the
    // transfer runs.
    if (thread->FLock != nullptr)
        thread->FLock->Refresh();
    if (thread->Cancelled() || thread->CancelledByUser())
        return 1;
    if (dlnow != thread->FLastCount) {
        thread->FLastCount = dlnow;
        if (dlnow > 0 && isSuccess(StatusOf(thread->FHandle)))
            thread->HttpWork(thread->FHandle, 0, dlnow);
        // Time spent waiting for the interface is not time without data.
        thread->FSinceData.restart();
        return thread->Cancelled() ? 1 : 0;
    }
    if (thread->FSinceData.elapsed() > thread->FStallMs) {
        thread->FStalled = true;
        return 1;
    }
    return 0;
}
