// Media durations: WAVE headers read without any program, other files asked of ffprobe (the real
// one on files ffmpeg makes here, and stand-in scripts for its answers, its arguments and a
// prober that never ends), and the probe that measures on a thread of its own (and forgets the
// files its owner no longer wants).

#include "GeneratedAudio.h"
#include "TestEnvironment.h"
#include "core/app/media/MediaDuration.h"
#include "core/platform/PathBytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>

namespace {

using testenv::readFile;
using testenv::writeFile;

constexpr int ToolTimeoutMs = 60000;
constexpr int PidWaitMs = 10000;
// A WAVE or prober answer: exact to this.
constexpr double Exact = 1e-9;
// ffprobe on an encoded file: the encoders' padding is within this.
constexpr double EncodedTolerance = 0.1;

QByteArray le16(quint32 v) {
    QByteArray b;
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    return b;
}
QByteArray le32(quint32 v) {
    return le16(v & 0xffff) + le16(v >> 16);
}
QByteArray le64(quint64 v) {
    return le32(quint32(v & 0xffffffffu)) + le32(quint32(v >> 32));
}

// A chunk with its declared size, padded to an even length.
QByteArray chunk(const char* id, const QByteArray& body, std::optional<quint32> declared = {}) {
    QByteArray c = QByteArray(id, 4) + le32(declared.value_or(quint32(body.size()))) + body;
    if (body.size() % 2)
        c.append('\0');
    return c;
}

QByteArray fmtBody(quint16 coding, quint16 channels, quint32 rate, quint16 bits) {
    const quint16 block = quint16(channels * bits / 8);
    return le16(coding) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) +
           le16(bits);
}

// WAVE_FORMAT_EXTENSIBLE: the plain fields, then the valid bits, the channel mask and the
// sub-format GUID, whose first two bytes are the plain format code.
QByteArray extensibleBody(quint16 subFormat, quint16 channels, quint32 rate, quint16 bits) {
    const QByteArray guidTail = QByteArray::fromHex("000000001000800000aa00389b71");
    return fmtBody(0xFFFE, channels, rate, bits) + le16(22) + le16(bits) + le32(3) +
           le16(subFormat) + guidTail;
}

