// The waveform's peaks: buckets of exact extremes at any rate and channel count, every WAV coding
// read alike, ffmpeg's decoding close to the direct reading, the pyramid agreeing with a plain
// scan, the cache, and the loader on its thread (cached the second time, stopped when dropped).

#include "GeneratedAudio.h"
#include "TestEnvironment.h"
#include "core/app/media/MediaDecoding.h"
#include "core/app/review/WaveformPeaks.h"

#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstring>

namespace {

// A WAV file of the samples in another coding: bits 8, 16, 24, 32 (integers) or -32 (floats).
QByteArray wavOf(const QList<qint16>& samples, int channels, quint32 rate, int bits) {
    // Bytes per sample: 24 gives 3 and -32 gives 4, so the byte rate and block align below come
    // out right for floats too.
    const int width = std::abs(bits) / 8;
    QByteArray data;
    for (const qint16 s : samples) {
        if (bits == 8) {
            // 8-bit WAV samples are unsigned and keep only the high byte, shifted by 128. For
            // example -32768 becomes 0 and 32767 becomes 255. The low byte is lost, which is why
            // 8-bit reads get a tolerance of 256 below.
            data.append(char(quint8((s >> 8) + 128)));
        } else if (bits == -32) {
            // Floats are scaled by 32767, so reading them back to 16 bits may round by one.
            const float f = float(s) / 32767.0f;
            char raw[4];
            std::memcpy(raw, &f, 4);
            data.append(raw, 4);
        } else {
            // For 24 and 32 bits, zero bytes go first as the low bytes of the little-endian value.
            // The sample's two bytes then end up as the top two, so the value read back is exactly
            // the sample.
            for (int b = 0; b < width - 2; ++b)
                data.append(char(0));
            data.append(char(s & 0xFF)).append(char((s >> 8) & 0xFF));
        }
    }
    QByteArray out;
    QDataStream le(&out, QIODevice::WriteOnly);
    le.setByteOrder(QDataStream::LittleEndian);
    le.writeRawData("RIFF", 4);
    // The RIFF size counts "WAVE" (4), the fmt chunk (8 + 16) and the data header (8), which make
    // 36. The extra 8 is the empty LIST chunk's header.
    le << quint32(36 + 8 + data.size());
    le.writeRawData("WAVEfmt ", 8);
    // The format code is 3 for IEEE floats and 1 for integer PCM. The byte rate is rate × channels
    // × width and the block align is channels × width.
    le << quint32(16) << quint16(bits < 0 ? 3 : 1) << quint16(channels) << rate
       << quint32(rate * channels * width) << quint16(channels * width) << quint16(width * 8);
    // A chunk the reader must step over.
    le.writeRawData("LIST", 4);
    // A zero-length LIST chunk, so the reader has to skip exactly its 8-byte header to reach
    // "data".
    le << quint32(0);
    le.writeRawData("data", 4);
    le << quint32(data.size());
    le.writeRawData(data.constData(), int(data.size()));
    return out;
}

// Seeded, so every run gets the same samples. bounded(-20000, 20000) stays in [-20000, 20000),
// well inside the 16-bit range.
QList<qint16> noise(qsizetype count, quint32 seed) {
    QRandomGenerator random(seed);
    QList<qint16> samples;
    for (qsizetype i = 0; i < count; ++i)
        samples.append(qint16(random.bounded(-20000, 20000)));
    return samples;
}

// A stop query that never asks to stop, for calls that should run to the end.
const TStopQuery kNever = [] { return false; };

} // namespace

