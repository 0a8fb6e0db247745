// The runner's building blocks on their own: buffers, events, the run timer, the pipe reader and
// the command-line split.

#include "DosTestSupport.h"
#include "TestEnvironment.h"
#include "core/process/ChildProcess.h"
#include "core/process/DosBuffers.h"
#include "core/process/ReadPipe.h"

#include <QSet>
#include <QTest>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using dosprocess::SplitCommandLine;

class TestDosBuffers : public QObject {
    Q_OBJECT

private slots:
    // Adding an empty string changes nothing, and Delete counts from 1: Delete(2, 2) on "abcde"
    // removes "bc" and leaves "ade", and Delete(1, Length()) empties it.
    void syncStringDeleteAll() {
        TSyncString s;
        s.Add(QStringLiteral("abc"));
        s.Add(QString());
        s.Add(QStringLiteral("de"));
        QCOMPARE(s.Length(), 5);
        s.Delete(2, 2);
        QCOMPARE(s.Value(), QStringLiteral("ade"));
        s.Delete(1, s.Length());
        QCOMPARE(s.Length(), 0);
        QVERIFY(s.Value().isEmpty());
    }

    void inputLinesSignalCollapses() {
        TInputLines lines;
        QVERIFY(!lines.Event().IsSet());
        // Add returns the index of the new line and sets the event.
        QCOMPARE(lines.Add(QStringLiteral("_a")), 0);
        QVERIFY(lines.Event().IsSet());
        QCOMPARE(lines.Add(QStringLiteral(" b")), 1);
        lines.Event().Consume();
        // Two adds, one wait: the second signal was folded into the first.
        QVERIFY(!lines.Event().IsSet());
        QCOMPARE(lines.Count(), 2);
        lines.Delete(0);
        QCOMPARE(lines.Strings(0), QStringLiteral(" b"));
    }

    // Unlike the event of TInputLines, a manual-reset event stays set after Consume.
    void manualResetEventStaysSet() {
        TEvent event(TEvent::ManualReset);
        event.SetEvent();
        event.Consume();
        QVERIFY(event.IsSet());
    }

    // Tick raises both counters and sets the event, while NewOutput resets only the one since the
    // last output. Three ticks give 3 and 3, then NewOutput and one tick give 4 and 1.
    void timerCounts() {
        TProcessTimer timer;
        timer.Beginning();
        QVERIFY(timer.Enabled());
        for (int i = 0; i < 3; ++i)
            timer.Tick();
        QCOMPARE(timer.SinceBeginning(), 3);
        QCOMPARE(timer.SinceLastOutput(), 3);
        QVERIFY(timer.Event().IsSet());
        timer.NewOutput();
        timer.Tick();
        QCOMPARE(timer.SinceBeginning(), 4);
        QCOMPARE(timer.SinceLastOutput(), 1);
        // Beginning again: counters back to 0, the timer keeps running.
        timer.Beginning();
        QCOMPARE(timer.SinceBeginning(), 0);
        QVERIFY(timer.Enabled());
        // Ending twice in a row leaves the timer disabled without failing.
        timer.Ending();
        timer.Ending();
        QVERIFY(!timer.Enabled());
    }

    // With no manual Tick, the timer must advance on its own within five seconds while QTRY spins
    // the event loop.
    void timerTicksFromTheEventLoop() {
        TProcessTimer timer;
        timer.Beginning();
        QTRY_VERIFY_WITH_TIMEOUT(timer.SinceBeginning() >= 1, 5000);
        timer.Ending();
    }

    // The 2500 bytes are in the pipe and its write end is closed before the reader exists, so the
    // reader meets all the data and then the end. Reads of at most 1024 give 1024, 1024 and 452.
    void readerChunksAndEnd() {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        const QByteArray data(2500, 'x');
        QCOMPARE(::write(ends[1], data.constData(), data.size()), 2500);
        ::close(ends[1]);
        std::mutex lock;
        QList<int> sizes;
        // The decoder runs on the reader's thread, hence the lock around sizes.
        TReadPipe reader(ends[0], [&](const QByteArray& ABuf) {
            const std::lock_guard guard(lock);
            sizes.append(static_cast<int>(ABuf.size()));
            return QString::fromLatin1(ABuf);
        });
        QTRY_VERIFY_WITH_TIMEOUT(reader.AtEnd(), 5000);
        // The thread is stopped and joined before the descriptor is closed, so it never reads a
        // closed or reused one.
        reader.Terminate();
        reader.WaitFor();
        ::close(ends[0]);
        QCOMPARE(sizes, (QList<int>{1024, 1024, 452}));
        QCOMPARE(reader.ReadString().Take(), QString::fromLatin1(data));
    }

    void readerDebugOutputHasItsCategory() {
        // A folder is always readable for poll, and reading it fails: the reader gives up.
        const dostest::LogCatcher log;
        const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        {
            TReadPipe reader(folder,
                             [](const QByteArray& ABuf) { return QString::fromLatin1(ABuf); });
            // The wait stays inside the block, so the reader is destroyed only after its message
            // has been logged; the check after the block then finds that one message alone.
            QTRY_COMPARE_WITH_TIMEOUT(log.messages().size(), 1, 5000);
        }
        ::close(folder);
        QCOMPARE(log.messages(),
                 QStringList{"veltrino.process|EXCEPTION: TReadPipe Execute Assertion failure"});
    }

