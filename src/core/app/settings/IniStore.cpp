#include "core/app/settings/IniStore.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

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
    if (::fdatasync(file.handle()) != 0 && errno != EINVAL)
        return abandon();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// The form in which names are indexed: each code point case-folded on its own, which is how
// QString::compare(Qt::CaseInsensitive) matches them, so two names share an index slot exactly
// when they compare equal.
QString foldedName(QStringView name) {
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t code = name[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(char16_t(code), name[++i].unicode());
        code = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(code)) {
            folded += QChar(QChar::highSurrogate(code));
            folded += QChar(QChar::lowSurrogate(code));
        } else {
            folded += QChar(char16_t(code));
        }
    }
    return folded;
}

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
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

void TIniStore::parse(QStringView text) {
    Section* current = nullptr;
    // Lines end at CR LF, a lone CR or a lone LF.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        const QStringView line = text.sliced(start, end - start);
        start = end + 1;
        if (end + 1 < text.size() && text[end] == QLatin1Char('\r') &&
            text[end + 1] == QLatin1Char('\n'))
            ++start;

        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            current = &sectionFor(trimmed.mid(1, trimmed.size() - 2).trimmed().toString());
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        const QStringView key = line.left(eq).trimmed();
        QString folded = foldedName(key);
        if (current->FIndex.contains(folded)) // the first line of a key wins
            continue;
        current->FIndex.insert(std::move(folded), current->FEntries.size());
        current->FEntries.append(Entry{key.toString(), line.mid(eq + 1).toString()});
    }
}

TIniStore::Section& TIniStore::sectionFor(const QString& name) {
    QString folded = foldedName(name);
    const auto found = FSectionIndex.constFind(folded);
    if (found != FSectionIndex.cend())
        return FSections[*found];
    FSectionIndex.insert(std::move(folded), FSections.size());
    FSections.append(Section{name, {}, {}});
    return FSections.last();
}

const TIniStore::Entry* TIniStore::find(const QString& section, const QString& key) const {
    const auto s = FSectionIndex.constFind(foldedName(section));
    if (s == FSectionIndex.cend())
        return nullptr;
    const Section& found = FSections[*s];
    const auto e = found.FIndex.constFind(foldedName(key));
    return e == found.FIndex.cend() ? nullptr : &found.FEntries[*e];
}

QString TIniStore::ReadString(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    const Entry* e = find(section, key);
    return e ? e->FValue : defaultValue;
}

bool TIniStore::WriteString(const QString& section, const QString& key, const QString& value) {
    Section& target = sectionFor(section);
    QString folded = foldedName(key);
    const auto found = target.FIndex.constFind(folded);
    if (found == target.FIndex.cend()) {
        target.FIndex.insert(std::move(folded), target.FEntries.size());
        target.FEntries.append(Entry{key, value});
    } else {
        QString& stored = target.FEntries[*found].FValue;
        // Restoring the controls at start writes back every value just read: the file already
        // says so, and rewriting it would cost the whole file each time.
        if (stored == value && !FUnsaved)
            return true;
        stored = value;
    }
    return UpdateFile();
}

QByteArray TIniStore::serialized() const {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const Section& s : FSections) {
        if (&s != &FSections.first())
            bytes += "\r\n";
        bytes += '[' + s.FName.toUtf8() + "]\r\n";
        for (const Entry& e : s.FEntries) {
            bytes += e.FKey.toUtf8();
            bytes += '=';
            bytes += e.FValue.toUtf8();
            bytes += "\r\n";
        }
    }
    return bytes;
}

bool TIniStore::UpdateFile() {
    const std::optional<QString> failure = replaceFile(FFileName, serialized());
    FUnsaved = failure.has_value();
    if (failure && OnWriteError)
        OnWriteError(*failure);
    return !failure;
}
