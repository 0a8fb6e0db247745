/*
 * Holds the loaded language as one immutable state object behind a shared pointer.
 * LoadLanguageFileFrom builds a complete state (folder, file list, chosen name and path, file
 * lines) and publishes it; translate and the getters take a snapshot and read it without further
 * locking. With no name given, the file is chosen through LanguageCodes.csv, which maps the user's
 * interface identifier, written in decimal, to a file name. That name is then matched against the
 * folder listing without regard to ASCII case. Before the first load, every getter gives an empty
 * result and translate returns its input.
 */
#include "core/services/translation/Translation.h"

#include "core/platform/Paths.h"
#include "core/platform/TextLines.h"
#include "core/services/translation/Lcid.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <memory>
#include <mutex>

namespace {

// All fields empty is the English state. A load fills them in order: folder first, lines last.
struct LanguageState {
    QString folder;
    QStringList list;
    QString name;
    QString path;
    QStringList lines;
};

// Readers copy the pointer under the lock and then read the state without it; a load publishes a
// whole new state, so a reader never sees one half built.
std::mutex stateMutex;
// Null until the first load publishes.
std::shared_ptr<const LanguageState> currentState;

std::shared_ptr<const LanguageState> snapshot() {
    const std::lock_guard lock(stateMutex);
    return currentState;
}

void publish(std::shared_ptr<const LanguageState> state) {
    const std::lock_guard lock(stateMutex);
    currentState = std::move(state);
}

const QLatin1String LanguageFileSuffix(".lang.txt");


// The mapping file's encoding: the one its byte-order mark names, else the locale's.
QStringConverter::Encoding mappingEncoding(const QByteArray& bytes) {
    // The marks are checked in this order on the first bytes; without a mark, the system encoding
    // decodes the file.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringConverter::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return QStringConverter::System;
}

// Any failure to open or read yields no lines, so a broken mapping file leaves the language
// unchosen instead of raising.
QStringList readMappingLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    // The decoder drops the byte-order mark itself.
    QStringDecoder decoder(mappingEncoding(bytes));
    return SplitTextLines(decoder.decode(bytes));
}

// The file name LanguageCodes.csv gives for the identifier; empty when it names none.
QString mappedFileName(const QString& mappingPath, const QString& identifier) {
    // The first line whose part before the first comma, once trimmed, equals the identifier wins;
    // lines without a comma are skipped. Example: "1031, German.lang.txt" for identifier "1031"
    // gives "German.lang.txt".
    for (const QString& line : readMappingLines(mappingPath)) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        if (TrimmedOfControls(line.left(comma)) == identifier)
            return TrimmedOfControls(line.mid(comma + 1));
    }
    return {};
}