    // Each row gives a command line and how SplitCommandLine should divide it; split() supplies a
    // fake file check for the unquoted program paths with blanks.
    void split_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString blank = QStringLiteral("/opt/dir with blanks/prog name");
        QTest::newRow("plain") << "prog a b"
                               << "prog" << QStringList{"a", "b"};
        // Blanks and tabs between the words, and at both ends, produce no empty arguments.
        QTest::newRow("blanks collapse") << "  prog   a \t b  "
                                         << "prog" << QStringList{"a", "b"};
        QTest::newRow("quoted program") << "\"/x y/p\" z"
                                        << "/x y/p" << QStringList{"z"};
        QTest::newRow("quoted argument") << "p \"a b\" c"
                                         << "p" << QStringList{"a b", "c"};
        // These rows follow Windows-style rules. A backslash escapes a following quote, and
        // backslashes before anything else stay as they are. An even run of backslashes before a
        // quote is halved, and the quote then delimits.
        QTest::newRow("escaped quote") << "p a\\\"b"
                                       << "p" << QStringList{"a\"b"};
        QTest::newRow("backslashes kept") << "p C:\\dir\\ x"
                                          << "p" << QStringList{"C:\\dir\\", "x"};
        QTest::newRow("even backslashes then quote") << "p \"a\\\\\" b"
                                                     << "p" << QStringList{"a\\", "b"};
        // A quoted empty string, by contrast, is an argument of its own.
        QTest::newRow("empty argument") << "p \"\" x"
                                        << "p" << QStringList{"", "x"};
        QTest::newRow("quote run") << "p \"a\"\"\"b\""
                                   << "p" << QStringList{"a\"b"};
        // An unquoted program with blanks is found by asking the file check. A path that exists is
        // taken; with none, the program ends at the first blank.
        QTest::newRow("unquoted path with blanks")
            << blank + " -x \"y z\"" << blank << QStringList{"-x", "y z"};
        QTest::newRow("unquoted path, first part exists") << "/opt/dir with"
                                                          << "/opt/dir" << QStringList{"with"};
        QTest::newRow("no such path") << "/nope/a b"
                                      << "/nope/a" << QStringList{"b"};
    }

    void split() {
        QFETCH(QString, line);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QSet<QString> files{QStringLiteral("/opt/dir with blanks/prog name"),
                                  QStringLiteral("/opt/dir")};
        // /opt/dir counts as existing only for the row that needs it, so it cannot compete with
        // the longer path in the other row.
        const auto exists = [&](const QString& p) {
            return files.contains(p) &&
                   (p != QStringLiteral("/opt/dir") || line == "/opt/dir with");
        };
        const auto split = SplitCommandLine(line, exists);
        QCOMPARE(split.program, program);
        QCOMPARE(split.arguments, arguments);
    }

    void quotingRoundTrips_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("simple") << QStringList{"a", "b c"};
        QTest::newRow("quotes") << QStringList{"say \"hi\"", "\"", "\"\""};
        QTest::newRow("backslashes") << QStringList{"C:\\path\\", "a\\\\\"b", "\\", "x\\ y\\"};
        QTest::newRow("empty and tabs") << QStringList{"", "\t", "a\tb"};
        QTest::newRow("paths") << QStringList{"/home/u/my song  two.mp3", "-f.mp3",
                                              QStringLiteral("/home/u/şarkı ünlü ç.mp3"),
                                              "/home/u/\"best\" of.mp3", "\\\\\\"};
    }

    // QuoteArgument and SplitCommandLine must undo each other. With a file check that always says
    // no, every argument comes back unchanged, including empty, tab-only and backslash-ended ones.
    void quotingRoundTrips() {
        QFETCH(QStringList, args);
        QString line = QStringLiteral("prog");
        for (const QString& a : args)
            line += u' ' + QuoteArgument(a);
        const auto split = SplitCommandLine(line, [](const QString&) { return false; });
        QCOMPARE(split.program, QStringLiteral("prog"));
        QCOMPARE(split.arguments, args);
    }

    void quotedProgramRoundTrips_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("blanks") << "/opt/my apps/whisper cli";
        QTest::newRow("quotes") << "/opt/\"quoted\" folder/tool";
        QTest::newRow("quote at the end") << "/opt/odd\"";
        QTest::newRow("backslashes") << "/opt/a\\b\\\\c/tool";
        QTest::newRow("backslash before a quote") << "/opt/a\\\"b/tool";
        QTest::newRow("trailing backslashes") << "/opt/dir\\\\";
        QTest::newRow("non-ASCII") << QStringLiteral("/home/u/şarkı ünlü/ç \"ğ\"/tool");
        QTest::newRow("only a quote") << "\"";
    }

    void quotedProgramRoundTrips() {
        // The program is quoted as the arguments are, and split by the same rules: the program
        // and every argument come back unchanged, whatever the program's path holds.
        QFETCH(QString, program);
        const QStringList args{"a b", "say \"hi\"", "C:\\path\\", "", "ünï"};
        QString line = QuoteArgument(program);
        for (const QString& a : args)
            line += u' ' + QuoteArgument(a);
        const auto split = SplitCommandLine(line, [](const QString&) { return false; });
        QCOMPARE(split.program, program);
        QCOMPARE(split.arguments, args);
    }

    // exceptionClassName must name the derived class ECreateProcessError, not its Exception base.
    void exceptionClassNames() {
        QCOMPARE(exceptionClassName(ECreateProcessError(QString())),
                 QStringLiteral("ECreateProcessError"));
        QCOMPARE(exceptionClassName(Exception(QString())), QStringLiteral("Exception"));
    }
};

VELTRINO_TEST_CORE_MAIN(TestDosBuffers)
#include "test_dosbuffers.moc"
