/*
 * Backs the language window's decisions without showing a window. A fixed table turns a listed
 * language into a flag picture name. The language file is scanned line by line for its
 * translators' entry, which TranslatorLines then splits for display. A small shell script is built
 * and written so the program can be started again. The functions share no state; the table is
 * built once on first use and only read afterwards.
 */
#include "core/services/language/LanguageChoice.h"

#include "core/platform/TextLines.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Built on the first call and kept. The keys are the languages as listed and are matched exactly,
// so "german" finds nothing.
const QHash<QString, QString>& flagNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("English"), QStringLiteral("english")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Albanian"), QStringLiteral("al")},
        {QStringLiteral("Arabic"), QStringLiteral("sa")},
        {QStringLiteral("Bulgarian"), QStringLiteral("bg")},
        {QStringLiteral("ChineseSimplified"), QStringLiteral("cn")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("tw")},
        {QStringLiteral("Czech"), QStringLiteral("cz")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Finnish"), QStringLiteral("fi")},
        {QStringLiteral("Greek"), QStringLiteral("gr")},
        {QStringLiteral("Hebrew"), QStringLiteral("il")},
        {QStringLiteral("Hungarian"), QStringLiteral("hu")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Catalan"), QStringLiteral("ca")},
        {QStringLiteral("Japanese"), QStringLiteral("jp")},
        {QStringLiteral("Korean"), QStringLiteral("kr")},
        {QStringLiteral("Persian"), QStringLiteral("ir")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("br")},
        {QStringLiteral("PortuguesePortugal"), QStringLiteral("pt")},
        {QStringLiteral("Romanian"), QStringLiteral("ro")},
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("Slovenian"), QStringLiteral("si")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Swedish"), QStringLiteral("se")},
        {QStringLiteral("Ukrainian"), QStringLiteral("ua")},
        {QStringLiteral("Vietnamese"), QStringLiteral("vi")},
        {QStringLiteral("Slovak"), QStringLiteral("sk")},
        {QStringLiteral("Abkhazian"), QStringLiteral("ab")},
        {QStringLiteral("Norwegian"), QStringLiteral("no")},
        {QStringLiteral("Hindi"), QStringLiteral("in")},
        {QStringLiteral("Indonesian"), QStringLiteral("id")},
    };
    return names;
}


// Lines split at CR LF, LF or CR.
QStringList textLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // A CR directly followed by LF counts as one break: the index skips the LF, so no empty line
    // appears between them. Text after the last break is kept, but a break at the very end adds no
    // empty line: "a" CR LF "b" LF gives "a" and "b", while "a" LF LF "b" gives "a", "" and "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

// QHash::value returns the default for a name missing from the table, so an unknown or misspelt
// language gets "xx" rather than an empty name.
QString FlagImageName(const QString& language) {
    return flagNames().value(language, QStringLiteral("xx"));
}

QString TranslatorsText(const QString& languagesFolder, const QString& language) {
    // English has no language file, so its entry is a fixed text and no file is opened.
    if (language == QStringLiteral("English"))
        return QStringLiteral("Kestrane");
    QFile file(languagesFolder + QLatin1Char('/') + language + QStringLiteral(".lang.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file is decoded as UTF-8 whatever its bytes are.
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(file.readAll());
    const QString key = QStringLiteral("{INFO:Translated By}");
    // The first line starting with the key wins. Everything after the first "}", which is the
    // key's own, is returned untouched, so leading blanks remain for TranslatorLines to trim.
    for (const QString& line : textLines(text))
        if (line.startsWith(key))
            return line.mid(line.indexOf(u'}') + 1);
    return QStringLiteral("INFO:Translated By");
}

QStringList TranslatorLines(const QString& text) {
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // QString::split keeps empty pieces, so "A,,B" gives three lines, the middle one empty.
    for (const QString& piece : text.split(QLatin1Char(',')))
        lines.append(TrimmedOfControls(piece));
    return lines;
}

QString ShellQuote(const QString& path) {
    QString quoted = path;
    // Example: /opt/O'Neil becomes '/opt/O'\''Neil'. The quote closes, an escaped quote follows,
    // and a new quoted part opens.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList RestartScriptLines(const QString& executablePath) {
    return {QStringLiteral("#!/bin/sh"),
            QStringLiteral("# This file was created automatically to restart the program."),
            QStringLiteral("# It is safe to delete this file."), QStringLiteral("sleep 1"),
            ShellQuote(executablePath)};
}

QString WriteRestartScript(const QString& dataFolder, const QString& executablePath) {
    // No separator is added here, so dataFolder must already end with one.
    const QString path = dataFolder + QStringLiteral("start.sh");
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes;
    // Each line is encoded on its own and ended with a bare LF, as a POSIX shell reads it.
    for (const QString& line : RestartScriptLines(executablePath))
        bytes += encoder(line) + '\n';
    // Written beside and renamed into place, so an earlier script (or a link in its place) is
    // replaced, never written through.
    QSaveFile file(path);
    // A failed open, a short write or a failed commit all throw. Without a commit, the QSaveFile
    // drops its temporary file when it goes out of scope, so an earlier script stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ERestartScriptError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    return path;
}