// ASCII letters folded to lower case, every other character compared as it is.
bool equalsAsciiFolded(const QString& a, const QString& b) {
    // Different lengths can never match, since only ASCII letters are folded and folding keeps the
    // length.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        // Adding 32 moves an ASCII capital to its small letter, so "GERMAN.lang.txt" equals
        // "german.LANG.TXT".
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

QStringList listLanguageFiles(const QString& folder) {
    // Hidden and system files are listed too. The mask has no dot, so a file named "xlang.txt"
    // also counts.
    QStringList names;
    // The mask matches without regard to case, as the file mask of the original platform does.
    QDirIterator it(folder, {QStringLiteral("*lang.txt")},
                    QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

QStringList readLanguageLines(const QString& path) {
    QFile file(path);
    // Open and read failures raise with the native form of the path, unlike the mapping file's
    // silent empty result.
    if (!file.open(QIODevice::ReadOnly))
        throw ELanguageFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ELanguageFileError(QStringLiteral("Cannot read file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Unlike the mapping file, a language file is always read as UTF-8; only a UTF-8 mark is
    // removed.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return SplitTextLines(QString::fromUtf8(bytes));
}

} // namespace

QString translate(const QString& text) {
    const std::shared_ptr<const LanguageState> state = snapshot();
    // An empty path means English, and the lines are not looked at.
    if (!state || state->path.isEmpty())
        return text;
    // The key ends in "}", so "{Open}" cannot match the line for "{Open file}". Example: the line
    // "{Open}Abrir" gives "Abrir" for "Open"; the first matching line wins.
    const QString key = QLatin1Char('{') + text + QLatin1Char('}');
    for (const QString& line : state->lines) {
        if (!line.startsWith(key))
            continue;
        // The translation starts right after the key's own "}", so a key holding "}" still works.
        const QString translation = line.mid(key.size());
        return translation.isEmpty() ? text : translation;
    }
    return text;
}

void LoadLanguageFile(const QString& name) {
    LoadLanguageFileFrom(platform::programFolder() + QStringLiteral("Languages"), name);
}

void LoadLanguageFileFrom(const QString& languagesFolder, const QString& name) {
    // A fresh state is built on every load, so anything from an earlier load is dropped, even on
    // the early returns below.
    auto state = std::make_shared<LanguageState>();
    state->folder = languagesFolder;
    // A missing folder still publishes the folder name, as LanguagesFolder needs, with no file
    // list and English.
    if (!QFileInfo(languagesFolder).isDir()) {
        publish(std::move(state));
        return;
    }
    state->list = listLanguageFiles(languagesFolder);

    const QString separator = QStringLiteral("/");
    QString chosen = name;
    const QString mappingPath = languagesFolder + separator + QStringLiteral("LanguageCodes.csv");
    // A blank name uses the mapping only when LanguageCodes.csv exists. The mapped name must equal
    // an entry of the listing, so a mapping to a file that is not there leaves chosen empty.
    if (TrimmedOfControls(chosen).isEmpty() && QFileInfo(mappingPath).isFile()) {
        const QString wanted =
            mappedFileName(mappingPath, QString::number(GetUserDefaultUILanguage()));
        chosen.clear();
        for (const QString& entry : std::as_const(state->list)) {
            if (equalsAsciiFolded(entry, wanted)) {
                chosen = entry;
                break;
            }
        }
    }

    const QString path = languagesFolder + separator + chosen;
    if (chosen.isEmpty() || !QFileInfo(path).isFile()) {
        publish(std::move(state));
        return;
    }
    // The suffix search is case-sensitive. A file chosen as "German.LANG.txt" through the folded
    // match gets an empty name, while its path is still set.
    const qsizetype cut = chosen.indexOf(LanguageFileSuffix);
    state->name = cut < 0 ? QString() : chosen.left(cut);
    state->path = path;
    try {
        state->lines = readLanguageLines(path);
    } catch (const ELanguageFileError&) {
        publish(std::move(state));
        throw;
    }
    publish(std::move(state));
}

QString LanguagesFolder() {
    const auto state = snapshot();
    return state ? state->folder : QString();
}

QStringList LanguageList() {
    const auto state = snapshot();
    return state ? state->list : QStringList();
}

QString CurrentLanguageName() {
    const auto state = snapshot();
    return state ? state->name : QString();
}

QString CurrentLanguagePath() {
    const auto state = snapshot();
    return state ? state->path : QString();
}

bool LanguageIsRightToLeft(const QString& languageName) {
    // The languages of the Arabic and Hebrew scripts a language file may be named after.
    static const QStringList rightToLeft = {
        QStringLiteral("Arabic"), QStringLiteral("Hebrew"), QStringLiteral("Persian"),
        QStringLiteral("Farsi"),  QStringLiteral("Urdu"),   QStringLiteral("Pashto"),
        QStringLiteral("Sindhi"), QStringLiteral("Uyghur"), QStringLiteral("Yiddish"),
        QStringLiteral("Dari"),   QStringLiteral("Dhivehi")};
    // A case-insensitive prefix test, so "ArabicSaudi" and "persian" both count.
    for (const QString& name : rightToLeft)
        if (languageName.startsWith(name, Qt::CaseInsensitive))
            return true;
    return false;
}

QString LocaleName2For(const QLocale& locale) {
    const QString xx = QStringLiteral("xx");
    // Each unknown part gives "xx", checked both as enum values and as empty codes. Example:
    // German in Germany gives "de-DE".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage ||
        locale.territory() == QLocale::AnyTerritory)
        return xx;
    const QString language = QLocale::languageToCode(locale.language());
    const QString country = QLocale::territoryToCode(locale.territory());
    if (language.isEmpty() || country.isEmpty())
        return xx;
    return language + QLatin1Char('-') + country;
}

QString LocaleName2() {
    return LocaleName2For(QLocale::system());
}
