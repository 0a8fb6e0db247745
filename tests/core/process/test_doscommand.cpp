// TDosCommand against a real child process: lines, ends, stops, limits, input and failures.

#include "DosTestSupport.h"
#include "ScriptedPlatform.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

using dostest::childCommand;
using dostest::Recorder;

namespace {
// Escapes a chunk for the child's out: step.
QString escaped(const QString& AText) {
    // Only CR, LF, NUL and the backslash need escaping. The child's unescape turns \r, \n and \0
    // back into their bytes, and turns a backslash before any other character into that character,
    // so a doubled backslash gives one.
    QString out;
    for (const QChar c : AText) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == QChar(0))
            out += QStringLiteral("\\0");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

// Milliseconds each test waits for a run, or for something the run causes, before failing.
constexpr int RunTimeout = 20000;

} // namespace

class TestDosCommand : public QObject {
    Q_OBJECT

private slots:
    // A fresh ScriptedPlatform per test, so the message boxes and exceptions it records, read
    // through platformDouble->dialogs, start empty every time.
    void init() { platformDouble = std::make_unique<ScriptedPlatform>(); }
    void cleanup() { platformDouble.reset(); }

    // A component that never ran reports no end status and exit code 0, and Stop on it neither
    // throws nor changes the status.
    void idleState() {
        TDosCommand command;
        QCOMPARE(command.EndStatus(), esNone);
        QVERIFY(!command.IsRunning());
        QCOMPARE(command.Priority(), 32);
        QCOMPARE(command.ExitCode(), 0u);
        // Stop with nothing running does nothing.
        command.Stop();
        QCOMPARE(command.EndStatus(), esNone);
    }

