#include "core/app/media/LyricsEmbedding.h"

#include "core/app/media/MediaDecoding.h"
#include "core/app/media/ProgramPath.h"
#include "core/platform/PathBytes.h"
#include "core/process/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kStopPollMs = 50;
constexpr int kKillWaitMs = 5000;
constexpr size_t kCopyBlock = 1 << 20;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An outcome that leaves the original as it was.
TEmbedOutcome failed(const QString& why) {
    return {TEmbedOutcome::Failed,
            QStringLiteral("The lyrics were not written into the file: %1; the file was left as "
                           "it was.")
                .arg(why)};
}

TEmbedOutcome notAttempted(const QString& why) {
    return {TEmbedOutcome::NotAttempted,
            QStringLiteral("The lyrics were not written into the file: %1.").arg(why)};
}

constexpr char kCopyPrefix[] = ".veltrino-lyrics-";

// Removes the copy when it is not handed over. While it lives it holds a lock on the copy, so a
// copy left behind by a process that died (SIGKILL, a crash) is known by its free lock and swept
// away by the next writing into that folder.
class TCopyFile {
public:
    ~TCopyFile() {
        if (FFd >= 0)
            ::close(FFd);
        if (!FPath.isEmpty())
            ::unlink(FPath.constData());
        if (FLockFd >= 0)
            ::close(FLockFd);
    }
    // Makes an empty file beside the original, with its extension (TagLib and ffmpeg read the
    // format from it); false and errno when it cannot be made.
    bool Create(const QByteArray& original) {
        const qsizetype slash = original.lastIndexOf('/');
        const QByteArray folder = original.left(slash + 1);
        const QByteArray name = original.mid(slash + 1);
        const qsizetype dot = name.lastIndexOf('.');
        const QByteArray extension =
            dot > 0 && name.size() - dot <= 8 ? name.mid(dot) : QByteArray();
        QByteArray pattern = folder + kCopyPrefix + "XXXXXX" + extension;
        FFd = ::mkostemps(pattern.data(), int(extension.size()), O_CLOEXEC);
        if (FFd < 0)
            return false;
        FPath = pattern;
        // A description of its own: the lock stays through the closing of FFd and TagLib's
        // openings until this object ends.
        FLockFd = ::open(FPath.constData(), O_RDONLY | O_CLOEXEC);
        if (FLockFd >= 0)
            ::flock(FLockFd, LOCK_EX);
        return true;
    }
    int Fd() const { return FFd; }
    const QByteArray& Path() const { return FPath; }
    // Closes the file; false and errno when the last data could not be written.
    bool Close() {
        const int fd = std::exchange(FFd, -1);
        return ::close(fd) == 0;
    }
    // The copy is the original now: nothing to remove.
    void Release() { FPath.clear(); }

private:
    int FFd = -1;
    int FLockFd = -1;
    QByteArray FPath;
};

// Removes the copies in folder whose writer is gone (nobody holds their lock).
void sweepAbandonedCopies(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kCopyPrefix, sizeof kCopyPrefix - 1) != 0)
            continue;
        const QByteArray path = folder + entry->d_name;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(dir);
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies every byte; false and errno on the first error (a full disk, a size limit).
bool copyBytes(int from, int to) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, block.data(), size_t(n)))
            return false;
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool readOnly(const QByteArray& path, const struct stat& st) {
    // Write bits are asked for too: an administrator may write anything, but a file nobody may
    // write is meant to stay as it is.
    return ::access(path.constData(), W_OK) != 0 ||
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The real file behind links, so that a link is never replaced by a file.
QByteArray realPath(const QByteArray& path) {
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

QString AudioStreamHash(const QString& path, const QString& ffmpeg, int timeoutMs,
                        const std::function<bool()>& stopped, QString* problem) {
    const QString program = ffmpeg.isEmpty() ? FindFfmpeg() : ffmpeg;
    if (program.isEmpty()) {
        *problem = QStringLiteral("ffmpeg, which checks the audio, was not found");
        return {};
    }
    const TProgramPath target(path);
    if (target.Path().isEmpty()) {
        *problem = QStringLiteral("the file's name cannot be given to ffmpeg");
        return {};
    }
    QProcess process;
    EndWithParent(process);
    process.setProgram(program);
    // "file:": a name with a colon is a file, not a protocol.
    process.setArguments({QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-i"), QStringLiteral("file:") + target.Path(),
                          QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                          QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"),
                          QStringLiteral("-")});
    process.setStandardInputFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(timeoutMs);
    process.start();
    if (!process.waitForStarted(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
        *problem = QStringLiteral("ffmpeg could not be started");
        return {};
    }
    while (!process.waitForFinished(kStopPollMs) && process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || (stopped && stopped())) {
            process.kill();
            process.waitForFinished(kKillWaitMs);
            *problem = deadline.hasExpired() ? QStringLiteral("checking the audio took too long")
                                             : QStringLiteral("the run was stopped");
            return {};
        }
    }
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !answer.startsWith(QLatin1String("MD5="))) {
        const QString said =
            QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(u'\n', -1);
        *problem = QStringLiteral("ffmpeg could not read the audio") +
                   (said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said));
        return {};
    }
    return answer;
}

