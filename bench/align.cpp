// Aligning a text to the recognized words at growing sizes, up to 10,000 words against 10,000:
// the time and the peak memory the alignment adds, side by side with what a full score table of
// the same size would hold. The recognized words are the text with about one word in ten
// misheard, dropped or added, and a chorus repeated, as a song's recognition is.
// Usage: bench_align [most words]   (sizes go 1,000, 2,500, 5,000, then up to most words, 10,000
// unless given). Linux: the peak is read from /proc/self/status after resetting it.

#include "core/app/align/WordAlignment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Resident and peak resident memory in KiB, from /proc/self/status.
qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets the peak to the memory resident now, so that the next peak is the work's own.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QString wordOf(QRandomGenerator& random) {
    static const char* const syllables[] = {"la",  "ven", "tor", "mi",  "ca", "dre", "so", "lin",
                                            "qua", "bel", "ro",  "sta", "nu", "fe",  "ga", "pho"};
    QString word;
    const int count = 1 + int(random.bounded(3));
    for (int i = 0; i < count; ++i)
        word += QLatin1String(syllables[random.bounded(16)]);
    return word;
}

struct TCase {
    QStringList Lines;
    QList<TTimedWord> Heard;
};

TCase caseOf(int words) {
    QRandomGenerator random(20261213);
    QStringList text;
    QStringList chorus;
    for (int i = 0; i < 24; ++i)
        chorus.append(wordOf(random));
    while (text.size() < words) {
        // Verses of 60 words, a chorus after each.
        for (int i = 0; i < 60 && text.size() < words; ++i)
            text.append(wordOf(random));
        for (int i = 0; i < chorus.size() && text.size() < words; ++i)
            text.append(chorus[i]);
    }
    TCase c;
    for (qsizetype i = 0; i < text.size(); i += 8)
        c.Lines.append(text.mid(i, 8).join(QLatin1Char(' ')));
    qint64 ms = 0;
    for (const QString& word : text) {
        const quint32 roll = random.bounded(30);
        if (roll == 0)
            continue;                                      // not heard
        QString heard = roll == 1 ? wordOf(random) : word; // misheard
        c.Heard.append({heard, ms, ms + 250, false, false, 0.9f});
        ms += 300;
        if (roll == 2) { // an invented word
            c.Heard.append({wordOf(random), ms, ms + 200, false, false, 0.4f});
            ms += 300;
        }
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    const int most = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::vector<int> sizes{1000, 2500, 5000};
    if (most > 5000)
        sizes.push_back(most);
    std::printf("%8s %8s %10s %12s %14s %8s\n", "words", "heard", "ms", "peak MiB",
                "full table MiB", "heard %");
    for (const int size : sizes) {
        const TCase c = caseOf(size);
        const qint64 durationMs = c.Heard.isEmpty() ? 0 : c.Heard.last().EndMs + 1000;
        const bool peakKnown = resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        const TAlignmentOutcome outcome = AlignTextToWords(c.Lines, c.Heard, durationMs, 30);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const qint64 peak = statusKiB("VmHWM:");
        const double full = double(size) * double(c.Heard.size()) * 4.0 / (1024.0 * 1024.0);
        std::printf("%8d %8lld %10.1f %12s %14.1f %8s%s\n", size, qint64(c.Heard.size()), ms,
                    peakKnown ? qPrintable(QString::number(double(peak - before) / 1024.0, 'f', 1))
                              : "?",
                    full, qPrintable(HeardPercentText(outcome.HeardShare())),
                    outcome.Ok ? "" : "  (not aligned)");
    }
    return 0;
}