QByteArray riff(const QByteArray& chunks, const char* magic = "RIFF") {
    return QByteArray(magic, 4) + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray zeros(int n) {
    return QByteArray(n, '\0');
}

// 16-bit mono PCM at 16 kHz: a gliding tone, so encoders have something to encode.
QByteArray toneWav(double seconds) {
    return riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", TonePcm(seconds)));
}

bool processGone(pid_t pid) {
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// A stand-in prober that announces its process id through a FIFO and then never ends. The
// reading end is open before the prober starts, so the wait below is a wait for its line.
class THungProber {
public:
    explicit THungProber(const QString& folder)
        : FScript(folder + "/hung-prober"), FFifo(folder + "/pid.fifo") {
        FReady = ::mkfifo(QFile::encodeName(FFifo).constData(), 0600) == 0 &&
                 testenv::writeScript(FScript,
                                      "echo $$ > '" + FFifo.toUtf8() + "'\nexec tail -f /dev/null");
        FReader = ::open(QFile::encodeName(FFifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~THungProber() {
        if (FReader >= 0)
            ::close(FReader);
    }
    bool ready() const { return FReady && FReader >= 0; }
    const QString& program() const { return FScript; }
    // Blocks (without running the event loop) until the prober has started, within a bound.
    std::optional<pid_t> waitForPid() {
        pollfd p{FReader, POLLIN, 0};
        if (::poll(&p, 1, PidWaitMs) != 1)
            return std::nullopt;
        char line[32] = {};
        if (::read(FReader, line, sizeof line - 1) <= 0)
            return std::nullopt;
        return pid_t(QByteArray(line).trimmed().toInt());
    }

private:
    QString FScript;
    QString FFifo;
    bool FReady = false;
    int FReader = -1;
};

} // namespace

class TestMediaDuration : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

    // A query that can never reach a prober: the header alone must answer.
    static TDurationQuery noProber() {
        TDurationQuery query;
        query.Prober = QStringLiteral("/nonexistent/ffprobe");
        return query;
    }

    QString fixture(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    // The encoded copy of a tone made by ffmpeg; empty when ffmpeg failed.
    QString encode(const QString& wav, const QString& target, const QStringList& codec) {
        QProcess ffmpeg;
        ffmpeg.setProgram(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
        ffmpeg.setArguments(QStringList{"-nostdin", "-v", "error", "-y", "-i", wav} + codec +
                            QStringList{QFileInfo(target).absoluteFilePath()});
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start();
        if (!ffmpeg.waitForFinished(ToolTimeoutMs) || ffmpeg.exitCode() != 0)
            return QString();
        return target;
    }

    static bool haveFfmpeg() {
        return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    void waveHeader_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds");
        const QByteArray mono16 = chunk("fmt ", fmtBody(1, 1, 16000, 16));
        QTest::newRow("plain 16-bit mono") << riff(mono16 + chunk("data", zeros(32000))) << 1.0;
        QTest::newRow("24-bit stereo 44.1 kHz")
            << riff(chunk("fmt ", fmtBody(1, 2, 44100, 24)) + chunk("data", zeros(661500))) << 2.5;
        QTest::newRow("32-bit float")
            << riff(chunk("fmt ", fmtBody(3, 1, 48000, 32)) + chunk("data", zeros(96000))) << 0.5;
        QTest::newRow("mu-law") << riff(chunk("fmt ", fmtBody(7, 1, 8000, 8)) +
                                        chunk("data", zeros(12000)))
                                << 1.5;
        QTest::newRow("extensible PCM")
            << riff(chunk("fmt ", extensibleBody(1, 2, 48000, 16)) + chunk("data", zeros(384000)))
            << 2.0;
        QTest::newRow("extensible float")
            << riff(chunk("fmt ", extensibleBody(3, 6, 48000, 32)) + chunk("data", zeros(1152000)))
            << 1.0;
        QTest::newRow("18-byte format chunk")
            << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16) + le16(0)) + chunk("data", zeros(8000)))
            << 0.25;
        // Odd sizes are followed by a pad byte that the size does not count.
        QTest::newRow("odd chunks around the format")
            << riff(chunk("LIST", "abcde") + mono16 + chunk("junk", "xyz") +
                    chunk("data", zeros(16000)))
            << 0.5;
        QTest::newRow("format after the data") << riff(chunk("data", zeros(16000)) + mono16) << 0.5;
        QTest::newRow("a chunk after the data")
            << riff(mono16 + chunk("data", zeros(16000)) + chunk("LIST", zeros(4000))) << 0.5;
        QTest::newRow("data cut short: the bytes there")
            << riff(mono16 + chunk("data", zeros(8000), 64000)) << 0.25;
        QTest::newRow("data size unknown: to the end")
            << riff(mono16 + chunk("data", zeros(24000), 0xFFFFFFFFu)) << 0.75;
        QTest::newRow("RF64 with its 64-bit sizes")
            << riff(chunk("ds64", le64(0) + le64(16000) + le64(8000) + le32(0)) + mono16 +
                        chunk("data", zeros(16000), 0xFFFFFFFFu) + chunk("LIST", zeros(4000)),
                    "RF64")
            << 0.5;
        QTest::newRow("no byte rate: rate times block")
            << riff(chunk("fmt ", le16(1) + le16(2) + le32(8000) + le32(0) + le16(4) + le16(16)) +
                    chunk("data", zeros(16000)))
            << 0.5;

        const QByteArray whole = riff(mono16 + chunk("data", zeros(3200)));
        QTest::newRow("header cut short") << whole.left(30) << 0.0;
        QTest::newRow("cut inside the format") << whole.left(24) << 0.0;
        QTest::newRow("no data chunk") << riff(mono16) << 0.0;
        QTest::newRow("no format chunk") << riff(chunk("data", zeros(3200))) << 0.0;
        QTest::newRow("format too short")
            << riff(chunk("fmt ", zeros(10)) + chunk("data", zeros(3200))) << 0.0;
        QTest::newRow("zero rates")
            << riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", zeros(3200))) << 0.0;
        QTest::newRow("RIFF of another kind")
            << QByteArray("RIFF") + le32(8) + "AVI " + chunk("data", zeros(8)) << 0.0;
        QTest::newRow("garbage") << QByteArray("this is not audio at all\n") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
    }
    void waveHeader() {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        const QString path = fixture(QStringLiteral("header.wav"), bytes);
        QVERIFY(!path.isEmpty());
        QVERIFY(std::abs(MediaDurationSeconds(path, noProber()) - seconds) < Exact);
    }

    // Not a file to read: nothing, at once (a pipe would otherwise block the caller).
    void notARegularFile() {
        QCOMPARE(MediaDurationSeconds(QString()), 0.0);
        QCOMPARE(MediaDurationSeconds(FDir.filePath(QStringLiteral("absent.wav"))), 0.0);
        QCOMPARE(MediaDurationSeconds(FDir.path()), 0.0);
        const QString fifo = FDir.filePath(QStringLiteral("pipe.wav"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(MediaDurationSeconds(fifo), 0.0);
    }

    // Which files the prober is asked about, and what of its answer counts.
    void proberAnswers_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<double>("seconds");
        const QByteArray other = "ID3 not a wave file";
        const QByteArray mp3InWave =
            riff(chunk("fmt ", fmtBody(0x55, 1, 16000, 0)) + chunk("data", zeros(3200)));
        const QByteArray pcm =
            riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", zeros(32000)));
        QTest::newRow("a number") << other << QByteArray("echo 7.25") << 7.25;
        QTest::newRow("WAVE of another coding") << mp3InWave << QByteArray("echo 7.25") << 7.25;
        QTest::newRow("extensible without its GUID")
            << riff(chunk("fmt ", fmtBody(0xFFFE, 1, 16000, 16)) + chunk("data", zeros(32000)))
            << QByteArray("echo 4.5") << 4.5;
        QTest::newRow("PCM WAVE is never asked") << pcm << QByteArray("echo 7.25") << 1.0;
        QTest::newRow("not known") << other << QByteArray("echo N/A") << 0.0;
        QTest::newRow("failure") << other << QByteArray("echo 3.0; exit 1") << 0.0;
        QTest::newRow("killed") << other << QByteArray("echo 3.0; kill -9 $$") << 0.0;
        QTest::newRow("negative") << other << QByteArray("echo -4") << 0.0;
        QTest::newRow("infinite") << other << QByteArray("echo inf") << 0.0;
        QTest::newRow("silent") << other << QByteArray("true") << 0.0;
        QTest::newRow("first line counts") << other << QByteArray("echo 2.5; echo 9") << 2.5;
    }
    void proberAnswers() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, script);
        QFETCH(double, seconds);
        TDurationQuery query;
        query.Prober = FDir.filePath(QStringLiteral("answering-prober"));
        QVERIFY(testenv::writeScript(query.Prober, script));
        const QString path = fixture(QStringLiteral("some.m4a"), file);
        QVERIFY(std::abs(MediaDurationSeconds(path, query) - seconds) < Exact);
    }

    // The name reaches the prober as one absolute argument after the fixed options, whatever it
    // holds: blanks, quotes, a leading dash, shell characters, bytes that are not UTF-8.
    void proberArguments_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("relative");
        QTest::newRow("blanks and quotes") << QByteArray("a \"b\" 'c' d.m4a") << false;
        QTest::newRow("leading dash, relative") << QByteArray("-i x.m4a") << true;
        QTest::newRow("shell characters") << QByteArray("$(touch pwned); `x` *.m4a") << false;
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.m4a") << false;
    }
    void proberArguments() {
        QFETCH(QByteArray, name);
        QFETCH(bool, relative);
        const QString folder = FDir.filePath(QStringLiteral("args"));
        QVERIFY(QDir().mkpath(folder));
        const QString argsFile = folder + "/args.txt";
        TDurationQuery query;
        query.Prober = folder + "/echoing-prober";
        const QString linkFile = folder + "/link.txt";
        // Records its arguments, and where the file argument leads when it is a link.
        QVERIFY(testenv::writeScript(query.Prober, "printf '%s\\n' \"$@\" > '" + argsFile.toUtf8() +
                                                       "'\nreadlink \"$7\" > '" +
                                                       linkFile.toUtf8() + "'\necho 1.5"));
        const QByteArray bytes = QFile::encodeName(folder) + '/' + name;
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "not a wave", 10), ssize_t(10));
        ::close(fd);
        const QString text = DecodePathBytes(bytes);
        // QTemporaryDir cannot remove a name that is not UTF-8; this test removes its file.
        const auto removeFile = qScopeGuard([&] { ::unlink(bytes.constData()); });

        double seconds = 0;
        QByteArray expected = bytes;
        if (relative) {
            const QString before = QDir::currentPath();
            QVERIFY(QDir::setCurrent(folder));
            expected = QFile::encodeName(QDir::currentPath()) + '/' + name;
            seconds = MediaDurationSeconds(DecodePathBytes(name), query);
            QVERIFY(QDir::setCurrent(before));
        } else {
            seconds = MediaDurationSeconds(text, query);
        }
        QCOMPARE(seconds, 1.5);
        const QList<QByteArray> args = readFile(argsFile).split('\n');
        QCOMPARE(args.size(), 8); // seven arguments and the last line's end
        QCOMPARE(args.mid(0, 6),
                 (QList<QByteArray>{"-v", "error", "-show_entries", "format=duration", "-of",
                                    "default=nw=1:nk=1"}));
        const QByteArray given = args[6];
        QVERIFY2(given.startsWith('/'), given.constData());
        const QByteArray linkTarget = readFile(linkFile).trimmed();
        if (HasUndecodableBytes(text)) {
            // A stand-in link with a plain name, leading to the real bytes; gone afterwards.
            QVERIFY(!given.contains(name));
            QCOMPARE(linkTarget, bytes);
            QVERIFY(!QFileInfo::exists(QString::fromUtf8(given)));
        } else {
            QCOMPARE(given, expected);
            QVERIFY(linkTarget.isEmpty());
        }
        QVERIFY(!QFile::exists(folder + "/pwned"));
    }

    // The real ffprobe on files ffmpeg makes from a 3-second tone, one with an awkward name.
    void encodedFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("m4a") << "tone.m4a" << QStringList{"-c:a", "aac"};
        QTest::newRow("mp4") << "tone.mp4" << QStringList{"-c:a", "aac"};
        QTest::newRow("mp3") << "tone.mp3" << QStringList{"-c:a", "libmp3lame"};
        QTest::newRow("ogg") << "tone.ogg" << QStringList{"-c:a", "libvorbis"};
        QTest::newRow("flac") << "tone.flac" << QStringList{"-c:a", "flac"};
        QTest::newRow("awkward name")
            << "-tone \"quoted\" 'too' $HOME.m4a" << QStringList{"-c:a", "aac"};
    }
    void encodedFiles() {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        if (!haveFfmpeg())
            QSKIP("ffmpeg and ffprobe are not installed (Debian package ffmpeg): no encoded "
                  "files to measure");
        const QString wav = fixture(QStringLiteral("tone.wav"), toneWav(3.0));
        QVERIFY(!wav.isEmpty());
        QVERIFY(std::abs(MediaDurationSeconds(wav) - 3.0) < Exact);
        const QString encoded = encode(wav, FDir.filePath(name), codec);
        QVERIFY2(!encoded.isEmpty(), "ffmpeg could not encode the tone");
        const double seconds = MediaDurationSeconds(encoded);
        QVERIFY2(std::abs(seconds - 3.0) < EncodedTolerance, QByteArray::number(seconds));
    }

    // A prober that never ends is killed at the time limit, or as soon as the caller stops it.
    void hungProberIsKilled_data() {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("time limit") << false;
        QTest::newRow("stopped") << true;
    }
    void hungProberIsKilled() {
        QFETCH(bool, byStop);
        QTemporaryDir dir;
        THungProber prober(dir.path());
        QVERIFY(prober.ready());
        const QString path = fixture(QStringLiteral("hang.m4a"), "no wave");
        TDurationQuery query;
        query.Prober = prober.program();
        std::optional<pid_t> pid;
        if (byStop) {
            // Stops once the prober has said it runs (the caller's thread asks, so it may wait).
            query.Stopped = [&] {
                if (!pid)
                    pid = prober.waitForPid();
                return pid.has_value();
            };
        } else {
            query.TimeoutMs = 1500;
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(MediaDurationSeconds(path, query), 0.0);
        QVERIFY(timer.elapsed() < mediaduration::ProbeTimeoutMs);
        if (!pid)
            pid = prober.waitForPid();
        QVERIFY2(pid && *pid > 0, "the stand-in prober never started");
        QVERIFY(processGone(*pid));
    }

    // Results come on the owner's thread, once per file, in order; then "all known".
    void probeDeliversOnOwnersThread() {
        const QString one =
            fixture(QStringLiteral("one.wav"),
                    riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", zeros(32000))));
        const QString half =
            fixture(QStringLiteral("half.wav"),
                    riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", zeros(16000))));
        const QString junk = fixture(QStringLiteral("junk.wav"), "junk");
        TDurationProbe probe(nullptr, QStringLiteral("/nonexistent/ffprobe"));
        QList<std::pair<quint64, double>> results;
        QList<QThread*> threads;
        connect(&probe, &TDurationProbe::durationKnown, this, [&](quint64 id, double seconds) {
            results.append({id, seconds});
            threads.append(QThread::currentThread());
        });
        QSignalSpy allKnown(&probe, &TDurationProbe::allKnown);
        probe.Probe({{10, one}, {11, junk}, {12, half}, {13, FDir.filePath("absent")}});
        QCOMPARE(probe.Pending(), 4);
        QVERIFY(allKnown.wait(PidWaitMs));
        const QList<std::pair<quint64, double>> expected{
            {10, 1.0}, {11, 0.0}, {12, 0.5}, {13, 0.0}};
        QCOMPARE(results, expected);
        for (QThread* thread : threads)
            QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(probe.Pending(), 0);

        // The thread waits for more.
        probe.Probe({{14, half}});
        QVERIFY(allKnown.wait(PidWaitMs));
        QCOMPARE(results.last(), (std::pair<quint64, double>{14, 0.5}));
        QCOMPARE(allKnown.count(), 2);
    }

    // Cancel forgets the files asked for: the running prober is killed, nothing of them comes
    // (not even a result already on its way), and the next files are measured.
    void probeCancel() {
        QTemporaryDir dir;
        THungProber prober(dir.path());
        QVERIFY(prober.ready());
        const QString hang = fixture(QStringLiteral("hang.m4a"), "no wave");
        const QString half =
            fixture(QStringLiteral("half.wav"),
                    riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", zeros(16000))));
        TDurationProbe probe(nullptr, prober.program());
        QList<quint64> ids;
        connect(&probe, &TDurationProbe::durationKnown, this,
                [&](quint64 id, double) { ids.append(id); });
        // 1 is measured and its result waits in the event queue, 2 hangs, 4 waits its turn.
        probe.Probe({{1, half}, {2, hang}, {4, half}});
        const std::optional<pid_t> pid = prober.waitForPid();
        QVERIFY2(pid, "the stand-in prober never started");
        probe.Cancel();
        QCOMPARE(probe.Pending(), 0);
        probe.Probe({{3, half}});
        QTRY_COMPARE_WITH_TIMEOUT(ids, QList<quint64>{3}, PidWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(*pid), PidWaitMs);
    }

    // Files forgotten while they wait are never measured nor reported and leave the count of
    // those pending; the file being measured is still reported, and so are later files.
    void probeForgetsWaitingFiles() {
        QTemporaryDir dir;
        const QString announce = dir.filePath(QStringLiteral("pid.fifo"));
        const QString gate = dir.filePath(QStringLiteral("gate.fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(announce).constData(), 0600) == 0);
        QVERIFY(::mkfifo(QFile::encodeName(gate).constData(), 0600) == 0);
        const int started =
            ::open(QFile::encodeName(announce).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(started >= 0);
        const auto closeStarted = qScopeGuard([started] { ::close(started); });
        // Says it runs, then answers once the gate opens.
        const QString prober = dir.filePath(QStringLiteral("gated-prober"));
        QVERIFY(testenv::writeScript(prober, "echo $$ > '" + announce.toUtf8() +
                                                 "'\nread line < '" + gate.toUtf8() +
                                                 "'\necho 7.5"));
        const QString gated = fixture(QStringLiteral("gated.m4a"), "no wave");
        const QString half =
            fixture(QStringLiteral("half.wav"),
                    riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", zeros(16000))));
        TDurationProbe probe(nullptr, prober);
        QList<std::pair<quint64, double>> results;
        connect(&probe, &TDurationProbe::durationKnown, this, [&](quint64 id, double seconds) {
            results.append({id, seconds});
        });
        QSignalSpy allKnown(&probe, &TDurationProbe::allKnown);
        probe.Probe({{1, gated}, {2, half}, {3, half}, {4, half}});
        // 1 is being measured; 2, 3 and 4 wait.
        pollfd p{started, POLLIN, 0};
        QCOMPARE(::poll(&p, 1, PidWaitMs), 1);
        probe.ForgetThrough(3);
        QCOMPARE(probe.Pending(), 2);
        int writer = -1;
        QTRY_VERIFY_WITH_TIMEOUT((writer = ::open(QFile::encodeName(gate).constData(),
                                                  O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0,
                                 PidWaitMs);
        QCOMPARE(::write(writer, "\n", 1), ssize_t(1));
        ::close(writer);
        QVERIFY(allKnown.wait(PidWaitMs));
        const QList<std::pair<quint64, double>> expected{{1, 7.5}, {4, 0.5}};
        QCOMPARE(results, expected);
        QCOMPARE(probe.Pending(), 0);
    }

    // Destroyed while a prober hangs and a result waits in the event queue: the destructor kills
    // the prober and returns well before the time limit, and the waiting result is never
    // delivered (the address sanitizer would catch a delivery to the destroyed object).
    void probeDestroyedMidWork() {
        QTemporaryDir dir;
        THungProber prober(dir.path());
        QVERIFY(prober.ready());
        const QString hang = fixture(QStringLiteral("hang.m4a"), "no wave");
        const QString half =
            fixture(QStringLiteral("half.wav"),
                    riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", zeros(16000))));
        int delivered = 0;
        auto probe = std::make_unique<TDurationProbe>(nullptr, prober.program());
        connect(probe.get(), &TDurationProbe::durationKnown, this, [&] { ++delivered; });
        probe->Probe({{1, half}, {2, hang}, {3, half}});
        // The first result is queued before the prober starts; the event loop has not run.
        const std::optional<pid_t> pid = prober.waitForPid();
        QVERIFY2(pid, "the stand-in prober never started");
        QElapsedTimer timer;
        timer.start();
        probe.reset();
        QVERIFY(timer.elapsed() < mediaduration::ProbeTimeoutMs / 2);
        QVERIFY(processGone(*pid));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }
};

VELTRINO_TEST_CORE_MAIN(TestMediaDuration)
#include "test_mediaduration.moc"
