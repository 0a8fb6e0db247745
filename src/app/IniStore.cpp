#include "app/IniStore.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <unistd.h>

namespace {

// Replaces fileName with bytes, or leaves it as it was and gives the reason. QSaveFile::commit
// alone is not enough: it renames the new file into place even when the bytes still buffered at
// close could not be written (a full disk then leaves an empty file), so the write, the flush and
// the sync are each checked before the rename.
std::optional<QString> replaceFile(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write or a failed flush leaves no reason in the device ("Unknown error"), while
    // errno still names it (no room, file too large).
    const auto abandon = [&file] {
        const int code = errno;
        const QString reason = code != 0 ? qt_error_string(code) : file.errorString();
        file.cancelWriting();
        return reason;
    };
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return abandon();
    // Some file systems only find out that room is lacking when the data is forced out.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return abandon();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace

TIniStore::TIniStore(QString fileName) : FFileName(std::move(fileName)) {
    QFile file(FFileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EIniStoreError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw EIniStoreError(
            QStringLiteral("No mapping for the Unicode character exists in the target "
                           "multi-byte code page"));
    parse(text);
}

TIniStore TIniStore::Empty(QString fileName) {
    TIniStore store;
    store.FFileName = std::move(fileName);
    return store;
}

void TIniStore::parse(const QString& text) {
    Section* current = nullptr;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const auto lines = QStringView(normalized).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            current = nullptr;
            for (Section& s : FSections)
                if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                    current = &s;
            if (!current) {
                FSections.append(Section{name, {}});
                current = &FSections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        const QString value = line.mid(eq + 1).toString();
        const bool present =
            std::any_of(current->entries.cbegin(), current->entries.cend(), [&](const Entry& e) {
                return e.key.compare(key, Qt::CaseInsensitive) == 0;
            });
        if (!present) // the first line of a key wins
            current->entries.append(Entry{key, value});
    }
}

const TIniStore::Entry* TIniStore::find(const QString& section, const QString& key) const {
    for (const Section& s : FSections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const Entry& e : s.entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return &e;
    }
    return nullptr;
}

QString TIniStore::ReadString(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    const Entry* e = find(section, key);
    return e ? e->value : defaultValue;
}

bool TIniStore::ValueExists(const QString& section, const QString& key) const {
    return find(section, key) != nullptr;
}

bool TIniStore::WriteString(const QString& section, const QString& key, const QString& value) {
    Section* target = nullptr;
    for (Section& s : FSections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            target = &s;
    if (!target) {
        FSections.append(Section{section, {}});
        target = &FSections.last();
    }
    bool found = false;
    for (Entry& e : target->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            found = true;
            break;
        }
    if (!found)
        target->entries.append(Entry{key, value});
    return UpdateFile();
}

bool TIniStore::UpdateFile() {
    QString text;
    for (const Section& s : FSections) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
    }
    const std::optional<QString> failure =
        replaceFile(FFileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    if (failure && OnWriteError)
        OnWriteError(*failure);
    return !failure;
}
