// veltrino-cli with big batches, run as a process with the recognizer double: --skip-existing
// continues a stopped batch (and a batch of only converted files exits 0), a source with one
// output missing is converted again whole, and Ctrl-Z (SIGTSTP) holds the recognizer until fg
// (SIGCONT) lets it go on.

#include "CliProgram.h"
#include "RecognizerDouble.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

namespace {

QByteArray Script(const QString& argsFile, const QByteArray& keys = {}) {
    return "#fake-whisper\nargs_file=" + QFile::encodeName(argsFile) + "\nsegment=0,2, hello\n" +
           keys;
}

QStringList Results(const CliResult& result) {
    QStringList results;
    for (const QByteArray& line : result.outLines())
        results.append(
            QJsonDocument::fromJson(line).object().value(QStringLiteral("result")).toString());
    return results;
}

// The state letter of a process ('T' while stopped), 0 when it does not exist.
char ProcessState(qint64 pid) {
    const QByteArray stat = testenv::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? char(0) : stat.at(close + 2);
}

// The processes whose parent is pid.
QList<qint64> ChildrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = testenv::readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            children.append(entry.toLongLong());
    }
    return children;
}

} // namespace

class TestCliBatches : public QObject {
    Q_OBJECT
    CliProgram program;
    QTemporaryDir work;

    QString audio(const QString& name) const { return work.filePath(name); }
    QStringList audios(const QStringList& names) const {
        QStringList paths;
        for (const QString& name : names)
            paths.append(audio(name));
        return paths;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(work.isValid());
        QVERIFY(program.install(QStringLiteral(VELTRINO_FAKE_WHISPER_CLI)));
    }
    void init() {
        QDir(work.path()).removeRecursively();
        QVERIFY(QDir().mkpath(work.path()));
    }

    // Ctrl-C while the third of four files is recognised; the same command with --skip-existing
    // converts the third and the fourth only, and once more it converts nothing and exits 0.
    void stoppedBatchContinuesWithSkipExisting() {
        const QStringList names{"a.wav", "b.wav", "c.wav", "d.wav"};
        const QString first = work.filePath(QStringLiteral("first.txt"));
        for (const QString& name : names)
            QVERIFY(testenv::writeFile(audio(name),
                                       Script(first, name == "c.wav" ? "mode=slow\n" : "")));
        QProcess process;
        program.start(process, QStringList{"convert", "--json"} + audios(names));
        QVERIFY(process.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(testenv::recordedRuns(first).size(), 3, 30000);
        QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 130);

        const QString second = work.filePath(QStringLiteral("second.txt"));
        for (const QString& name : names)
            QVERIFY(testenv::writeFile(audio(name), Script(second)));
        const QStringList again =
            QStringList{"convert", "--json", "--skip-existing"} + audios(names);
        const CliResult rest = program.run(again);
        QCOMPARE(rest.exitCode, 0);
        QCOMPARE(Results(rest), (QStringList{"Skipped", "Skipped", "OK", "OK"}));
        const QList<QStringList> runs = testenv::recordedRuns(second);
        QCOMPARE(runs.size(), 2);
        QVERIFY(runs.at(0).contains(audio("c.wav")));
        QVERIFY(runs.at(1).contains(audio("d.wav")));
        // The JSON line of a skipped source names the outputs it has.
        const QJsonObject skipped = QJsonDocument::fromJson(rest.outLines().at(0)).object();
        QCOMPARE(skipped.value(QStringLiteral("outputs")).toVariant().toStringList(),
                 QStringList{audio("a.lrc")});
        QCOMPARE(skipped.value(QStringLiteral("error")).toString(), QString());

        const CliResult none = program.run(again);
        QCOMPARE(none.exitCode, 0);
        QCOMPARE(Results(none), (QStringList{"Skipped", "Skipped", "Skipped", "Skipped"}));
        QCOMPARE(testenv::recordedRuns(second).size(), 2);
        QVERIFY(!QFileInfo::exists(audio("a (2).lrc")));
    }

    // Three formats, one of them removed: the source is converted again, each format under its
    // free name.
    void oneFormatMissingConvertsTheSourceAgain() {
        const QString args = work.filePath(QStringLiteral("args.txt"));
        QVERIFY(testenv::writeFile(audio("x.wav"), Script(args)));
        const QStringList command{"convert", "--json", "--skip-existing", "--format=srt,txt,vtt",
                                  audio("x.wav")};
        QCOMPARE(program.run(command).exitCode, 0);
        QVERIFY(QFile::remove(audio("x.txt")));
        const CliResult r = program.run(command);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(Results(r), QStringList{"OK"});
        QCOMPARE(testenv::recordedRuns(args).size(), 2);
        QCOMPARE(QDir(work.path()).entryList({"x*"}, QDir::Files),
                 (QStringList{"x (2).srt", "x (2).vtt", "x.srt", "x.txt", "x.vtt", "x.wav"}));
    }

    // SIGTSTP holds the recognizer (it stays, stopped) and then veltrino-cli itself, saying so;
    // SIGCONT lets both go on, and the output is the one an uninterrupted run gives.
    void ctrlZHoldsTheRecognizerUntilContinued() {
        const QString args = work.filePath(QStringLiteral("args.txt"));
        const QByteArray paced = "segment=0,2, one\nsegment=2,4, two\nsegment=4,6, three\n"
                                 "delay_ms=300\n";
        QVERIFY(testenv::writeFile(audio("plain.wav"), Script(args, paced)));
        QCOMPARE(program.run({"convert", audio("plain.wav")}).exitCode, 0);

        QVERIFY(testenv::writeFile(audio("held.wav"), Script(args, paced)));
        QProcess process;
        program.start(process, {"convert", audio("held.wav")});
        QVERIFY(process.waitForStarted(10000));
        const qint64 cli = process.processId();
        QTRY_COMPARE_WITH_TIMEOUT(testenv::recordedRuns(args).size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ChildrenOf(cli).size(), qsizetype(1), 10000);
        const qint64 recognizer = ChildrenOf(cli).first();
        // Whatever happens below, no stopped process outlives the test.
        const auto cleanUp = qScopeGuard([&] {
            ::kill(pid_t(cli), SIGCONT);
            ::kill(pid_t(recognizer), SIGCONT);
        });
        QCOMPARE(::kill(pid_t(cli), SIGTSTP), 0);
        // Both held, as a shell sees a stopped job; the recognizer was not ended.
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(cli), 'T', 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ProcessState(recognizer), 'T', 5000);
        QCOMPARE(::kill(pid_t(cli), SIGCONT), 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("veltrino-cli: paused"), err.constData());
        QVERIFY2(err.contains("veltrino-cli: resumed"), err.constData());
        QCOMPARE(testenv::recordedRuns(args).size(), 2);
        QCOMPARE(testenv::readFile(audio("held.lrc")), testenv::readFile(audio("plain.lrc")));
    }
};

QTEST_GUILESS_MAIN(TestCliBatches)
#include "test_cli_batches.moc"
