// Writing a long transcript in every output format: 10 000 words in 1 000 segments with word
// times, written and encoded as a job writes them, with the options that lay each format out from
// the words (word-timed lyrics and two-line subtitles on) and without them. Prints the time per
// format (the best of the rounds) side by side and their sum.
//
//   bench_output_formats [rounds]
#include "core/app/output/OutputFormats.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <limits>

namespace {

TTranscript longTranscript(int words) {
    static const char* const vocabulary[] = {"the", "quick", "brown", "fox,", "jumps", "over",
                                             "a", "lazy", "dog.", "Grüße", "日本語", "<&>"};
    QList<TTimedWord> list;
    qint64 at = 0;
    for (int i = 0; i < words; ++i) {
        TTimedWord word;
        word.Text = QString::fromUtf8(vocabulary[i % 12]);
        word.StartMs = at;
        word.EndMs = at + 280;
        word.Probability = 0.5 + (i % 50) / 100.0;
        word.SegmentEnd = i % 10 == 9;
        at += i % 10 == 9 ? 900 : 330;
        list.append(word);
    }
    TTranscript transcript;
    transcript.Source = QStringLiteral("long.mp3");
    transcript.Language = QStringLiteral("en");
    transcript.Model = QStringLiteral("ggml-base.bin");
    transcript.DurationMs = at;
    transcript.Segments = TTranscript::SegmentsOfWords(list);
    return transcript;
}

double bestMs(const TOutputFormat& format, const TTranscript& t, const TWriteOptions& o, int rounds,
              qsizetype* bytes) {
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray out = format.Encode(format.Write(t, o), TOutputEncoding::Utf8Bom);
        best = std::min(best, clock.nsecsElapsed() / 1e6);
        *bytes = out.size();
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const TTranscript transcript = longTranscript(10000);
    std::printf("10000 words, 1000 segments; best of %d rounds, ms (output size)\n", rounds);
    std::printf("%-6s %22s %22s\n", "format", "from segments", "from words");
    double sums[2] = {0, 0};
    for (const TOutputFormat& format : OutputFormats()) {
        qsizetype plainBytes = 0;
        qsizetype wordBytes = 0;
        const double plain = bestMs(format, transcript, {40, false, false}, rounds, &plainBytes);
        const double words = bestMs(format, transcript, {40, true, true}, rounds, &wordBytes);
        sums[0] += plain;
        sums[1] += words;
        std::printf("%-6s %10.2f (%7lld kB) %10.2f (%7lld kB)\n", qPrintable(format.Key), plain,
                    static_cast<long long>(plainBytes / 1024), words,
                    static_cast<long long>(wordBytes / 1024));
    }
    std::printf("%-6s %10.2f %21.2f\n", "all", sums[0], sums[1]);
    return 0;
}
