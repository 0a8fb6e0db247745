/*
 * Walks a folder tree depth first with POSIX directory calls, carrying each folder both as the
 * bytes the system takes and as the text put into the result. TFolderScanner::scan opens a folder,
 * reads all its entries through readEntries, and only then recurses into sub-folders and appends
 * files in entry order. Two sets of device/inode keys are shared across the recursion: FOnPath
 * holds the folders on the current path, and FLinked holds every folder reached through a link.
 * ScanFolder adds the trailing separator and starts one scanner per call.
 */
#include "core/app/media/FolderScan.h"

#include "core/app/media/MediaFormats.h"
#include "core/platform/PathBytes.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct FolderKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderKey&) const = default;
};

struct FolderKeyHash {
    size_t operator()(const FolderKey& key) const noexcept {
        // Folds inode and device into one number; keys that hash alike are still told apart by
        // operator==, which compares both fields.
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(key.inode) * 31u +
                                               static_cast<unsigned long long>(key.device));
    }
};

enum class EntryKind { File, Folder, LinkedFolder };

struct Entry {
    std::string name; // files are kept only when their name is an audio file's
    EntryKind kind;
    FolderKey target; // LinkedFolder only
};

class TFolderScanner {
public:
    TFolderScanner(QStringList& found, bool includeMedia)
        : FFound(found), FIncludeMedia(includeMedia) {}

    // bytes and text name the same folder, both ending with a separator.
    void scan(const std::string& bytes, const QString& text) {
        // O_DIRECTORY makes the open fail for anything but a folder; a failed open adds nothing to
        // the result.
        const int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat self {};
        // insert reports false when this folder is already on the current path, for example a link
        // back to an ancestor, so the loop ends here; fd is closed because readEntries is not
        // reached.
        if (::fstat(fd, &self) != 0 || !FOnPath.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            return;
        }
        // The entries are read before descending, so only one folder is open at any depth.
        const std::vector<Entry> entries = readEntries(fd);
        for (const Entry& entry : entries) {
            switch (entry.kind) {
            case EntryKind::Folder:
                descend(bytes, text, entry.name);
                break;
            case EntryKind::LinkedFolder:
                // FLinked records only link targets, so the first link to a folder in the whole
                // scan enters it and later links to it are skipped.
                if (FLinked.insert(entry.target).second)
                    descend(bytes, text, entry.name);
                break;
            case EntryKind::File:
                FFound.append(text + DecodePathBytes(entry.name));
                break;
            }
        }
        // Leaving the path set on return lets the same folder be entered again from another
        // branch; only the current path is guarded.
        FOnPath.erase({self.st_dev, self.st_ino});
    }

private:
    void descend(const std::string& bytes, const QString& text, const std::string& name) {
        const QString nameText = DecodePathBytes(name);
        scan(bytes + name + '/', text + nameText + QLatin1Char('/'));
    }

    // Takes ownership of fd.
    std::vector<Entry> readEntries(int fd) const {
        std::vector<Entry> entries;
        DIR* const dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return entries;
        }
        while (const dirent* const d = ::readdir(dir)) {
            const char* const name = d->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            unsigned char type = d->d_type;
            // When the type is not reported, fstatat without following links classifies the entry.
            // Anything neither folder nor link counts as a regular file, and a failed fstatat
            // leaves it to be judged by its name.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                entries.push_back({name, EntryKind::Folder, {}});
            } else if (type == DT_LNK) {
                // A link to a folder is a folder; a link to anything else (or to nothing) is
                // judged by its own name, as a file would be.
                struct stat target {};
                // fstatat with no flags follows the link, so the key stored is the target
                // folder's, not the link's.
                if (::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                    entries.push_back(
                        {name, EntryKind::LinkedFolder, {target.st_dev, target.st_ino}});
                else if (IsTakenFileName(name, FIncludeMedia))
                    entries.push_back({name, EntryKind::File, {}});
            } else if (IsTakenFileName(name, FIncludeMedia)) {
                entries.push_back({name, EntryKind::File, {}});
            }
        }
        ::closedir(dir);
        return entries;
    }

    QStringList& FFound;
    const bool FIncludeMedia;
    std::unordered_set<FolderKey, FolderKeyHash> FOnPath;
    std::unordered_set<FolderKey, FolderKeyHash> FLinked;
};

} // namespace

bool IsAudioFile(const QString& name) {
    return IsRecognizerFormat(name.toLower());
}

void ScanFolder(const QString& folder, QStringList& found, bool includeMedia) {
    if (folder.isEmpty())
        return;
    // An empty folder scans nothing rather than the current folder; a folder already ending in '/'
    // gets no second one.
    QString text = folder;
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    const QByteArray bytes = EncodePathText(text);
    TFolderScanner(found, includeMedia).scan(std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                               text);
}
