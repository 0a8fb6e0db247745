#include "core/process/CommandLine.h"

#include <utility>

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

// The argument rules of a Windows command line, applied to the text after the program.
QStringList splitArguments(QStringView s) {
    QStringList result;
    QString current;
    bool started = false;
    int quotes = 0; // 0: outside quotes, 1: inside
    int backslashes = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isBlank(c) && quotes == 0) {
            if (started)
                result.append(std::exchange(current, QString()));
            started = false;
            backslashes = 0;
            ++i;
            continue;
        }
        started = true;
        if (c == u'\\') {
            current += c;
            ++backslashes;
            ++i;
        } else if (c == u'"') {
            if (backslashes % 2 == 0) {
                current.chop(backslashes / 2);
                ++quotes;
            } else {
                current.chop(backslashes / 2 + 1);
                current += u'"';
            }
            backslashes = 0;
            ++i;
            // Runs of quotes: every third one is a literal quote.
            while (i < s.size() && s[i] == u'"') {
                if (++quotes == 3) {
                    current += u'"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2)
                quotes = 0;
        } else {
            current += c;
            backslashes = 0;
            ++i;
        }
    }
    if (started)
        result.append(current);
    return result;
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
        // A quoted program ends at the next quote, whatever precedes it.
        const qsizetype close = line.indexOf(u'"', i + 1);
        const qsizetype end = close < 0 ? line.size() : close;
        result.program = line.mid(i + 1, end - i - 1).toString();
        rest = close < 0 ? line.size() : close + 1;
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
