#pragma once
// The background download of one model file: the body is streamed over HTTPS into
// "<model>.part", checked, and renamed into place by the interface's success step. The thread
// changes nothing on screen itself: every interface step is handed to the interface thread and
// waited for, in the order start, progress..., success or failure (then the error box), final.

#include "core/models/DownloadCheck.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <curl/curl.h>

#include <atomic>
#include <functional>

class QFile;
class TDownloadLock;
class TDownloaderThread;
class THashPipeline;

// The interface side of a download. Every method runs on the interface thread while the download
// thread waits for it; none may throw.
class IDownloadSteps {
public:
    virtual ~IDownloadSteps() = default;
    // Status "Downloading ...", progress bar shown as a marquee.
    virtual void DownloadStart(TDownloaderThread& thread) = 0;
    // The bar changes what it shows.
    virtual void DownloadProgress(TDownloaderThread& thread, const TProgressView& view) = 0;
    // The body is complete and checked: rename it into place and report.
    virtual void DownloadSuccess(TDownloaderThread& thread) = 0;
    // The download failed; the error box follows.
    virtual void DownloadFailure(TDownloaderThread& thread) = 0;
    // Last of all, whatever happened.
    virtual void DownloadFinal(TDownloaderThread& thread) = 0;
};

class TDownloaderThread : public QThread {
    Q_OBJECT
public:
    // Create on the interface thread: the thread object must live there, as the interface steps
    // are delivered to it. An empty address starts no request.
    TDownloaderThread(const QString& downloadUrl, const QString& saveFilename,
                      const QString& modelName, IDownloadSteps& steps);
    ~TDownloaderThread() override;

    const QString& DownloadURL() const { return FDownloadURL; }
    const QString& SaveFilename() const { return FSaveFilename; }
    const QString& ModelName() const { return FModelName; }
    QString SaveFilenamePart() const { return FSaveFilename + QStringLiteral(".part"); }

    // The message of an exception that escaped DownloadNow; empty when none did. Read after the
    // thread has ended.
    const QString& EscapedError() const { return FEscapedError; }

    // Interface thread, inside the success step: puts the finished ".part" file in place of the
    // model file. False when the rename failed.
    bool RenameIntoPlace() const;

    // Any thread: stops the transfer at its next callback and skips every interface step that
    // has not started yet. Used when the main window closes during a download.
    void Cancel() { FCancelled.store(true); }
    bool Cancelled() const { return FCancelled.load(); }
    // Any thread: the user stops the download. The transfer ends at its next callback, the
    // ".part" file stays for a later resume, and the failure and final steps run without an
    // error box.
    void CancelByUser() { FUserCancelled.store(true); }
    bool CancelledByUser() const { return FUserCancelled.load(); }

    // Beside the ".part" file: what the server called the file's version (a strong ETag or its
    // Last-Modified), so that a later download resumes only the same file.
    QString ValidatorFilename() const { return SaveFilenamePart() + QStringLiteral(".meta"); }
    // How old a ".part" file may be and still be resumed.
    static constexpr qint64 ResumeMaxAgeDays = 30;
    // The bytes this download asked the server for with a range request (0: from the start).
    qint64 ResumedFrom() const { return FResumedFrom; }

    // Download thread: the whole download.
    void DownloadNow();
    // Download thread: the HTTP client's progress report, AWorkCount bytes of the body so far.
    void HttpWork(CURL* ASender, int AWorkMode, qint64 AWorkCount);
    // Download thread: a redirect to ADest is about to be followed unless AHandled is cleared.
    void HttpRedirect(CURL* ASender, QString& ADest, int ANumRedirect, bool& AHandled,
                      QString& AMethod);

protected:
    // Download thread (Execute).
    void run() override;

private:
    struct TResponse {
        QByteArray StatusLine;
        QByteArray TransferEncoding;
        QByteArray ContentRange;
        QByteArray Validator; // "ETag: ..." (strong only) or "Last-Modified: ..."
        bool BodyStarted = false;
    };

    // Download thread: runs a step on the interface thread and waits for it. Skipped once the
    // download is cancelled; false then.
    bool Synchronize(const std::function<void()>& step);
    void Fetch(CURL* handle, QFile& file);
    // Download thread: keeps a resumable ".part" (returns its length and hashes it) or empties it.
    qint64 PrepareResume(QFile& file);
    // Download thread, at the first body byte of a success: takes a 206 where it was asked for,
    // starts over on a 200, records the response's validator. False stops the transfer.
    bool BeginBody();
    // Download thread: the part emptied and at its start, made anew when it held anything;
    // false (with the reason in the file) when it could not be made.
    static bool EmptyPart(QFile& file);
    // Download thread: empties the part to receive a whole body.
    void StartOver();
    // Download thread: the same, and forgets the part's version, so that no later try resumes.
    void DiscardPart();
    // Download thread: compares the file's SHA-1 with the published one; a mismatch removes the
    // ".part" file and raises EDownload with both sums.
    void CheckSum();
    void ConfigureHandle(CURL* handle, QFile& file);
    static long StatusOf(CURL* handle);
    QString TransferError(CURLcode code) const;
    void ShowErrorBox(const QString& message);

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static int XferInfoCallback(void* self, curl_off_t dltotal, curl_off_t dlnow,
                                curl_off_t ultotal, curl_off_t ulnow);

    const QString FDownloadURL;
    const QString FSaveFilename;
    const QString FModelName;
    IDownloadSteps& FSteps;
    QString FEscapedError;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FUserCancelled{false};

    // Download thread only.
    QString FCurrentAddress;
    CURL* FHandle = nullptr;
    QFile* FFile = nullptr;
    TResponse FResponse;
    QByteArray FHead; // the file's first bytes, for the magic check
    // The SHA-1 of the file, on a worker thread of its own; lives in DownloadNow's scope, so a
    // download that ends in any way stops and joins it.
    THashPipeline* FHashes = nullptr;
    // The lock of the part, refreshed while the transfer runs; lives in DownloadNow's scope too.
    TDownloadLock* FLock = nullptr;
    bool FHashing = false;
    qint64 FResumedFrom = 0;
    QByteArray FStoredValidator;
    QString FRangeProblem;
    bool FWriteFailed = false;
    bool FStalled = false;
    TProgressView FShown;
    curl_off_t FLastCount = -1;
    QElapsedTimer FSinceData;
    int FStallMs = 0;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
};
