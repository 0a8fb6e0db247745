#include "core/process/CommandLine.h"

QString QuoteArgument(const QString& argument) {
    QString out;
    out.reserve(argument.size() + 2);
    out += QLatin1Char('"');
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // 2n+1 backslashes before a quote give n backslashes and a literal quote.
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            out += QLatin1Char('"');
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote must be doubled, or they would escape it.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

namespace dosprocess {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// One argument by the rules of a Windows command line, read from AStart (not a blank) up to the
// first blank outside quotes; returns where reading stopped.
qsizetype readArgument(QStringView s, qsizetype AStart, QString& AOut) {
    int quotes = 0; // 0: outside quotes, 1: inside
    int backslashes = 0;
    qsizetype i = AStart;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isBlank(c) && quotes == 0)
            break;
        if (c == u'\\') {
            AOut += c;
            ++backslashes;
            ++i;
        } else if (c == u'"') {
            if (backslashes % 2 == 0) {
                AOut.chop(backslashes / 2);
                ++quotes;
            } else {
                AOut.chop(backslashes / 2 + 1);
                AOut += u'"';
            }
            backslashes = 0;
            ++i;
            // Runs of quotes: every third one is a literal quote.
            while (i < s.size() && s[i] == u'"') {
                if (++quotes == 3) {
                    AOut += u'"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2)
                quotes = 0;
        } else {
            AOut += c;
            backslashes = 0;
            ++i;
        }
    }
    return i;
}

// The argument rules of a Windows command line, applied to the text after the program.
QStringList splitArguments(QStringView s) {
    QStringList result;
    qsizetype i = 0;
    for (;;) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i == s.size())
            return result;
        QString argument;
        i = readArgument(s, i, argument);
        result.append(argument);
    }
}

} // namespace

TSplitCommandLine SplitCommandLine(const QString& ACommandLine,
                                   const std::function<bool(const QString&)>& AExists) {
    TSplitCommandLine result;
    const QStringView line(ACommandLine);
    qsizetype i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    qsizetype rest = i;
    if (i < line.size() && line[i] == u'"') {
        // Read by the rules of the arguments, which QuoteArgument writes: a quote or a trailing
        // backslash in the program's path comes back as it was.
        rest = readArgument(line, i, result.program);
    } else {
        qsizetype end = i;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        result.program = line.mid(i, end - i).toString();
        rest = end;
        // Lengthen the program over blanks, shortest first, to the first text naming a file.
        for (qsizetype next = end; !AExists(result.program) && next < line.size();) {
            while (next < line.size() && isBlank(line[next]))
                ++next;
            while (next < line.size() && !isBlank(line[next]))
                ++next;
            const QString candidate = line.mid(i, next - i).toString();
            if (AExists(candidate)) {
                result.program = candidate;
                rest = next;
            }
        }
    }
    result.arguments = splitArguments(line.mid(rest));
    return result;
}

} // namespace dosprocess
