// The voice-activity model the build converts from the Silero VAD ONNX weights
// (ggml-silero-vad.bin) works in the real whisper-cli: on audio made of spoken stretches
// (espeak-ng) and silence, the speech segments the recognizer reports with `--vad -vm` match the
// spoken stretches within 0.3 s at both ends, and none lies in the silences. A model whose weights
// were mapped wrongly (gates out of order, kernels transposed) finds other segments or none.

#include "DetectorFiles.h"
#include "GeneratedAudio.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using testenv::readFile;
using testenv::writeFile;

constexpr int kSampleRate = 16000;
constexpr double kTolerance = 0.3;
constexpr int kRunTimeoutMs = 180000;
// Quieter than this (about -44 dBFS) counts as the quiet espeak-ng puts around its speech.
constexpr int kQuietLevel = 200;

struct Span {
    double start = 0;
    double end = 0;
};

// The samples of a 16-bit mono PCM WAV file; empty when it is not one.
QVector<qint16> readPcm(const QByteArray& wav) {
    auto u32 = [&wav](qsizetype at) {
        quint32 v = 0;
        std::memcpy(&v, wav.constData() + at, 4);
        return qFromLittleEndian(v);
    };
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = u32(at + 4);
        if (id == "data") {
            const qsizetype bytes = std::min(size, wav.size() - at - 8) & ~qsizetype(1);
            QVector<qint16> samples(bytes / 2);
            std::memcpy(samples.data(), wav.constData() + at + 8, bytes);
            for (auto& s : samples)
                s = qFromLittleEndian(s);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// The speech without the quiet espeak-ng leaves before and after it.
QVector<qint16> trimQuiet(const QVector<qint16>& samples) {
    auto loud = [](qint16 s) { return std::abs(int(s)) > kQuietLevel; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? QVector<qint16>(first, last) : QVector<qint16>();
}

// Silence, or a faint deterministic hiss at the given peak level.
QVector<qint16> quiet(double seconds, int level) {
    QVector<qint16> samples(qsizetype(seconds * kSampleRate), 0);
    quint32 state = 12345;
    if (level > 0)
        for (auto& s : samples) {
            state = state * 1664525u + 1013904223u;
            s = qint16(int(state >> 16) % (2 * level + 1) - level);
        }
    return samples;
}

QString run(const QString& program, const QStringList& arguments, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool finished = p.waitForFinished(kRunTimeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// The recognizer prints each segment the detector keeps, on the file's timeline, in seconds:
// "whisper_vad_segments_from_probs: VAD segment 0: start = 3.04, end = 6.46 (duration: 3.42)".
QVector<Span> vadSegments(const QString& console) {
    static const QRegularExpression line(
        QStringLiteral(R"(VAD segment (\d+): start = ([0-9.]+), end = ([0-9.]+))"));
    QVector<Span> segments;
    for (auto it = line.globalMatch(console); it.hasNext();) {
        const auto m = it.next();
        segments.append({m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return segments;
}

QString describe(const QVector<Span>& spans) {
    QStringList parts;
    for (const Span& s : spans)
        parts << QStringLiteral("%1-%2").arg(s.start, 0, 'f', 2).arg(s.end, 0, 'f', 2);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

class TestVadModel : public QObject {
    Q_OBJECT
    QTemporaryDir FRoot;
    QString FTool;
    QString FModel;
    QString FVadModel;
    QVector<QVector<qint16>> FPhrases; // spoken, 16 kHz, quiet cut off

    // espeak-ng's output brought to 16 kHz mono 16-bit by sox or, without it, ffmpeg.
    QString resample(const QString& in, const QString& out) const {
        QStringList arguments;
        QString program = QStandardPaths::findExecutable(QStringLiteral("sox"));
        if (!program.isEmpty()) {
            arguments << in << QStringLiteral("-r") << QString::number(kSampleRate)
                      << QStringLiteral("-c") << QStringLiteral("1") << QStringLiteral("-b")
                      << QStringLiteral("16") << out;
        } else {
            program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
            if (program.isEmpty())
                return QStringLiteral("neither sox nor ffmpeg is installed (tools/deps.sh)");
            arguments << QStringLiteral("-v") << QStringLiteral("error") << QStringLiteral("-y")
                      << QStringLiteral("-i") << in << QStringLiteral("-ar")
                      << QString::number(kSampleRate) << QStringLiteral("-ac")
                      << QStringLiteral("1") << QStringLiteral("-c:a")
                      << QStringLiteral("pcm_s16le") << out;
        }
        int rc = -1;
        const QString console = run(program, arguments, &rc);
        return rc == 0 ? QString() : program + QStringLiteral(" failed: ") + console;
    }

private Q_SLOTS:
    void initTestCase() {
        TDetectorFiles files;
        if (const QString missing = FindDetectorFiles(files); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        FTool = files.Tool;
        FVadModel = files.VadModel;
        FModel = files.Model;
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        if (espeak.isEmpty())
            QSKIP("espeak-ng is not installed (tools/deps.sh)");
        QVERIFY(FRoot.isValid());

        // One sentence each, without commas: a pause inside would rightly split a segment.
        const QStringList texts = {
            QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank."),
            QStringLiteral("Seven silver spoons were laid on the wooden table for dinner."),
        };
        for (int i = 0; i < texts.size(); ++i) {
            const QString raw = FRoot.filePath(QStringLiteral("raw%1.wav").arg(i));
            const QString pcm = FRoot.filePath(QStringLiteral("phrase%1.wav").arg(i));
            int rc = -1;
            const QString console = run(espeak, {QStringLiteral("-w"), raw, texts.at(i)}, &rc);
            QVERIFY2(rc == 0, qPrintable(console));
            const QString failure = resample(raw, pcm);
            if (failure.startsWith(QLatin1String("neither")))
                QSKIP(qPrintable(failure));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            const QVector<qint16> phrase = trimQuiet(readPcm(readFile(pcm)));
            // Long enough to pass the detector's 250 ms minimum many times over.
            QVERIFY2(phrase.size() > kSampleRate, qPrintable(pcm));
            FPhrases.append(phrase);
        }
    }

    void segmentsMatchTheSpokenStretches_data() {
        QTest::addColumn<QVector<double>>("silences"); // before, between and after the phrases
        QTest::addColumn<int>("hiss");                 // peak level of the "silence"
        QTest::newRow("silence, speech, silence, speech, silence") << QVector<double>{3, 4, 3} << 0;
        QTest::newRow("the same over a faint hiss") << QVector<double>{3, 4, 3} << 30;
        QTest::newRow("speech at once, short pause") << QVector<double>{0, 1.5, 2} << 0;
        QTest::newRow("long silence first") << QVector<double>{12, 2, 1} << 0;
        QTest::newRow("silence only") << QVector<double>{10} << 30;
    }

    void segmentsMatchTheSpokenStretches() {
        QFETCH(QVector<double>, silences);
        QFETCH(int, hiss);

        QVector<qint16> audio;
        QVector<Span> spoken;
        for (qsizetype i = 0; i < silences.size(); ++i) {
            audio += quiet(silences.at(i), hiss);
            if (i + 1 == silences.size())
                break;
            const QVector<qint16>& phrase = FPhrases.at(i % FPhrases.size());
            const double start = double(audio.size()) / kSampleRate;
            audio += phrase;
            spoken.append({start, double(audio.size()) / kSampleRate});
        }
        const QString wav = FRoot.filePath(QStringLiteral("input.wav"));
        QVERIFY(writeFile(wav, WavOfPcm(PcmOf(audio), kSampleRate)));

        int rc = -1;
        const QString console = run(FTool,
                                    {QStringLiteral("-m"), FModel, QStringLiteral("-f"), wav,
                                     QStringLiteral("--vad"), QStringLiteral("-vm"), FVadModel},
                                    &rc);
        QVERIFY2(rc == 0, qPrintable(console));
        // The detector ran: its loader took tensors (the speech model is the one without any)
        // and the probabilities were turned into segments (the line is there when none is found).
        QVERIFY2(!console.contains(QLatin1String("whisper_vad_init_with_params: WARN no tensors")),
                 qPrintable(console));
        QVERIFY2(console.contains(QLatin1String("Final speech segments after filtering")),
                 qPrintable(console));

        const QVector<Span> found = vadSegments(console);
        const QString report =
            QStringLiteral("spoken %1, found %2").arg(describe(spoken), describe(found));
        qInfo().noquote() << report;
        QVERIFY2(found.size() == spoken.size(), qPrintable(report));
        for (qsizetype i = 0; i < found.size(); ++i) {
            QVERIFY2(std::abs(found.at(i).start - spoken.at(i).start) <= kTolerance,
                     qPrintable(report));
            QVERIFY2(std::abs(found.at(i).end - spoken.at(i).end) <= kTolerance,
                     qPrintable(report));
        }
    }
};

VELTRINO_TEST_CORE_MAIN(TestVadModel)
#include "test_vad_model.moc"
