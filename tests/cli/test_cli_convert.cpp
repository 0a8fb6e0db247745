// veltrino-cli convert, run as a process from a test program folder with the recognizer double
// installed as whisper/whisper-cli: results, outputs and their bytes, JSON lines, never-replacing
// names, several formats from one recognition, the thread rule, and Ctrl-C.

#include "CliProgram.h"
#include "RecognizerDouble.h"
#include "TestEnvironment.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/settings/Folders.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

#include <csignal>

namespace {

// An input whose first line tells the double what to do; args_file records every run.
QByteArray Script(const QString& argsFile, const QByteArray& keys = "segment=0,2, hello") {
    // Builds the bytes the double reads from its input: a marker line, an args_file line naming
    // where it appends each run's arguments, then the keys. The path goes through
    // QFile::encodeName, so a non-ASCII path arrives as the file system's own bytes. For example,
    // Script("/w/args.txt", "mode=fail") gives
    // "#fake-whisper\nargs_file=/w/args.txt\nmode=fail\n". With the default keys the double hears
    // one segment, from 0 to 2 s, saying "hello".
    return "#fake-whisper\nargs_file=" + QFile::encodeName(argsFile) + '\n' + keys + '\n';
}

// Parses each standard output line as one JSON object. A single line that is not an object makes
// the whole result empty, not just shorter. A stray console line on standard output then fails the
// callers' size checks instead of being skipped.
QList<QJsonObject> JsonLines(const CliResult& result) {
    QList<QJsonObject> objects;
    for (const QByteArray& line : result.outLines()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects.append(document.object());
    }
    return objects;
}

// Every recognizer process still alive whose program is that file.
QList<pid_t> ProcessesOf(const QString& program) {
    QList<pid_t> pids;
    // Compared against the canonical path, so an install reached through a symbolic link still
    // matches. If the program does not exist this is empty, and the non-empty check below then
    // matches nothing.
    const QString target = QFileInfo(program).canonicalFilePath();
    // Entries that are not processes, or whose exe link cannot be read, give an empty or different
    // target and are passed over. This relies on the Linux /proc layout.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!exe.isEmpty() && exe == target)
            pids.append(pid_t(pid.toInt()));
    }
    return pids;
}

int ProcessesRunning(const QString& program) {
    // Counts live processes only. A recognizer that has exited and been reaped no longer has an
    // exe link, so it is not counted.
    return int(ProcessesOf(program).size());
}