TEmbedOutcome EmbedLyricsInFile(const TEmbedRequest& request) {
    const auto at = [&request](TEmbedStage stage) {
        if (request.AtStage)
            request.AtStage(stage);
    };
    const auto stopped = [&request] { return request.Stopped && request.Stopped(); };
    const QString extension = ExtensionOf(request.Path);
    struct stat before {};
    const QByteArray original = realPath(EncodePathText(request.Path));
    if (original.isEmpty() || ::stat(original.constData(), &before) != 0)
        return notAttempted(QStringLiteral("the file is not there"));
    if (!S_ISREG(before.st_mode))
        return notAttempted(QStringLiteral("it is not a regular file"));
    const std::optional<TLyricsTagKind> kind = LyricsTagKindOf(original);
    if (!kind)
        return notAttempted(
            QStringLiteral("lyrics tags are written into MP3, FLAC, Ogg, Opus and M4A files, not "
                           "into %1 files")
                .arg(extension.isEmpty() ? QStringLiteral("these") : extension));
    if (readOnly(original, before))
        return notAttempted(QStringLiteral("the file is read-only"));
    if (before.st_nlink > 1)
        return notAttempted(QStringLiteral("the file has other names (hard links), which a new "
                                           "file would part from it"));
    const QByteArray folder = original.left(original.lastIndexOf('/') + 1);
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return notAttempted(QStringLiteral("its folder takes no new file, so no copy can be "
                                           "written beside it"));
    if (before.st_uid != ::geteuid() && ::geteuid() != 0)
        return notAttempted(QStringLiteral("the file belongs to another user"));

    QString problem;
    const QString originalPath = DecodePathBytes(original);
    const QString originalHash = AudioStreamHash(originalPath, request.Ffmpeg,
                                                 request.HashTimeoutMs, request.Stopped, &problem);
    if (originalHash.isEmpty())
        return failed(problem);
    at(TEmbedStage::Checked);

    sweepAbandonedCopies(folder);
    TCopyFile copy;
    if (!copy.Create(original))
        return failed(
            QStringLiteral("no copy could be made beside it (%1)").arg(systemError(errno)));
    {
        const int from = ::open(original.constData(), O_RDONLY | O_CLOEXEC);
        if (from < 0)
            return failed(
                QStringLiteral("the file could not be read (%1)").arg(systemError(errno)));
        const bool copied = copyBytes(from, copy.Fd());
        const int copyError = errno;
        ::close(from);
        if (!copied)
            return failed(
                QStringLiteral("the copy could not be written (%1)").arg(systemError(copyError)));
    }
    // The copy takes the original's place: it gets its permissions and group now, and reaches
    // the disk before it is renamed.
    if (::fchmod(copy.Fd(), before.st_mode & 07777) != 0 ||
        (before.st_gid != ::getegid() && ::fchown(copy.Fd(), before.st_uid, before.st_gid) != 0))
        return failed(QStringLiteral("the copy could not take the file's permissions (%1)")
                          .arg(systemError(errno)));
    if (::fsync(copy.Fd()) != 0 || !copy.Close())
        return failed(QStringLiteral("the copy could not be written (%1)").arg(systemError(errno)));
    at(TEmbedStage::CopyWritten);
    if (stopped())
        return failed(QStringLiteral("the run was stopped"));

    if (!WriteLyricsTags(copy.Path(), *kind, request.Lyrics, &problem))
        return failed(problem);
    at(TEmbedStage::CopyTagged);

    // TagLib reports few write errors (a full disk may leave a short copy): the copy must read
    // back with the lyrics and the very same audio.
    const QString expected =
        *kind == TLyricsTagKind::Id3v2 ? request.Lyrics.Plain : request.Lyrics.Lrc;
    if (ReadLyricsTag(copy.Path(), *kind) != expected)
        return failed(QStringLiteral("the tagged copy does not read back with the lyrics"));
    const QString copyHash = AudioStreamHash(DecodePathBytes(copy.Path()), request.Ffmpeg,
                                             request.HashTimeoutMs, request.Stopped, &problem);
    if (copyHash.isEmpty())
        return failed(QStringLiteral("the tagged copy could not be checked: ") + problem);
    if (copyHash != originalHash)
        return failed(QStringLiteral("the tagged copy's audio differs from the original's"));
    at(TEmbedStage::BeforeReplace);
    if (stopped())
        return failed(QStringLiteral("the run was stopped"));

    // The file may have gone or changed while the copy was made: it is then not replaced.
    struct stat now {};
    if (::stat(original.constData(), &now) != 0)
        return failed(QStringLiteral("the file was removed meanwhile"));
    if (!sameFile(before, now))
        return failed(QStringLiteral("the file changed meanwhile"));
    if (::rename(copy.Path().constData(), original.constData()) != 0)
        return failed(
            QStringLiteral("the copy could not take the file's name (%1)").arg(systemError(errno)));
    copy.Release();
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {TEmbedOutcome::Embedded, QStringLiteral("The lyrics were written into the file.")};
}
