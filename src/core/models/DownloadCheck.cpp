/*
 * Pure checks for a model download. The progress view is computed from byte counts, and the
 * magic-byte test is chosen by file extension. The body check throws EDownload, a filter rejects
 * unsafe header values, and a mutex guards the transfer time limits, which tests can replace.
 */
#include "core/models/DownloadCheck.h"

#include <algorithm>
#include <mutex>

TProgressView ProgressFor(qint64 workCount, qint64 contentLength,
                          const QByteArray& transferEncoding) {
    if (transferEncoding.toLower().contains("chunked") || contentLength <= 0)
        return {true, 0};
    // For example, 50 of 200 bytes gives 50*100/200 = 25; the product is formed in 64 bits before
    // the division.
    return {false, static_cast<int>(workCount * 100 / contentLength)};
}

bool IsModelHead(const QByteArray& head, const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".onnx")))
        return head.startsWith(QByteArray(OnnxModelMagic, sizeof OnnxModelMagic));
    return head.startsWith(QByteArray(ModelMagic, sizeof ModelMagic));
}

void CheckModelBody(qint64 declaredLength, qint64 receivedLength, const QByteArray& head,
                    const QString& fileName) {
    // A negative declared length skips the size comparison, so only the magic test applies.
    if (declaredLength >= 0 && receivedLength != declaredLength)
        throw EDownload(QStringLiteral("The download is incomplete: %1 of %2 bytes arrived.")
                            .arg(receivedLength)
                            .arg(declaredLength));
    // An empty or short head fails here as well, since it cannot start with the whole magic.
    if (!IsModelHead(head, fileName))
        throw EDownload(fileName.endsWith(QLatin1String(".onnx"))
                            ? QStringLiteral("The server did not send a speaker model file.")
                            : QStringLiteral("The server did not send a speech model file."));
}

bool IsUsableValidator(QByteArrayView value) {
    return !value.isEmpty() && std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so values holding non-ASCII bytes are kept.
        return byte < 0x20 || byte == 0x7F;
    });
}

namespace {
// Guards the shared limits, which download threads read while tests may set them.
std::mutex timeoutLock;
TDownloadTimeouts timeouts;
} // namespace

TDownloadTimeouts DownloadTimeouts() {
    const std::lock_guard guard(timeoutLock);
    // Returned by value, so the caller keeps a consistent copy after the lock is released.
    return timeouts;
}

void setDownloadTimeoutsForTests(const TDownloadTimeouts& value) {
    const std::lock_guard guard(timeoutLock);
    timeouts = value;
}