    void misuse_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("sendLine");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty command line") << "" << false << "No Commandline to execute";
        QTest::newRow("send with no run") << "x" << true << "DosCommand not running";
    }

    // Both misuses throw EDosCommand at once, before any run starts, so the component stays idle
    // with no end status.
    void misuse() {
        QFETCH(QString, commandLine);
        QFETCH(bool, sendLine);
        QFETCH(QString, message);
        TDosCommand command;
        command.setCommandLine(commandLine);
        try {
            if (sendLine)
                command.SendLine(QStringLiteral("x"), true);
            else
                command.Execute();
            QFAIL("no exception");
        } catch (const EDosCommand& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(!command.IsRunning());
        QCOMPARE(command.EndStatus(), esNone);
    }

    // Each chunk is written by the child in one write; the next one only after the reader has
    // taken the previous one, so the chunks arrive as separate reads. Every case runs with and
    // without an OnNewChar handler, which take different paths through the line splitting.
    void lineSplitting_data() {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("withChars");
        struct Case {
            const char* name;
            QStringList chunks, events, lines;
        };
        const QList<Case> cases{
            {"CR LF in one read", {"a\r\nb\n"}, {"E:a", "E:b"}, {"a", "b"}},
            {"CR | LF across reads", {"a\r", "\nb\n"}, {"E:a", "E:b"}, {"a", "b"}},
            {"CR-only progress", {"10%\r20%\r"}, {"E:10%", "E:20%"}, {"10%", "20%"}},
            {"empty line", {"a\n\nb\n"}, {"E:a", "E:", "E:b"}, {"a", "", "b"}},
            {"beginning then entire", {"12", "3\n"}, {"B:12", "E:123"}, {"123"}},
            {"growing partial", {"1", "2", "3\n"}, {"B:1", "B:12", "E:123"}, {"123"}},
            {"NUL dropped", {QString::fromUtf8("a\0b\0\n", 5)}, {"E:ab"}, {"ab"}},
            {"NUL in a carried line",
             {QString::fromUtf8("x\0", 2), QString::fromUtf8("y\0z\n", 4)},
             {"B:x", "E:xyz"},
             {"xyz"}},
            {"ok without line end", {"ok"}, {"B:ok", "E:ok"}, {"ok"}},
        };
        // Each case is added twice, with and without OnNewChar; with it, the characters recorded
        // must equal the chunks joined.
        for (const Case& c : cases)
            for (const bool withChars : {true, false})
                QTest::addRow("%s%s", c.name, withChars ? " (chars)" : "")
                    << c.chunks << c.events << c.lines << withChars;
    }

    // Each chunk but the last is followed by a wait step in the child, and handshakeAt holds the
    // running byte total after each such chunk. The decoder, on the reader thread, adds up the
    // bytes it sees and, at a boundary, sends the empty line that ends the child's wait. Example:
    // chunks "a\r" and "\nb\n" give the steps out:a\r, wait, out:\nb\n, exit:7 and handshakeAt
    // {2}.
    void lineSplitting() {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, events);
        QFETCH(QStringList, lines);
        QFETCH(bool, withChars);
        QStringList steps;
        QList<int> handshakeAt; // bytes read when the child may go on
        int total = 0;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            steps << QStringLiteral("out:") + escaped(chunks[i]);
            // Characters are counted, which equals bytes since every chunk is ASCII or NUL.
            total += static_cast<int>(chunks[i].size());
            if (i + 1 < chunks.size()) {
                steps << QStringLiteral("wait");
                handshakeAt << total;
            }
        }
        steps << QStringLiteral("exit:7");
        TDosCommand command;
        // setOutputLines appends each entire line to this outside list after what it already
        // holds, as the check on "earlier" shows.
        QStringList outside{QStringLiteral("earlier")};
        command.setOutputLines(&outside);
        Recorder rec;
        rec.attach(command, withChars);
        int bytesRead = 0; // reader thread only
        command.setOnCharDecoding([&](QObject*, const QByteArray& ABuf) {
            bytesRead += static_cast<int>(ABuf.size());
            if (handshakeAt.contains(bytesRead))
                QMetaObject::invokeMethod(
                    &command, [&] { command.SendLine(QString(), true); }, Qt::QueuedConnection);
            return QString::fromUtf8(ABuf);
        });
        command.setCommandLine(childCommand(steps));
        command.Execute();
        QVERIFY(command.IsRunning());
        QCOMPARE(command.EndStatus(), esStill_Active);
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        // A line without an ending is delivered as B: each time it grows, then as E: once it is
        // ended or the output ends, as the "ok" row shows.
        QCOMPARE(rec.events, events + QStringList{"T"});
        QCOMPARE(command.Lines(), lines);
        QCOMPARE(outside, QStringList{"earlier"} + lines);
        QCOMPARE(rec.chars, withChars ? chunks.join(QString()) : QString());
        QCOMPARE(command.EndStatus(), esProcess);
        QCOMPARE(command.ExitCode(), 7u);
        // After the run the process handle reads -1 while the process id is kept, so later checks
        // can still find the child.
        QCOMPARE(command.ProcessInformation().hProcess, -1);
        QVERIFY(command.ProcessInformation().dwProcessId > 0);
    }

    void chunksOfAtMost1024() {
        TDosCommand command;
        QList<int> sizes; // written on the reader thread, read after the run
        command.setOnCharDecoding([&](QObject*, const QByteArray& ABuf) {
            sizes.append(static_cast<int>(ABuf.size()));
            return QString::fromLatin1(ABuf);
        });
        Recorder rec;
        rec.attach(command);
        // 2500 x and a line feed make 2501 bytes, which with reads of at most 1024 means three
        // reads or more.
        command.setCommandLine(childCommand({QStringLiteral("fill:2500:x:\\n")}));
        command.Execute();
        // The handler may not change during a run.
        QVERIFY_THROWS_EXCEPTION(EDosCommand, command.setOnCharDecoding({}));
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        int sum = 0;
        for (const int s : sizes) {
            QVERIFY(s <= 1024);
            sum += s;
        }
        QCOMPARE(sum, 2501);
        QVERIFY(sizes.size() >= 3);
        QCOMPARE(command.Lines(), QStringList{QString(2500, u'x')});
    }

    void characterAcrossChunkBoundary() {
        // 1023 bytes, then the two bytes of é: the first read ends inside the character.
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand({QStringLiteral("fill:1023:a:\\xc3\\xa9\\n")}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        // The é comes out whole: the lone lead byte at the end of the first read is not decoded on
        // its own.
        QCOMPARE(command.Lines(), QStringList{QString(1023, u'a') + QChar(0xE9)});
    }

    void incompleteCharacterAtTheEnd_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("lines");
        const QString bad(QChar::ReplacementCharacter);
        // An unfinished sequence at the end of the output becomes one replacement character, and
        // the unended last line is still kept as a line.
        QTest::newRow("after text") << "ab\\xc3" << QStringList{"ab" + bad};
        QTest::newRow("alone on its line") << "x\\n\\xe2\\x82" << QStringList{"x", bad};
    }

    void incompleteCharacterAtTheEnd() {
        QFETCH(QString, output);
        QFETCH(QStringList, lines);
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand({"out:" + output}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.Lines(), lines);
    }

    // Both coding handlers run on worker threads, yet each call must name the component itself as
    // its sender.
    void codingEventsComeFromTheComponent() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        std::mutex lock; // the events run on the worker's threads
        QList<QObject*> senders;
        command.setOnCharDecoding([&](QObject* ASender, const QByteArray& ABuf) {
            const std::lock_guard guard(lock);
            senders << ASender;
            return QString::fromUtf8(ABuf);
        });
        command.setOnCharEncoding([&](QObject* ASender, const QString& AChars, QByteArray& AOut) {
            const std::lock_guard guard(lock);
            senders << ASender;
            AOut += AChars.toUtf8();
        });
        command.setCommandLine(childCommand({"hexin:2"}));
        command.Execute();
        // Without a line end exactly the two bytes "ok" go out, which is all hexin:2 waits for
        // before printing their hex.
        command.SendLine(QStringLiteral("ok"), false);
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.Lines(), QStringList{"in:6f6b"});
        const std::lock_guard guard(lock);
        QVERIFY(senders.size() >= 2);
        QCOMPARE(senders.count(&command), senders.size());
    }

    // From a line handler, Execute must refuse with "still running". The handler then sends the
    // line that releases the child's wait, so the second line follows.
    void executeWhileRunning() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        rec.onLine = [&](const QString&, TOutputType) {
            try {
                command.Execute();
                QFAIL("no exception");
            } catch (const EDosCommand& e) {
                QCOMPARE(e.message(), QStringLiteral("DosCommand still running"));
            }
            command.SendLine(QStringLiteral("go"), true);
        };
        command.setCommandLine(childCommand({"out:first\\n", "wait", "out:second\\n"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(rec.events, (QStringList{"E:first", "E:second", "T"}));
        QCOMPARE(command.EndStatus(), esProcess);
    }

    // OnTerminated already sees the run as over, so a new Execute is allowed there. The guard on
    // the count keeps the second end from starting a third run, and Lines() holds only the second
    // run's output.
    void executeFromOnTerminated() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        QList<bool> runningOnEntry, runningAfter;
        rec.onTerminated = [&] {
            runningOnEntry << command.IsRunning();
            if (rec.terminated == 1) {
                command.setCommandLine(childCommand({"out:two\\n"}));
                command.Execute();
            }
            runningAfter << command.IsRunning();
        };
        command.setCommandLine(childCommand({"out:one\\n"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 2, RunTimeout);
        QCOMPARE(rec.events, (QStringList{"E:one", "T", "E:two", "T"}));
        QCOMPARE(runningOnEntry, (QList<bool>{false, false}));
        QCOMPARE(runningAfter, (QList<bool>{true, false}));
        QCOMPARE(command.Lines(), QStringList{"two"});
    }

    // The child would sleep a minute after its two lines; Stop in the first line handler ends it
    // instead, with exit code 0 and esStop.
    void stopMidRun() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        rec.onLine = [&](const QString&, TOutputType) { command.Stop(); };
        command.setCommandLine(childCommand({"out:one\\ntwo\\n", "sleep:60000"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        // Both lines were taken in one piece before the stop, so both arrive, then the end.
        QCOMPARE(rec.events, (QStringList{"E:one", "E:two", "T"}));
        QCOMPARE(command.EndStatus(), esStop);
        QCOMPARE(command.ExitCode(), 0u);
        const pid_t pid = static_cast<pid_t>(command.ProcessInformation().dwProcessId);
        // kill with signal 0 only asks whether the process exists. ESRCH means it is gone, zombie
        // included, so it was also waited for.
        QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH); // killed and reaped
    }

    void howTheChildEnded_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<uint>("exitCode");
        QTest::addColumn<int>("signal");
        // Plain exits keep their status as the exit code, with no signal.
        QTest::newRow("exit 0") << QStringList{"exit:0"} << false << 0u << 0;
        // Statuses above 128 are the child's own answer, not a signal.
        QTest::newRow("exit 129") << QStringList{"exit:129"} << false << 129u << 0;
        QTest::newRow("exit 255") << QStringList{"exit:255"} << false << 255u << 0;
        // A death by signal reads as 128 plus the signal, so 11 gives 139 and 9 gives 137, and
        // TermSignal names the signal.
        QTest::newRow("crash") << QStringList{"raise:11"} << false << 139u << int(SIGSEGV);
        QTest::newRow("killed by another")
            << QStringList{"raise:9"} << false << 137u << int(SIGKILL);
        // Stop ends the child with SIGKILL but reports exit code 0.
        QTest::newRow("stopped") << QStringList{"out:up\\n", "sleep:60000"} << true << 0u
                                 << int(SIGKILL);
    }

    void howTheChildEnded() {
        QFETCH(QStringList, steps);
        QFETCH(bool, stop);
        QFETCH(uint, exitCode);
        QFETCH(int, signal);
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        if (stop)
            rec.onLine = [&](const QString&, TOutputType) { command.Stop(); };
        command.setCommandLine(childCommand(steps));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.EndStatus(), stop ? esStop : esProcess);
        QCOMPARE(command.ExitCode(), exitCode);
        QCOMPARE(command.TermSignal(), signal);
    }

    // OnTerminateProcess is asked once, with ACanTerminate first true. Answering false ends the
    // run as stopped while the child keeps running.
    void keptAliveByOnTerminateProcess() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        int asked = 0;
        command.setOnTerminateProcess([&](TDosCommand*, bool& ACanTerminate) {
            ++asked;
            QVERIFY(ACanTerminate);
            ACanTerminate = false;
        });
        rec.onLine = [&](const QString&, TOutputType) { command.Stop(); };
        command.setCommandLine(childCommand({"out:up\\n", "wait"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(asked, 1);
        QCOMPARE(command.EndStatus(), esStop);
        QCOMPARE(command.ExitCode(), 259u);
        const pid_t pid = static_cast<pid_t>(command.ProcessInformation().dwProcessId);
        QCOMPARE(::kill(pid, 0), 0); // still running, unattached
        ::kill(pid, SIGKILL);
    }

    void keptChildGoesOnUnattached() {
        // Once the run is over, the kept child writes more than a pipe holds, then says so
        // through a file.
        const QTemporaryDir dir;
        // The child waits for the go file, which is created only after the run has ended, before
        // writing 300001 bytes and then creating wrote.
        const QString go = dir.filePath(QStringLiteral("go"));
        const QString wrote = dir.filePath(QStringLiteral("wrote"));
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setOnTerminateProcess(
            [](TDosCommand*, bool& ACanTerminate) { ACanTerminate = false; });
        rec.onLine = [&](const QString&, TOutputType) { command.Stop(); };
        command.setCommandLine(childCommand(
            {"out:up\\n", "waitfile:" + go, "fill:300000:x:\\n", "touch:" + wrote, "sleep:60000"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        const pid_t pid = static_cast<pid_t>(command.ProcessInformation().dwProcessId);
        // In /proc/<pid>/stat the state follows the closing parenthesis of the name, with Z for a
        // zombie; the file goes away once the process is reaped.
        const QString proc = QStringLiteral("/proc/%1/stat").arg(pid);
        QVERIFY(testenv::writeFile(go, {}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(wrote), RunTimeout);
        // Still running after its writes: not ended by them, and no zombie either.
        const QByteArray stat = testenv::readFile(proc);
        QVERIFY2(!stat.isEmpty() && !stat.contains(") Z "), stat.constData());
        QCOMPARE(::kill(pid, SIGKILL), 0);
        // Reaped as it ends, not left a zombie until some later run.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(proc), RunTimeout);
    }

    // The child closes its input before saying ready, so the handler's SendLine fails with EPIPE.
    // The run ends as esError, one message box shows the error code, and the child is killed.
    void writeFailureEndsTheRun() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        rec.onLine = [&](const QString&, TOutputType) {
            command.SendLine(QStringLiteral("x"), true);
        };
        command.setCommandLine(childCommand({"closein", "out:ready\\n", "sleep:60000"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.EndStatus(), esError);
        // The platform double records each message box instead of showing it.
        const auto& boxes = platformDouble->dialogs.boxes;
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Exception\r\nFailed to write to pipe. Error code: %1").arg(EPIPE));
        // A failed run leaves no child behind.
        const pid_t pid = static_cast<pid_t>(command.ProcessInformation().dwProcessId);
        QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
    }

    void sendLine_data() {
        QTest::addColumn<QStringList>("texts"); // "_" prefix: with line end
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("hex");
        // A line end adds CR LF (0d0a) to the text. hexin:N reads exactly N bytes, so bytes must
        // equal what is sent.
        QTest::newRow("with line end") << QStringList{"_abc"} << 5 << "6162630d0a";
        QTest::newRow("without line end") << QStringList{" abc"} << 3 << "616263";
        // An empty text without a line end sends nothing; then "xyz" and an empty line with its
        // end give 3 + 2 = 5 bytes.
        QTest::newRow("empty line dropped, next sent")
            << QStringList{" ", " xyz", "_"} << 5 << "78797a0d0a";
    }

    void sendLine() {
        QFETCH(QStringList, texts);
        QFETCH(int, bytes);
        QFETCH(QString, hex);
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand({QStringLiteral("hexin:%1").arg(bytes)}));
        command.Execute();
        for (const QString& t : texts)
            command.SendLine(t.mid(1), t.startsWith(u'_'));
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(rec.events, (QStringList{"E:in:" + hex, "T"}));
    }

    void largeLineToAnAnsweringChild() {
        // The child writes back what it reads; a line larger than both pipes together only gets
        // through while its answer is being taken.
        // No line handler: the growing partial line is announced in every chunk, which a
        // recording handler would copy again and again.
        TDosCommand command;
        int terminated = 0;
        command.setOnTerminated([&](TDosCommand*) { ++terminated; });
        // The line is longer than a line keeps by default.
        command.setMaxLineLength(0);
        command.setCommandLine(childCommand({"echo"}));
        command.Execute();
        const QString line(300000, QLatin1Char('x'));
        command.SendLine(line, true);
        // echo only ends with its input, so the test stops the run itself once the answer is back.
        QTRY_VERIFY_WITH_TIMEOUT(command.Lines().contains(line), RunTimeout);
        command.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, RunTimeout);
    }

    // With InputToOutput, the sent line is added to the pending prompt "Name: ", which then
    // arrives as the entire line "Name: bob". The outside list gets that line, but Lines() keeps
    // only what the child wrote.
    void inputEchoCompletesThePrompt() {
        TDosCommand command;
        QStringList outside;
        command.setOutputLines(&outside);
        command.setInputToOutput(true);
        Recorder rec;
        rec.attach(command);
        rec.onLine = [&](const QString& ALine, TOutputType AType) {
            if (AType == otBeginningOfLine && ALine == QStringLiteral("Name: "))
                command.SendLine(QStringLiteral("bob"), true);
        };
        command.setCommandLine(childCommand({"out:first\\nName:\\x20", "hexin:5"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(rec.events,
                 (QStringList{"E:first", "B:Name: ", "E:Name: bob", "E:in:626f620d0a", "T"}));
        QCOMPARE(outside, (QStringList{"first", "Name: bob", "in:626f620d0a"}));
        QCOMPARE(command.Lines(), (QStringList{"first", "in:626f620d0a"}));
    }

    void missingProgram_data() {
        QTest::addColumn<bool>("handled");
        QTest::newRow("message box") << false;
        QTest::newRow("OnExecuteError handles it") << true;
    }

    // A program that does not exist is reported through OnExecuteError as ECreateProcessError,
    // with IsRunning already false. Unless the handler sets AHandled, a message box is shown, and
    // boxesAtEnd proves it comes before OnTerminated.
    void missingProgram() {
        QFETCH(bool, handled);
        const QString line = QStringLiteral("/nonexistent/veltrino-nothing --flag");
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        QStringList errors;
        command.setOnExecuteError([&](TDosCommand*, const Exception& AE, bool& AHandled) {
            errors << exceptionClassName(AE) + u'|' + AE.message();
            QVERIFY(!command.IsRunning());
            AHandled = handled;
        });
        int boxesAtEnd = -1;
        rec.onTerminated = [&] {
            boxesAtEnd = static_cast<int>(platformDouble->dialogs.boxes.size());
        };
        command.setCommandLine(line);
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        const QString message =
            QStringLiteral("Error creating Process: %1 - (No such file or directory)").arg(line);
        QCOMPARE(errors, QStringList{"ECreateProcessError|" + message});
        // Only the end event is expected, since no line was ever read.
        QCOMPARE(rec.events, QStringList{"T"});
        QCOMPARE(command.EndStatus(), esError);
        QCOMPARE(command.ExitCode(), 0u);
        const auto& boxes = platformDouble->dialogs.boxes;
        QCOMPARE(boxesAtEnd, handled ? 0 : 1);
        if (!handled) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].text, "ECreateProcessError\r\n" + message);
            QCOMPARE(boxes[0].caption,
                     QFileInfo(QCoreApplication::applicationFilePath()).fileName());
            QCOMPARE(boxes[0].flags, 0x2010);
        }
    }

    // Descriptors are used up so that the worker cannot open its pipes. The run then ends with
    // only the terminated event, esError and one box naming EMFILE.
    void pipeFailure() {
#ifdef __SANITIZE_ADDRESS__
        // The sanitizers' own checks open pipes, and this test takes every descriptor away; it
        // runs in the ThreadSanitizer tree (tools/tsan-process.sh) instead.
        QSKIP("needs a build without AddressSanitizer");
#endif
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand({"out:x\\n"}));
        // Leave exactly the four descriptors that Execute takes (the run timer's event and the
        // worker's three), so that the worker's pipes are the first thing to fail.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // A soft limit of 128 keeps the dup loop below short; the saved limit is put back after
        // the run.
        low.rlim_cur = 128;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        QList<int> filler;
        // Calling dup(0) until it fails takes every free descriptor.
        for (int fd; (fd = ::dup(0)) >= 0;)
            filler << fd;
        for (int i = 0; i < 4; ++i)
            ::close(filler.takeLast());
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        for (const int fd : filler)
            ::close(fd);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(command.EndStatus(), esError);
        QCOMPARE(rec.events, QStringList{"T"});
        const auto& boxes = platformDouble->dialogs.boxes;
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, "ECreatePipeError\r\nError creating Pipe: " +
                                    QString::fromLocal8Bit(std::strerror(EMFILE)));
    }

    // A failed start logs exactly one debug message under the veltrino.process category, even when
    // OnExecuteError handles it.
    void workerDebugOutputHasItsCategory() {
        const dostest::LogCatcher log;
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setOnExecuteError(
            [](TDosCommand*, const Exception&, bool& AHandled) { AHandled = true; });
        command.setCommandLine(QStringLiteral("/nonexistent/veltrino-nothing"));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        const QStringList messages = log.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral(
                     "veltrino.process|EXCEPTION: TDosThread Error creating Process")),
                 qPrintable(messages[0]));
    }

    void programPathWithBlanks_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("quoted");
        QTest::newRow("quoted") << "dir with blanks" << true;
        QTest::newRow("unquoted") << "dir with blanks" << false;
        // Quoted as every argument is, and read back by the same rules.
        QTest::newRow("quotes in the folder") << "say \"hi\" there" << true;
        QTest::newRow("backslash at the folder's end") << "back\\slash\\" << true;
        QTest::newRow("non-ASCII and a quote") << QStringLiteral("şarkı \"ünlü\"") << true;
    }

    // The child is copied into a folder with blanks, under a name with a blank, and started with
    // or without quotes. arg:612062 is the hex of the quoted argument a b, so the arguments after
    // the path split as usual.
    void programPathWithBlanks() {
        QFETCH(QString, folder);
        QFETCH(bool, quoted);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString program = dir.path() + u'/' + folder + QStringLiteral("/test child");
        QVERIFY(QFile::copy(dostest::childPath(), program));
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine((quoted ? QuoteArgument(program) : program) +
                               QStringLiteral(" out:hi\\n args \"a b\""));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(command.Lines(), (QStringList{"hi", "arg:612062"}));
        QCOMPARE(command.EndStatus(), esProcess);
    }

    // Each argument is quoted by childCommand and passes through a real start. The child prints it
    // as the hex of its bytes, which must equal the UTF-8 of the original.
    void argumentsRoundTrip() {
        const QStringList args{"plain", "two words", "say \"hi\"", "C:\\path\\", "a\\\\\"b",
                               "",      "\\\"",      "tab\there",  "ünïcode"};
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand(QStringList{"args"} + args));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QStringList expected;
        for (const QString& a : args)
            expected << QStringLiteral("arg:") + QString::fromLatin1(a.toUtf8().toHex());
        QCOMPARE(command.Lines(), expected);
    }

    // The working folder, an added variable, an inherited one and the priority class must all
    // reach the child.
    void folderEnvironmentAndPriority() {
        QTemporaryDir dir;
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCurrentDir(dir.path());
        command.Environment() << QStringLiteral("VELTRINO_RUNNER_TEST=yes");
        command.setPriority(0x40); // IDLE_PRIORITY_CLASS: the lowest
        command.setCommandLine(
            childCommand({"pwd", "env:VELTRINO_RUNNER_TEST", "env:HOME", "nice"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        // The class moves the child's nice value from ours (19 when the test runs at 0).
        const int lowest = std::min(::getpriority(PRIO_PROCESS, 0) + 19, 19);
        // The folder is compared in canonical form, since getcwd in the child gives the path
        // without symbolic links.
        QCOMPARE(command.Lines(), (QStringList{QFileInfo(dir.path()).canonicalFilePath(), "yes",
                                               testenv::home(), QString::number(lowest)}));
    }

    void environmentAsItWasWhenTheRunStarted() {
        // The worker starts the child later, on its own thread; a change made meanwhile on the
        // interface thread is not the child's.
        qputenv("VELTRINO_RUNNER_LATE", "at start");
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.setCommandLine(childCommand({"env:VELTRINO_RUNNER_LATE"}));
        command.Execute();
        // The value is changed right after Execute returns, while the worker may not yet have
        // started the child.
        qputenv("VELTRINO_RUNNER_LATE", "changed afterwards");
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        qunsetenv("VELTRINO_RUNNER_LATE");
        QCOMPARE(command.Lines(), QStringList{"at start"});
    }

    void environmentPassesAsBytes_data() {
        QTest::addColumn<QStringList>("additions");
        QTest::newRow("ours alone") << QStringList{};
        QTest::newRow("ours and additions") << QStringList{"VELTRINO_RUNNER_ADDED=1"};
    }

    // The same bytes must arrive whether the inherited environment goes alone or merged with
    // additions.
    void environmentPassesAsBytes() {
        // A value in no encoding at all, as another program may have left it.
        QFETCH(QStringList, additions);
        qputenv("VELTRINO_RUNNER_RAW", QByteArray("caf\xe9 \xff\xfe"));
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        command.Environment() = additions;
        command.setCommandLine(childCommand({"envhex:VELTRINO_RUNNER_RAW"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        qunsetenv("VELTRINO_RUNNER_RAW");
        QCOMPARE(command.Lines(), QStringList{"636166e920fffe"});
    }

    // Destroying the component mid-run kills the child even though OnTerminateProcess would keep
    // it. The recorder then hears neither the end nor anything later.
    void destroyedDuringRun() {
        auto command = std::make_unique<TDosCommand>();
        Recorder rec;
        rec.attach(*command);
        command->setOnTerminateProcess([&](TDosCommand*, bool& ACanTerminate) {
            ACanTerminate = false; // must not keep the child of a destroyed component
        });
        command->setCommandLine(childCommand({"out:up\\n", "sleep:60000"}));
        command->Execute();
        // Waits for the first line, and then for the process id, so the child is surely running
        // when the component goes.
        QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 1, RunTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(command->ProcessInformation().dwProcessId > 0, RunTimeout);
        const pid_t pid = static_cast<pid_t>(command->ProcessInformation().dwProcessId);
        command.reset();
        QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
        // Nothing queued by the ended run reaches anyone afterwards.
        QCoreApplication::processEvents();
        QCOMPARE(rec.events, QStringList{"E:up"});
        QCOMPARE(rec.terminated, 0);
    }

    void destroyedWhileAskingToTerminate() {
        // The handler asks a modal question; meanwhile its window goes, and the component too.
        auto command = std::make_unique<TDosCommand>();
        Recorder rec;
        rec.attach(*command);
        rec.onLine = [&](const QString&, TOutputType) { command->Stop(); };
        pid_t pid = 0;
        int answered = 0;
        command->setOnTerminateProcess([&](TDosCommand* ASender, bool& ACanTerminate) {
            pid = static_cast<pid_t>(ASender->ProcessInformation().dwProcessId);
            QEventLoop question;
            // The single shot runs inside the handler's own loop and destroys the component while
            // the handler is still on the stack.
            QTimer::singleShot(0, &question, [&] {
                command.reset();
                question.quit();
            });
            question.exec();
            // Everything the handler reaches from here must still be there.
            ACanTerminate = false;
            ++answered;
        });
        command->setCommandLine(childCommand({"out:up\\n", "sleep:60000"}));
        command->Execute();
        QTRY_COMPARE_WITH_TIMEOUT(answered, 1, RunTimeout);
        // The component was destroyed inside the handler, yet the child is gone and no end was
        // delivered.
        QVERIFY(!command);
        QVERIFY(pid > 0);
        QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
        QCoreApplication::processEvents();
        QCOMPARE(rec.events, QStringList{"E:up"});
        QCOMPARE(rec.terminated, 0);
    }

    void destroyedByItsOwnLineHandler() {
        // Three lines arrive in one delivery; the first one's handler destroys the component.
        auto* command = new TDosCommand;
        QStringList seen;
        command->setOnNewLine([&](TDosCommand*, const QString& ALine, TOutputType) {
            seen << ALine;
            // Deleting the component from its own handler must stop the two lines still pending in
            // the same delivery.
            delete command;
        });
        command->setCommandLine(childCommand({"out:a\\nb\\nc\\n", "sleep:60000"}));
        command->Execute();
        // Once the first line arrives, processing events gives any pending delivery its chance;
        // only "a" may ever have been seen.
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), RunTimeout);
        QCoreApplication::processEvents();
        QCOMPARE(seen, QStringList{"a"});
    }

    // A line handler that runs a nested event loop must finish before the next line or the end is
    // delivered, though both arrive while it loops.
    void handlerRunningTheEventLoopKeepsOrder() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        rec.onLine = [&](const QString& ALine, TOutputType) {
            if (ALine != QStringLiteral("a"))
                return;
            // The empty line releases the child's wait, so "b" and the end are written while the
            // handler is still looping.
            command.SendLine(QString(), true);
            // The rest of the run arrives meanwhile; none of it may overtake this handler.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            rec.events << QStringLiteral("end of a");
        };
        command.setCommandLine(childCommand({"out:a\\n", "wait", "out:b\\n"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(rec.events, (QStringList{"E:a", "end of a", "E:b", "T"}));
    }

    // An exception from a line handler goes to the platform's exception display, and the next line
    // is still delivered.
    void handlerExceptionShownAndDeliveryGoesOn() {
        TDosCommand command;
        Recorder rec;
        rec.attach(command);
        rec.onLine = [&](const QString& ALine, TOutputType) {
            if (ALine == QStringLiteral("a"))
                throw Exception(QStringLiteral("handler failed"));
        };
        command.setCommandLine(childCommand({"out:a\\nb\\n"}));
        command.Execute();
        QTRY_COMPARE_WITH_TIMEOUT(rec.terminated, 1, RunTimeout);
        QCOMPARE(rec.events, (QStringList{"E:a", "E:b", "T"}));
        QCOMPARE(platformDouble->dialogs.exceptions, QStringList{"handler failed"});
    }

private:
    std::unique_ptr<ScriptedPlatform> platformDouble;
};

VELTRINO_TEST_CORE_MAIN(TestDosCommand)
#include "test_doscommand.moc"