QStringList FilesUnder(const QString& folder) {
    // Lists files at any depth, hidden and system entries included. An empty list means the folder
    // is empty or absent, which is what the runtime-folder checks need.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

// Each test runs the installed command-line program as a separate process. Sources, outputs and
// the double's argument record all live in one temporary folder, and that folder is emptied before
// every test function and every data row.
class TestCliConvert : public QObject {
    Q_OBJECT
    CliProgram program;
    QTemporaryDir work;

    // Only builds a path inside the work folder; nothing is created.
    QString audio(const QString& name) const { return work.filePath(name); }
    // The double appends one record per recognizer run here. Because init empties the work folder,
    // testenv::recordedRuns counts only the runs of the current test or row.
    QString argsFile() const { return work.filePath(QStringLiteral("args.txt")); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(work.isValid());
        // Installed once for the whole class, with the double standing in as the recognizer. Every
        // test shares this installation and its runtime folder.
        QVERIFY(program.install(QStringLiteral(VELTRINO_FAKE_WHISPER_CLI)));
    }
    void init() {
        QDir dir(work.path());
        // removeRecursively also removes the folder itself, so it is made again at once. The
        // QTemporaryDir still owns the path and deletes it at the end.
        dir.removeRecursively();
        QVERIFY(QDir().mkpath(work.path()));
    }

    // An output folder given as bytes that are not UTF-8 is that folder: made with those bytes and
    // written into, never a folder named with a replacement character.
    void outputFolderNamedInBytesThatAreNotUtf8() {
        QVERIFY(testenv::writeFile(audio(QStringLiteral("a.wav")), Script(argsFile(), "")));
        const QString prefix = work.path() + QStringLiteral("/out");
        // The shell appends the raw bytes 0xFF 0xFE to the folder argument. The program therefore
        // receives a path that is not valid UTF-8; passed through a QStringList, it would already
        // have been decoded before reaching the program.
        const CliResult r = program.runShell(
            QStringLiteral("exec \"$0\" convert --output-dir \"$1$(printf '\\377\\376')\" \"$2\""),
            {prefix, audio(QStringLiteral("a.wav"))});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        // The expected folder is built as the same raw bytes the shell passed, never as a QString.
        const QByteArray folder = QFile::encodeName(prefix) + "\xFF\xFE";
        struct stat info {};
        // ::stat takes the bytes as they are, so no decoding can hide a wrong folder. On failure,
        // the run's standard error becomes the message.
        QVERIFY2(::stat((folder + "/a.lrc").constData(), &info) == 0, r.err.constData());
        // U+FFFD twice is what a lossy decode of the two bytes would produce. Its absence shows
        // the argument was not decoded and re-encoded on the way.
        QVERIFY(!QFileInfo::exists(prefix + QStringLiteral("\uFFFD\uFFFD")));
    }

    // --embed-lyrics: each job's line says whether the lyrics went into its source and why not
    // (a WAV file has no lyrics tag here: reported, not attempted, the file unchanged).
    void embedLyricsIsReportedInTheJsonLine() {
        QVERIFY(testenv::writeFile(audio(QStringLiteral("a.wav")), Script(argsFile(), "")));
        // Snapshot of the source, used to prove the skipped embed left the file byte for byte
        // unchanged.
        const QByteArray before = testenv::readFile(audio(QStringLiteral("a.wav")));
        const CliResult r =
            program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                         QStringLiteral("--embed-lyrics"), audio(QStringLiteral("a.wav"))});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 1);
        // Compared with QJsonValue(false), so a missing key fails here rather than counting as
        // "not embedded".
        QCOMPARE(jobs[0].value(QStringLiteral("lyrics_embedded")), QJsonValue(false));
        const QString note = jobs[0].value(QStringLiteral("lyrics_note")).toString();
        QVERIFY2(note.contains(QStringLiteral("not into .wav files")), qPrintable(note));
        // The same note also reaches the person on standard error, not only the JSON line.
        QVERIFY2(r.err.contains("not into .wav files"), r.err.constData());
        QCOMPARE(testenv::readFile(audio(QStringLiteral("a.wav"))), before);
    }

    // Nothing heard: the JSON names that as the reason, not the recognizer's last console line, and
    // no format's output is left.
    void noSpeechIsTheReason() {
        QVERIFY(testenv::writeFile(audio(QStringLiteral("quiet.wav")),
                                   Script(argsFile(), "mode=nospeech")));
        const CliResult r = program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                                         QStringLiteral("--format=lrc,srt"),
                                         audio(QStringLiteral("quiet.wav"))});
        QVERIFY(r.finished);
        // A job failed, so the exit code is 1 even though the program itself ran without trouble.
        QCOMPARE(r.exitCode, 1);
        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 1);
        // Exact text: the reason must be this sentence, not whatever the double printed last.
        QCOMPARE(jobs.first().value(QStringLiteral("error")).toString(),
                 QStringLiteral("No speech was recognized."));
        // Neither of the two requested formats leaves a file behind.
        QVERIFY(!QFileInfo::exists(audio(QStringLiteral("quiet.lrc"))));
        QVERIFY(!QFileInfo::exists(audio(QStringLiteral("quiet.srt"))));
    }

    // Each row gives an --encoding value and the exact bytes expected in every successful .lrc.
    // Both rows expect CRLF line ends and the segment text without its surrounding spaces. Only
    // the "utf8-bom" row adds the three-byte UTF-8 byte order mark EF BB BF first.
    void threeFilesOneFailure_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("utf8-bom") << QStringLiteral("utf8-bom")
                                  << QByteArray("\xEF\xBB\xBF[00:00.00] Grüße aus Köln\r\n");
        QTest::newRow("utf8") << QStringLiteral("utf8")
                              << QByteArray("[00:00.00] Grüße aus Köln\r\n");
    }
    void threeFilesOneFailure() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, expected);
        // The heard text has a leading space and two trailing ones. The expected bytes show that
        // both are dropped, while the umlauts and ß stay as UTF-8.
        const QByteArray keys = "segment=0,2, Grüße aus Köln  ";
        QVERIFY(testenv::writeFile(audio(QStringLiteral("a.wav")), Script(argsFile(), keys)));
        QVERIFY(
            testenv::writeFile(audio(QStringLiteral("b.wav")), Script(argsFile(), "mode=fail")));
        // An .mp3 beside the .wav files, also picked up when only the folder is named.
        QVERIFY(testenv::writeFile(audio(QStringLiteral("c.mp3")), Script(argsFile(), keys)));

        const CliResult r = program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                                         QStringLiteral("--encoding"), encoding, work.path()});
        QVERIFY(r.finished);
        // The exit code is 1 as soon as any job fails, though two of the three succeeded.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(testenv::readFile(audio(QStringLiteral("a.lrc"))), expected);
        QCOMPARE(testenv::readFile(audio(QStringLiteral("c.lrc"))), expected);
        QVERIFY(!QFileInfo::exists(audio(QStringLiteral("b.lrc"))));

        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 3);
        // Keyed by file name, so the order of the JSON lines does not matter. QMap keeps its keys
        // sorted, which is why they can be compared with an alphabetical list.
        QMap<QString, QJsonObject> bySource;
        for (const QJsonObject& job : jobs)
            bySource.insert(QFileInfo(job.value(QStringLiteral("source")).toString()).fileName(),
                            job);
        QCOMPARE(bySource.keys(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav"),
                                               QStringLiteral("c.mp3")}));
        const QJsonObject ok = bySource.value(QStringLiteral("a.wav"));
        QCOMPARE(ok.value(QStringLiteral("result")).toString(), QStringLiteral("OK"));
        // outputs holds full paths, here the single .lrc beside its source.
        QCOMPARE(ok.value(QStringLiteral("outputs")).toArray(),
                 QJsonArray{audio(QStringLiteral("a.lrc"))});
        // toString() gives an empty string both for a missing key and for an empty one, so either
        // passes here.
        QCOMPARE(ok.value(QStringLiteral("error")).toString(), QString());
        QVERIFY(ok.value(QStringLiteral("seconds")).toDouble() >= 0);
        const QJsonObject failed = bySource.value(QStringLiteral("b.wav"));
        QCOMPARE(failed.value(QStringLiteral("result")).toString(), QStringLiteral("Error"));
        // A failed job lists no outputs at all, not an empty path.
        QCOMPARE(failed.value(QStringLiteral("outputs")).toArray(), QJsonArray());
        // The double's own failure text is carried into the error field.
        QVERIFY2(failed.value(QStringLiteral("error"))
                     .toString()
                     .contains(QStringLiteral("failed to read audio")),
                 qPrintable(failed.value(QStringLiteral("error")).toString()));
        // Not a terminal: one line per finished job on standard error.
        QCOMPARE(r.errLines().size(), 3);
    }

    // --text-dir pairs each source with its text by name; a source without one runs as usual;
    // the JSON line says how much of a text was heard. --text does the same for one source.
    void textsAreAlignedByName() {
        // One segment from 1 to 3 s, with three word tokens covering 1.0–1.5, 1.5–2.0 and 2.0–3.0
        // s.
        const QByteArray heard = "segment=1,3, hold the line\ntoken=1.0,1.5, hold\n"
                                 "token=1.5,2.0, the\ntoken=2.0,3.0, line";
        QVERIFY(testenv::writeFile(audio(QStringLiteral("a.wav")), Script(argsFile(), heard)));
        QVERIFY(testenv::writeFile(audio(QStringLiteral("b.wav")), Script(argsFile(), heard)));
        QVERIFY(testenv::writeFile(audio(QStringLiteral("c.wav")), Script(argsFile(), heard)));
        const QString texts = work.filePath(QStringLiteral("texts"));
        QVERIFY(QDir().mkpath(texts));
        // Matches the heard words apart from capital letters. The expected a.txt shows that the
        // output keeps the capitals of the given text.
        QVERIFY(testenv::writeFile(texts + QStringLiteral("/a.txt"), "Hold The Line\n"));
        // Paired with b.wav by base name although it is an .lrc. Its words were never heard, so
        // alignment fails.
        QVERIFY(testenv::writeFile(texts + QStringLiteral("/b.lrc"),
                                   "[00:01.00] Yesterday all my troubles\n"));
        // No source is named "other", so the folder run leaves this file unused. The single-source
        // run below uses it through --text.
        QVERIFY(testenv::writeFile(texts + QStringLiteral("/other.txt"), "hold the line\n"));

        const CliResult r =
            program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                         QStringLiteral("--encoding=utf8"), QStringLiteral("--format=txt"),
                         QStringLiteral("--text-dir"), texts, audio(QStringLiteral("a.wav")),
                         audio(QStringLiteral("b.wav")), audio(QStringLiteral("c.wav"))});
        QVERIFY(r.finished);
        // The exit code is 1 because b.wav failed alignment; a.wav and c.wav still produce output.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(testenv::readFile(audio(QStringLiteral("a.txt"))),
                 QByteArray("Hold The Line\r\n"));
        QVERIFY(!QFileInfo::exists(audio(QStringLiteral("b.txt"))));
        QCOMPARE(testenv::readFile(audio(QStringLiteral("c.txt"))),
                 QByteArray("hold the line\r\n"));
        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 3);
        // aligned is a fraction of the text's words: here 1.0, all three heard.
        QCOMPARE(jobs[0].value(QStringLiteral("aligned")).toDouble(-1), 1.0);
        QCOMPARE(jobs[1].value(QStringLiteral("result")).toString(), QStringLiteral("Error"));
        QVERIFY(jobs[1].value(QStringLiteral("aligned")).toDouble(-1) < 0.3);
        QVERIFY2(jobs[1]
                     .value(QStringLiteral("error"))
                     .toString()
                     .contains(QStringLiteral("could not be aligned")),
                 qPrintable(jobs[1].value(QStringLiteral("error")).toString()));
        // The key is left out entirely when a source ran without a text.
        QVERIFY(!jobs[2].contains(QStringLiteral("aligned")));

        // One source with --text; --min-match 100 refuses a text not heard in full.
        QFile::remove(audio(QStringLiteral("a.txt")));
        const QString text = texts + QStringLiteral("/other.txt");
        const CliResult one = program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                                           QStringLiteral("--format=txt"), QStringLiteral("--text"),
                                           text, audio(QStringLiteral("a.wav"))});
        // With the default minimum match, a text heard in full is accepted.
        QCOMPARE(one.exitCode, 0);
        QCOMPARE(JsonLines(one).value(0).value(QStringLiteral("aligned")).toDouble(-1), 1.0);
        // Now four words, of which three are heard: 3 / 4 = 0.75. That is below the required 100,
        // so the job fails with exit code 1.
        QVERIFY(testenv::writeFile(text, "hold the line tonight\n"));
        const CliResult strict =
            program.run({QStringLiteral("convert"), QStringLiteral("--json"),
                         QStringLiteral("--format=txt"), QStringLiteral("--min-match=100"),
                         QStringLiteral("--text"), text, audio(QStringLiteral("a.wav"))});
        QCOMPARE(strict.exitCode, 1);
        QCOMPARE(JsonLines(strict).value(0).value(QStringLiteral("aligned")).toDouble(-1), 0.75);

        // A text folder that is not there is a usage error before anything runs.
        const CliResult missing =
            program.run({QStringLiteral("convert"), QStringLiteral("--text-dir"),
                         work.filePath(QStringLiteral("none")), audio(QStringLiteral("a.wav"))});
        // Exit code 2 marks a usage error and is kept apart from 1, a failed job.
        QCOMPARE(missing.exitCode, 2);
    }

    void secondRunTakesNumberedNames() {
        QVERIFY(testenv::writeFile(audio(QStringLiteral("song.wav")), Script(argsFile())));
        const QStringList args{QStringLiteral("convert"), QStringLiteral("--format=srt,txt"),
                               audio(QStringLiteral("song.wav"))};
        // Snapshot of the source, used to prove that neither run touches it.
        const QByteArray first = testenv::readFile(audio(QStringLiteral("song.wav")));
        QCOMPARE(program.run(args).exitCode, 0);
        const QByteArray firstSrt = testenv::readFile(audio(QStringLiteral("song.srt")));
        QVERIFY(!firstSrt.isEmpty());
        const CliResult second = program.run(args);
        QCOMPARE(second.exitCode, 0);
        // The first run's .srt is left as it was; nothing is overwritten.
        QCOMPARE(testenv::readFile(audio(QStringLiteral("song.srt"))), firstSrt);
        // The second run's file takes " (2)" before the extension. Its content equals the first,
        // since the same recognition is repeated.
        QCOMPARE(testenv::readFile(audio(QStringLiteral("song (2).srt"))), firstSrt);
        // Every format of the second run is numbered, not only the .srt.
        QVERIFY(QFileInfo::exists(audio(QStringLiteral("song (2).txt"))));
        // The human-readable output lists the written names, separated by ", ".
        QVERIFY(second.err.contains("song (2).srt, "));
        QCOMPARE(testenv::readFile(audio(QStringLiteral("song.wav"))), first);
    }

    void reportOnRequest_data() {
        QTest::addColumn<bool>("report");
        QTest::newRow("--report") << true;
        QTest::newRow("without") << false;
    }
    void reportOnRequest() {
        QFETCH(bool, report);
        const QString input = audio(QStringLiteral("bad.wav"));
        QVERIFY(testenv::writeFile(input, Script(argsFile(), "mode=fail")));
        QStringList args{QStringLiteral("convert"), input};
        if (report)
            args.insert(1, QStringLiteral("--report"));
        const CliResult r = program.run(args);
        QCOMPARE(r.exitCode, 1);
        // The window's report, one item a line: the source, then what the recognizer printed.
        QCOMPARE(r.err.contains("\nInput: " + input.toUtf8() + '\n'), report);
        QCOMPARE(r.err.contains("\nModel: "), report);
        // Neither with nor without the report does standard error carry a carriage return.
        QVERIFY(!r.err.contains('\r'));
    }

    // Names and recognizer lines can hold terminal control sequences (a new window title, a
    // cleared screen, colours, the clipboard): the text a person reads shows them as "?" and the
    // terminal never receives them; the JSON lines keep the names exactly.
    void controlCharactersAreShownNotObeyed_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("progress lines") << QStringList{};
        QTest::newRow("failure report") << QStringList{QStringLiteral("--report")};
        QTest::newRow("json lines") << QStringList{QStringLiteral("--json")};
        QTest::newRow("quiet") << QStringList{QStringLiteral("--quiet")};
    }
    void controlCharactersAreShownNotObeyed() {
        QFETCH(QStringList, options);
        // ESC sequences, BEL, DEL and CSI of the 8-bit control set.
        const QString good = audio(QStringLiteral("t\x1b]0;owned\x07 \x1b[2J.wav"));
        // A red-colour CSI, DEL, and U+009B, the single-character CSI of the 8-bit control set.
        const QString bad = audio(QStringLiteral("f\x1b[31m\x7f\u009b1m.wav"));
        QVERIFY(testenv::writeFile(good, Script(argsFile())));
        QVERIFY(testenv::writeFile(
            bad, Script(argsFile(), "mode=fail\nline=error: \x1b]52;c;b3duZWQ=\x07 clipboard")));
        const CliResult r =
            program.run(QStringList{QStringLiteral("convert")} + options + QStringList{good, bad});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        for (const QByteArray& stream : {r.err, r.out}) {
            // Shown escaped, so that a failure does not itself drive the terminal.
            const QByteArray readable = stream.toPercentEncoding(" /:;,.()[]?=-'\n");
            for (const QChar c : QString::fromUtf8(stream)) {
                // A control here is any C0 character except newline and tab, plus DEL and the C1
                // range 0x80–0x9F.
                const bool control = (c < QChar(0x20) && c != u'\n' && c != u'\t') ||
                                     (c >= QChar(0x7f) && c <= QChar(0x9f));
                QVERIFY2(!control, readable.constData());
            }
        }
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.contains(QStringLiteral("f?[31m??1m.wav")), qPrintable(err));
        if (!options.contains(QStringLiteral("--quiet")))
            QVERIFY2(err.contains(QStringLiteral("t?]0;owned? ?[2J.wav")), qPrintable(err));
        if (options.contains(QStringLiteral("--report")))
            QVERIFY2(err.contains(QStringLiteral("error: ?]52;c;b3duZWQ=? clipboard")),
                     qPrintable(err));
        if (options.contains(QStringLiteral("--json"))) {
            const QList<QJsonObject> jobs = JsonLines(r);
            QCOMPARE(jobs.size(), 2);
            // After parsing, the sources equal the exact paths, control characters included.
            // Whatever escaping the lines use decodes back losslessly.
            QCOMPARE(jobs.at(0).value(QStringLiteral("source")).toString(), good);
            QCOMPARE(jobs.at(1).value(QStringLiteral("source")).toString(), bad);
        }
    }

    void severalFormatsFromOneRecognition() {
        QVERIFY(testenv::writeFile(audio(QStringLiteral("x.wav")), Script(argsFile())));
        // --format given twice adds up: lrc,srt from the first and vtt from the second.
        const CliResult r = program.run({QStringLiteral("convert"), QStringLiteral("--format"),
                                         QStringLiteral("lrc,srt"), QStringLiteral("--format"),
                                         QStringLiteral("vtt"), audio(QStringLiteral("x.wav"))});
        QCOMPARE(r.exitCode, 0);
        const QList<QStringList> runs = testenv::recordedRuns(argsFile());
        // A single recognizer run carries all three -o flags; there is no run per format.
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.first().contains(QStringLiteral("-olrc")));
        QVERIFY(runs.first().contains(QStringLiteral("-osrt")));
        QVERIFY(runs.first().contains(QStringLiteral("-ovtt")));
        QVERIFY(testenv::readFile(audio(QStringLiteral("x.lrc")))
                    .startsWith("\xEF\xBB\xBF[00:00.00] hello"));
        QVERIFY(testenv::readFile(audio(QStringLiteral("x.srt")))
                    .contains("00:00:00,000 --> 00:00:02,000"));
        QVERIFY(testenv::readFile(audio(QStringLiteral("x.vtt"))).contains("WEBVTT"));
    }

    void outputFolderAndMissingSource() {
        // Two folder levels that do not exist yet; the program creates both.
        const QString out = work.filePath(QStringLiteral("out/deeper"));
        QVERIFY(testenv::writeFile(audio(QStringLiteral("y.wav")), Script(argsFile())));
        const CliResult r = program.run(
            {QStringLiteral("convert"), QStringLiteral("--json"), QStringLiteral("--output-dir"),
             out, audio(QStringLiteral("y.wav")), audio(QStringLiteral("gone.wav"))});
        // One source is missing, so the exit code is 1, yet y.wav is still converted.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/y.lrc")));
        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 2);
        // The second JSON line is the missing source's job; here the lines follow the order of the
        // arguments.
        QCOMPARE(jobs.at(1).value(QStringLiteral("result")).toString(), QStringLiteral("Error"));
        QCOMPARE(jobs.at(1).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No such file"));
    }

    void threadsOption_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("expected"); // empty: no -t at all
        // The same rule the program applies by default, on this machine's processor count. A value
        // of 0 or less means no -t should be passed at all.
        const int rule = ThreadsArgumentFor(UsableProcessorCount());
        QTest::newRow("default") << QStringList()
                                 << (rule > 0
                                         ? QStringList{QStringLiteral("-t"), QString::number(rule)}
                                         : QStringList());
        QTest::newRow("explicit") << QStringList{QStringLiteral("--threads"), QStringLiteral("3")}
                                  << QStringList{QStringLiteral("-t"), QStringLiteral("3")};
    }
    void threadsOption() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, expected);
        QVERIFY(testenv::writeFile(audio(QStringLiteral("t.wav")), Script(argsFile())));
        const CliResult r = program.run(QStringList{QStringLiteral("convert")} + options +
                                        QStringList{audio(QStringLiteral("t.wav"))});
        QVERIFY(r.finished);
        const QList<QStringList> runs = testenv::recordedRuns(argsFile());
        QCOMPARE(runs.size(), 1);
        // indexOf gives -1 when there is no -t. Otherwise mid(at, 2) takes the flag and its value.
        const qsizetype at = runs.first().indexOf(QStringLiteral("-t"));
        if (expected.isEmpty())
            QCOMPARE(at, qsizetype(-1));
        else
            QCOMPARE(runs.first().mid(at, 2), expected);
    }

    // With every option at its default, the recognizer's command line is the one the engine
    // gives the window with its default controls (output beside the source): only the private
    // work folder of each process differs.
    void defaultsGiveTheWindowsCommandLine() {
        const QString input = audio(QStringLiteral("same.wav"));
        QVERIFY(testenv::writeFile(input, Script(argsFile())));
        QCOMPARE(program.run({QStringLiteral("convert"), input}).exitCode, 0);
        // Removed so the engine's run also writes same.lrc and not a numbered name.
        QVERIFY(QFile::remove(audio(QStringLiteral("same.lrc"))));

        TJobListModel jobs;
        jobs.append(input);
        TConversionEngine engine(jobs);
        // The engine is pointed at the program's installation folders, so it uses the same
        // recognizer double and data as the command-line run.
        engine.setWhisperFolder(program.folder() + QStringLiteral("/whisper/"));
        engine.setDataFolder(program.folder() + QLatin1Char('/'));
        // A separate work folder of its own. Only its path is meant to differ in the recognizer's
        // arguments.
        engine.setWorkFolder(PrepareWorkFolder(work.filePath(QStringLiteral("own"))));
        engine.JobSettings = [] {
            TJobSettings settings; // the window's defaults
            settings.UseSourceFolder = true;
            // Threads are derived exactly as the command line does by default.
            settings.Threads = ThreadsArgumentFor(UsableProcessorCount());
            return settings;
        };
        // The spy is created before Start, so a quick runFinished is not missed.
        QSignalSpy finished(&engine, &TConversionEngine::runFinished);
        QVERIFY(engine.Start());
        QVERIFY(finished.wait(30000));

        QList<QStringList> runs = testenv::recordedRuns(argsFile());
        // Both processes wrote to the same args file: the command-line run first, then the
        // engine's.
        QCOMPARE(runs.size(), 2);
        for (QStringList& run : runs) {
            const qsizetype of = run.indexOf(QStringLiteral("-of"));
            // The -of value is the process's private work folder ending in "/temp". Replacing it
            // with one placeholder makes the comparison ignore only that argument.
            QVERIFY(of > 0 && run.at(of + 1).endsWith(QStringLiteral("/temp")));
            run[of + 1] = QStringLiteral("<work folder>/temp");
        }
        QCOMPARE(runs.at(0), runs.at(1));
        // The engine's work folder is outside the test folder's cleanup, so it is removed here.
        RemoveWorkFolder(engine.workFolder());
    }

    void interruptStopsTheRecognizerAtOnce_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        // Each row ends the same way: normal exit with code 130, a "Stopped" line, and nothing
        // left behind.
        QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
        QTest::newRow("SIGPIPE: the reader has gone") << int(SIGPIPE);
    }
    void interruptStopsTheRecognizerAtOnce() {
        QFETCH(int, signal);
        const QString input = audio(QStringLiteral("slow.wav"));
        // In slow mode the double keeps running for 10 s; next.wav is queued after it.
        QVERIFY(testenv::writeFile(input, Script(argsFile(), "mode=slow")));
        QVERIFY(testenv::writeFile(audio(QStringLiteral("next.wav")), Script(argsFile())));
        QProcess process;
        program.start(process, {QStringLiteral("convert"), QStringLiteral("--json"), input,
                                audio(QStringLiteral("next.wav"))});
        QVERIFY(process.waitForStarted(10000));
        // The recognizer has started once the double has recorded its arguments.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(argsFile()), 30000);
        // Exactly one recognizer is running before the signal is sent, so the zero afterwards
        // means it was stopped.
        QCOMPARE(ProcessesRunning(program.recognizer()), 1);
        // The signal goes to the command-line process only, never to the recognizer itself.
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        // The double would go on for 10 s; the stop must not wait for it.
        QVERIFY(process.waitForFinished(8000));
        // A normal exit with 130 shows the signal was caught and handled, not left to kill the
        // process.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QCOMPARE(ProcessesRunning(program.recognizer()), 0);
        const QByteArray out = process.readAllStandardOutput();
        // Only one line is expected: the stopped job. next.wav never gets a line.
        const QJsonObject job = QJsonDocument::fromJson(out.trimmed()).object();
        QCOMPARE(job.value(QStringLiteral("result")).toString(), QStringLiteral("Stopped"));
        // Neither a partial output nor a temporary file, and the next job never started.
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("args.txt"), QStringLiteral("next.wav"),
                              QStringLiteral("slow.wav")}));
        QCOMPARE(FilesUnder(program.runtime()), QStringList());
        // One recorded run: the queued next.wav was never started.
        QCOMPARE(testenv::recordedRuns(argsFile()).size(), 1);
    }

    void killedHardTakesTheRecognizerAlong() {
        // SIGKILL, the out-of-memory killer: no handler of ours runs, and still the recognizer
        // must not go on for nobody. It prints nothing for a minute, so no broken pipe ends it.
        const QString input = audio(QStringLiteral("slow.wav"));
        // A 60 s delay with no output, so nothing but the program's own arrangement can end the
        // recognizer.
        QVERIFY(testenv::writeFile(input, Script(argsFile(), "delay_ms=60000")));
        QProcess process;
        program.start(process, {QStringLiteral("convert"), input});
        QVERIFY(process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(argsFile()), 30000);
        // Waiting until the recognizer is visible ensures the kill lands while it is running.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessesRunning(program.recognizer()), 1, 10000);
        // A recognizer left behind must not outlive the test.
        const auto cleanUp = qScopeGuard([&] {
            for (const pid_t pid : ProcessesOf(program.recognizer()))
                ::kill(pid, SIGKILL);
        });
        QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
        QVERIFY(process.waitForFinished(10000));
        // The recognizer has to be gone within 1 s of the program's death, with no handler of the
        // program involved.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessesRunning(program.recognizer()), 0, 1000);
        // What the killed run left in its work folder goes at the next start.
        QVERIFY(testenv::writeFile(audio(QStringLiteral("next.wav")), Script(argsFile())));
        // A fresh run with a normal source, started after the kill.
        const CliResult next =
            program.run({QStringLiteral("convert"), audio(QStringLiteral("next.wav"))});
        QVERIFY(next.finished);
        QCOMPARE(next.exitCode, 0);
        // The killed run's leftovers in the runtime folder were removed by this start.
        QCOMPARE(FilesUnder(program.runtime()), QStringList());
    }

    void aCrashIsTheReason_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("runs");
        // The second run on the processor crashes too: its crash is the reason, not the last
        // line it printed.
        QTest::newRow("graphics card, then processor") << QStringList{} << 2;
        // With --no-gpu there is no graphics-card attempt, so only one run is made.
        QTest::newRow("processor only") << QStringList{QStringLiteral("--no-gpu")} << 1;
    }
    void aCrashIsTheReason() {
        QFETCH(QStringList, options);
        QFETCH(int, runs);
        const QString input = audio(QStringLiteral("crash.wav"));
        // Every run of the double crashes, the retry included.
        QVERIFY(testenv::writeFile(input, Script(argsFile(), "crash=yes")));
        const CliResult r =
            program.run(QStringList{QStringLiteral("convert"), QStringLiteral("--json")} + options +
                        QStringList{input});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(testenv::recordedRuns(argsFile()).size(), runs);
        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 1);
        // The reason names both the signal number and its name.
        QCOMPARE(jobs.first().value(QStringLiteral("error")).toString(),
                 QStringLiteral("The recognizer ended with signal 11 (SIGSEGV)"));
    }

    void anExitStatusIsNoCrash() {
        // 255 is the recognizer's own answer: no second run, and no signal named.
        const QString input = audio(QStringLiteral("255.wav"));
        // The double exits with status 255 and writes no output.
        QVERIFY(testenv::writeFile(input, Script(argsFile(), "exit=255\noutput=none")));
        const CliResult r =
            program.run({QStringLiteral("convert"), QStringLiteral("--json"), input});
        QVERIFY(r.finished);
        // A plain exit status causes no retry on the processor.
        QCOMPARE(testenv::recordedRuns(argsFile()).size(), 1);
        const QList<QJsonObject> jobs = JsonLines(r);
        QCOMPARE(jobs.size(), 1);
        // The reason must not speak of a signal, since none ended the recognizer.
        QVERIFY(!jobs.first()
                     .value(QStringLiteral("error"))
                     .toString()
                     .contains(QStringLiteral("signal")));
    }
};

VELTRINO_TEST_CORE_MAIN(TestCliConvert)
#include "test_cli_convert.moc"