class TestWaveformPeaks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bucketsHoldTheExtremesOf10Ms() {
        // 1000 Hz: 10 frames a bucket; two channels, extremes of both.
        TPeakAccumulator acc(1000, 2);
        QList<qint16> frames;
        for (int i = 0; i < 25; ++i)
            frames << qint16(i) << qint16(-i * 2);
        // 14 values are 7 frames, so the first piece ends in the middle of bucket 0.
        acc.Add(frames.constData(), 14); // in pieces that cut buckets anywhere
        acc.Add(frames.constData() + 14, frames.size() - 14);
        const TWaveformPeaks peaks = acc.Finish();
        // Each frame is (i, -2i). Frames 0–9 give low -18 and high 9, frames 10–19 give -38 and
        // 19, and the partial bucket of frames 20–24 gives -48 and 24.
        QCOMPARE(peaks.Low, (QList<qint16>{-18, -38, -48}));
        QCOMPARE(peaks.High, (QList<qint16>{9, 19, 24}));
        // Three buckets of 10 ms each. The partial last bucket counts as a whole one.
        QCOMPARE(peaks.DurationMs(), qint64(30));
    }

    void aRateThatIsNoMultipleOf100() {
        // 22050 Hz: buckets of 220 and 221 frames; one second makes exactly 100.
        TPeakAccumulator acc(22050, 1);
        const QList<qint16> second(22050, 7);
        acc.Add(second.constData(), second.size());
        // With 220 frames in every bucket, 22050 frames would leave 50 over and make 101 buckets.
        // So the bucket sizes have to mix to come out at exactly 100.
        QCOMPARE(acc.Finish().Buckets(), qsizetype(100));
    }

    void everyWavCodingReadsAlike_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        // 5 codings × 2 channel counts make 10 rows.
        for (const int bits : {16, 24, 32, -32, 8})
            for (const int channels : {1, 2})
                QTest::addRow("%d bits, %d channels", bits, channels) << bits << channels;
    }
    void everyWavCodingReadsAlike() {
        QFETCH(int, bits);
        QFETCH(int, channels);
        // Two seconds of frames plus 3 more, so the last bucket is partial and the reader's
        // handling of the tail is checked as well.
        const QList<qint16> samples = noise(44100 * channels * 2 + 3 * channels, 7);
        // The reference: the same samples fed to the accumulator directly, which the file reader
        // must match bucket for bucket.
        TPeakAccumulator direct(44100, channels);
        direct.Add(samples.constData(), samples.size());
        const TWaveformPeaks expected = direct.Finish();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.wav"));
        testenv::writeFile(path, wavOf(samples, channels, 44100, bits));
        QString problem;
        // The empty {} is the progress callback, which goes unused here.
        const std::optional<TWaveformPeaks> read = ReadWavPeaks(path, kNever, {}, &problem);
        QVERIFY2(read, qPrintable(problem));
        QCOMPARE(read->Buckets(), expected.Buckets());
        // 8 bits keep the high byte only; floats round; 16, 24, 32 bits are exact.
        const int tolerance = bits == 8 ? 256 : bits == -32 ? 1 : 0;
        for (qsizetype i = 0; i < expected.Buckets(); ++i) {
            QVERIFY2(std::abs(read->Low[i] - expected.Low[i]) <= tolerance, qPrintable(QString::number(i)));
            QVERIFY2(std::abs(read->High[i] - expected.High[i]) <= tolerance, qPrintable(QString::number(i)));
        }
    }

    void ffmpegDecodesWhatTheWavReaderCannot() {
        const QString ffmpeg = FindFfmpeg();
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        const QString flac = dir.filePath(QStringLiteral("tone.flac"));
        // The WAV is encoded to FLAC, so the FLAC can only be read through ffmpeg, while the WAV
        // gives the reference.
        testenv::writeFile(wav, ToneWav(3.0));
        QProcess encode;
        encode.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                              QStringLiteral("-i"), wav, flac});
        // Waits at most a minute, and fails if the encode fails or hangs.
        QVERIFY(encode.waitForFinished(60000) && encode.exitCode() == 0);
        QString problem;
        const std::optional<TWaveformPeaks> direct = ComputePeaks(wav, ffmpeg, kNever, {}, &problem);
        QList<int> reported;
        const std::optional<TWaveformPeaks> decoded = ComputePeaks(
            flac, ffmpeg, kNever, [&](int percent) { reported.append(percent); }, &problem);
        QVERIFY2(direct && decoded, qPrintable(problem));
        QCOMPARE(decoded->Buckets(), direct->Buckets());
        // Decoded at 8 kHz the tone's peaks come out a little lower; never far off.
        for (qsizetype i = 5; i + 5 < direct->Buckets(); ++i)
            QVERIFY2(std::abs(decoded->High[i] - direct->High[i]) < 1200,
                     qPrintable(QStringLiteral("%1: %2 %3").arg(i).arg(decoded->High[i]).arg(direct->High[i])));
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), 100);
        // Progress never goes backwards and ends at exactly 100.
        QVERIFY(std::is_sorted(reported.cbegin(), reported.cend()));

        // Not audio at all: ffmpeg's reason.
        const QString text = dir.filePath(QStringLiteral("notes.mp4"));
        // Text named .mp4: the name sends it to ffmpeg, whose failure must come back as the
        // problem.
        testenv::writeFile(text, "just some words");
        QVERIFY(!ComputePeaks(text, ffmpeg, kNever, {}, &problem));
        QVERIFY2(problem.startsWith(QStringLiteral("ffmpeg could not decode the file")),
                 qPrintable(problem));
    }

    void withoutFfmpegOnlyWavFilesHavePeaks() {
        QTemporaryDir dir;
        const QString mp3 = dir.filePath(QStringLiteral("song.mp3"));
        testenv::writeFile(mp3, "ID3 whatever");
        QString problem;
        // An empty ffmpeg path means only the WAV reader is available, and the problem for the mp3
        // names ffmpeg.
        QVERIFY(!ComputePeaks(mp3, QString(), kNever, {}, &problem));
        QVERIFY(problem.contains(QStringLiteral("ffmpeg")));
        // A missing file is reported as missing, not as a decoding problem.
        QVERIFY(!ComputePeaks(dir.filePath(QStringLiteral("gone.wav")), QString(), kNever, {}, &problem));
        QCOMPARE(problem, QStringLiteral("the file is missing"));
    }

    void thePyramidAgreesWithAPlainScan() {
        TWaveformPeaks peaks;
        // 10007 buckets, a prime, so the coarse levels never divide the length evenly.
        const QList<qint16> values = noise(10007, 3);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // -|v| ≤ v for every value, so each bucket's low never exceeds its high.
            peaks.Low.append(qint16(-std::abs(values[i])));
            peaks.High.append(values[i]);
        }
        const TPeakPyramid pyramid(peaks);
        QRandomGenerator random(11);
        for (int round = 0; round < 2000; ++round) {
            const qint64 from = random.bounded(0, 10007);
            // Odd rounds ask for short spans of 1–5 buckets and even rounds for spans of up to
            // 4000. A span may run past 10007, so the scans clamp at the end.
            const qint64 to = from + 1 + random.bounded(0, round % 2 ? 5 : 4000);
            // The pyramid may reach a little past the ends (whole coarse buckets): the plain scan
            // of that widened stretch bounds it, the exact stretch is within it.
            const auto [low, high] = pyramid.Range(from, to);
            qint16 exactLow = SHRT_MAX, exactHigh = SHRT_MIN;
            for (qint64 i = from; i < std::min<qint64>(to, 10007); ++i) {
                exactLow = std::min(exactLow, peaks.Low[i]);
                exactHigh = std::max(exactHigh, peaks.High[i]);
            }
            // The pyramid must cover at least the exact extremes of the stretch.
            QVERIFY(low <= exactLow && high >= exactHigh);
            const qint64 span = std::max<qint64>(1, to - from);
            qint16 wideLow = SHRT_MAX, wideHigh = SHRT_MIN;
            // The widened stretch goes one span further on each side, clamped to [0, 10007).
            for (qint64 i = std::max<qint64>(0, from - span); i < std::min<qint64>(to + span, 10007); ++i) {
                wideLow = std::min(wideLow, peaks.Low[i]);
                wideHigh = std::max(wideHigh, peaks.High[i]);
            }
            // It must also reach no further than that widened stretch allows.
            QVERIFY(low >= wideLow && high <= wideHigh);
        }
        // A one-bucket range is answered exactly.
        QCOMPARE(pyramid.Range(5, 6), (std::pair{peaks.Low[5], peaks.High[5]}));
    }

    void theCacheKeepsPeaksPerFileVersion() {
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("a.wav"));
        testenv::writeFile(media, GeneratedWav(1, 1000));
        // The cache path is derived from both the cache folder and the media file.
        const QString cache = PeaksCachePath(dir.filePath(QStringLiteral("cache")), media);
        TWaveformPeaks peaks;
        peaks.Low = {-1, -2, -3};
        peaks.High = {4, 5, 6};
        QVERIFY(WritePeaksCache(cache, peaks));
        // The round trip gives back the same peaks.
        QVERIFY(ReadPeaksCache(cache) == peaks);
        // Another length or time of the file is another entry.
        testenv::writeFile(media, GeneratedWav(2, 1000));
        // Rewriting the media file with other content gives another cache path, so a stale entry
        // is never read.
        QVERIFY(PeaksCachePath(dir.filePath(QStringLiteral("cache")), media) != cache);
        // A damaged entry is no entry.
        QFile file(cache);
        // Cutting one byte off the entry must make it read as absent.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(file.size() - 1));
        file.close();
        QVERIFY(!ReadPeaksCache(cache));
    }

    void theLoaderComputesOnceThenReadsTheCache() {
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("a.wav"));
        testenv::writeFile(media, GeneratedWav(4, 3000));
        const QString cache = dir.filePath(QStringLiteral("cache"));
        std::shared_ptr<const TWaveformPeaks> first;
        {
            // The first loader lives only in this block. The shared pointer keeps its peaks alive
            // after the loader is destroyed.
            TPeaksLoader loader;
            QSignalSpy done(&loader, &TPeaksLoader::finished);
            loader.Start(media, cache, QString());
            QVERIFY(done.wait(30000));
            // The finished signal's argument is false: this time the peaks were computed.
            QCOMPARE(done.first().first().toBool(), false);
            first = loader.Peaks();
            // 400 buckets of 10 ms each.
            QCOMPARE(first->Buckets(), qsizetype(400));
        }
        TPeaksLoader loader;
        QSignalSpy done(&loader, &TPeaksLoader::finished);
        loader.Start(media, cache, QString());
        QVERIFY(done.wait(30000));
        // true the second time: the peaks came from the cache the first loader wrote, and they
        // equal the first ones.
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(*loader.Peaks(), *first);
    }

    void theLoaderSaysWhyItFailed() {
        QTemporaryDir dir;
        TPeaksLoader loader;
        QSignalSpy failed(&loader, &TPeaksLoader::failed);
        // A missing mp3 with no ffmpeg: failed carries the reason, and Peaks() stays empty.
        loader.Start(dir.filePath(QStringLiteral("gone.mp3")), dir.path(), QString());
        QVERIFY(failed.wait(30000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("the file is missing"));
        QVERIFY(!loader.Peaks());
    }

    void aComputationStopsWhenAsked() {
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("long.wav"));
        testenv::writeFile(media, GeneratedWav(120, 3000));
        int asked = 0;
        QString problem;
        // The query answers true on its third call, and reading must stop there.
        QVERIFY(!ReadWavPeaks(media, [&] { return ++asked > 2; }, {}, &problem));
        // Exactly 3 means the reader stops at the first true answer and asks no more. The file is
        // long enough that otherwise it would keep asking.
        QCOMPARE(asked, 3);
    }

    void droppingALoaderStopsItsDecoder() {
        // A decoder that would take a minute: the loader's end must not wait for it.
        QTemporaryDir dir;
        const QString slow = dir.filePath(QStringLiteral("ffmpeg"));
        QVERIFY(testenv::writeScript(slow, "exec sleep 60\n"));
        const QString media = dir.filePath(QStringLiteral("song.mp3"));
        // An mp3 cannot go through the WAV reader, so the loader has to start the script.
        testenv::writeFile(media, "ID3");
        QElapsedTimer clock;
        clock.start();
        {
            TPeaksLoader loader;
            // The worker starts the decoder before it first looks whether to stop.
            loader.Start(media, QString(), slow);
            // The worker is still running when the loader is destroyed at the end of the block.
            QVERIFY(loader.IsRunning());
        }
        // Leaving the block must kill the decoder rather than wait for it. 20 s is far below the
        // script's 60.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }
};

VELTRINO_TEST_CORE_MAIN(TestWaveformPeaks)
#include "test_waveform_peaks.moc"
