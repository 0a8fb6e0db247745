/*
 * Tests BuildRecognizerCommandLine, which turns a TRecognizerArguments into one quoted command
 * line. Most checks split that line back with dosprocess::SplitCommandLine and compare the program
 * and argument list. The aggregate fields come in this order: program, model, input, language,
 * line length, format flag (with its leading blank) and output base. Further fields (Translate,
 * Prompt, VadModel, NoGpu, WordJson) add arguments at fixed places. LanguageCodeOf and ShortPath
 * are tested at the end.
 */
#include "TestEnvironment.h"
#include "core/app/recognizer/RecognizerCommand.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/process/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates an empty file, or truncates an existing one. QFile closes it when f goes out of scope.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

// Registering the type lets TRecognizerArguments serve as a QTest data column, as the options
// table needs.
Q_DECLARE_METATYPE(TRecognizerArguments)

class TestRecognizerCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each path must come back as one unchanged argument after building and splitting. The rows
    // cover blanks, embedded quotes, backslashes at the end or before a quote, a leading dash,
    // non-ASCII text, the empty string and a path of only backslashes.
    void quotedPathsArriveUnchanged_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/home/u/song.mp3";
        QTest::newRow("blanks") << "/home/u/my song  two.mp3";
        QTest::newRow("quotes") << "/home/u/\"best\" of.mp3";
        QTest::newRow("trailing backslash") << "/home/u/odd\\";
        QTest::newRow("backslashes before quote") << "/home/u/a\\\\\"b\\.mp3";
        QTest::newRow("leading dash") << "-f.mp3";
        QTest::newRow("non-ASCII") << QStringLiteral("/home/u/şarkı ünlü ç.mp3");
        QTest::newRow("empty") << "";
        QTest::newRow("only backslashes") << "\\\\\\";
    }
    void quotedPathsArriveUnchanged() {
        QFETCH(QString, path);
        // The same path fills the model, input and output base, so every quoted position is
        // tested. The format flag is given as " -osrt" and must come back as the bare argument
        // "-osrt".
        const TRecognizerArguments args{QStringLiteral("/opt/v/whisper/whisper-cli"),
                                        path,
                                        path,
                                        QStringLiteral("auto"),
                                        QStringLiteral("40"),
                                        QStringLiteral(" -osrt"),
                                        path};
        const QString line = BuildRecognizerCommandLine(args);
        QVERIFY(line.startsWith(QStringLiteral("\"/opt/v/whisper/whisper-cli\" -m ")));
        // The runner's own splitting hands the child these arguments.
        const auto parts = dosprocess::SplitCommandLine(line, [](const QString&) { return false; });
        QCOMPARE(parts.program, QStringLiteral("/opt/v/whisper/whisper-cli"));
        const QStringList split = parts.arguments;
        // "-ml 40" and "-sow" appear because the line length here is a positive number.
        const QStringList expected{QStringLiteral("-m"),   path,
                                   QStringLiteral("-f"),   path,
                                   QStringLiteral("-l"),   QStringLiteral("auto"),
                                   QStringLiteral("-ml"),  QStringLiteral("40"),
                                   QStringLiteral("-sow"), QStringLiteral("-osrt"),
                                   QStringLiteral("-of"),  path};
        QCOMPARE(split, expected);
    }

    // The exact text is compared. Paths are quoted, while the language and the flags are not. "0",
    // "-5" and "4x" all leave out both "-ml" and "-sow"; only "40" adds them.
    void commandLineText_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lineLength");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral(
            "\"/p/whisper/whisper-cli\" -m \"/p/whisper/ggml-base.bin\" -f \"/a/s.mp3\"");
        QTest::newRow("auto, 40") << "auto"
                                  << "40" << head + " -l auto -ml 40 -sow -olrc -of \"/w/temp\"";
        QTest::newRow("code, 0") << "lzh"
                                 << "0" << head + " -l lzh -olrc -of \"/w/temp\"";
        QTest::newRow("negative") << "en"
                                  << "-5" << head + " -l en -olrc -of \"/w/temp\"";
        QTest::newRow("not a number") << "en"
                                      << "4x" << head + " -l en -olrc -of \"/w/temp\"";
    }
    void commandLineText() {
        QFETCH(QString, language);
        QFETCH(QString, lineLength);
        QFETCH(QString, expected);
        const TRecognizerArguments args{QStringLiteral("/p/whisper/whisper-cli"),
                                        QStringLiteral("/p/whisper/ggml-base.bin"),
                                        QStringLiteral("/a/s.mp3"),
                                        language,
                                        lineLength,
                                        QStringLiteral(" -olrc"),
                                        QStringLiteral("/w/temp")};
        QCOMPARE(BuildRecognizerCommandLine(args), expected);
    }

    // Each recognition option adds exactly its arguments, always in the same place, and nothing
    // at its default: the plain command line stays byte for byte what it was.
    void optionsAddTheirArgumentsInTheirPlace_data() {
        // Each row gives the arguments it expects at two fixed places. Everything else must match
        // the plain command line.
        QTest::addColumn<TRecognizerArguments>("args");
        QTest::addColumn<QStringList>("between"); // after "-l auto", before "-ml 40 -sow"
        QTest::addColumn<QStringList>("atEnd");   // after the format flag, before "-of"
        const TRecognizerArguments plain{QStringLiteral("/p/whisper-cli"),
                                         QStringLiteral("/p/m.bin"),
                                         QStringLiteral("/a/s.mp3"),
                                         QStringLiteral("auto"),
                                         QStringLiteral("40"),
                                         QStringLiteral(" -osrt"),
                                         QStringLiteral("/w/temp")};
        // Default options add no arguments.
        QTest::newRow("defaults") << plain << QStringList() << QStringList();
        TRecognizerArguments a = plain;
        a.Translate = true;
        QTest::newRow("translate") << a << QStringList{"-tr"} << QStringList();
        a = plain;
        // A prompt with quotes, a comma, a dash, inner backslashes and a trailing backslash must
        // come back as exactly one argument after "--prompt".
        a.Prompt = QStringLiteral("Zoë \"O'Neil\", -f \\ C:\\ end\\");
        QTest::newRow("prompt") << a << QStringList{"--prompt", a.Prompt} << QStringList();
        a = plain;
        // A prompt that looks like options must stay a single argument after "--prompt" and not
        // become a second "-l".
        a.Prompt = QStringLiteral("-l en");
        QTest::newRow("prompt like an option") << a << QStringList{"--prompt", "-l en"}
                                               << QStringList();
        a = plain;
        // A VAD model path with a blank adds "--vad", "-vm" and the path as one argument.
        a.VadModel = QStringLiteral("/p/my whisper/ggml-silero-vad.bin");
        QTest::newRow("skip silence") << a << QStringList{"--vad", "-vm", a.VadModel}
                                      << QStringList();
        a = plain;
        a.NoGpu = true;
        QTest::newRow("no gpu") << a << QStringList{"-ng"} << QStringList();
        a = plain;
        a.WordJson = true;
        // WordJson adds "-ojf" after the format flag, not in the middle group.
        QTest::newRow("word times") << a << QStringList() << QStringList{"-ojf"};
        // a still has WordJson set, so the "all" row combines every option. The middle group keeps
        // the order -tr, --prompt, --vad -vm, -ng.
        a.Translate = true;
        a.Prompt = QStringLiteral("names");
        a.VadModel = QStringLiteral("/v.bin");
        a.NoGpu = true;
        QTest::newRow("all") << a
                             << QStringList{"-tr", "--prompt", "names", "--vad", "-vm", "/v.bin",
                                            "-ng"}
                             << QStringList{"-ojf"};
    }
    void optionsAddTheirArgumentsInTheirPlace() {
        QFETCH(TRecognizerArguments, args);
        QFETCH(QStringList, between);
        QFETCH(QStringList, atEnd);
        const QStringList expected = QStringList{"-m", "/p/m.bin", "-f", "/a/s.mp3", "-l", "auto"} +
                                     between + QStringList{"-ml", "40", "-sow", "-osrt"} + atEnd +
                                     QStringList{"-of", "/w/temp"};
        const auto split = dosprocess::SplitCommandLine(BuildRecognizerCommandLine(args),
                                                        [](const QString&) { return false; });
        QCOMPARE(split.program, QStringLiteral("/p/whisper-cli"));
        QCOMPARE(split.arguments, expected);
        // With no options, the exact text is compared as well, so the spacing and quoting of the
        // plain line stay fixed.
        if (between.isEmpty() && atEnd.isEmpty())
            QCOMPARE(BuildRecognizerCommandLine(args),
                     QStringLiteral("\"/p/whisper-cli\" -m \"/p/m.bin\" -f \"/a/s.mp3\" -l auto "
                                    "-ml 40 -sow -osrt -of \"/w/temp\""));
    }

    // Here the predicate really checks for files. A plain file "My" exists as a prefix of the
    // tool's folder "My Apps", yet the quoted program must be taken whole, with "-m" as its first
    // argument.
    void toolInAFolderWithABlankIsStartedWhole() {
        // ".../My" exists beside ".../My Apps/": the runner must still start the recognizer.
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("My")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("My Apps/whisper")));
        const QString tool = dir.filePath(QStringLiteral("My Apps/whisper/whisper-cli"));
        touch(tool);
        const TRecognizerArguments args{tool,
                                        QStringLiteral("/m.bin"),
                                        QStringLiteral("/a.mp3"),
                                        QStringLiteral("auto"),
                                        QStringLiteral("0"),
                                        QStringLiteral(" -olrc"),
                                        QStringLiteral("/w/temp")};
        const auto split =
            dosprocess::SplitCommandLine(BuildRecognizerCommandLine(args),
                                         [](const QString& p) { return QFileInfo(p).isFile(); });
        QCOMPARE(split.program, tool);
        QCOMPARE(split.arguments.first(), QStringLiteral("-m"));
    }

    // The code is the text inside the bracket pair. A "]" before the "[" is ignored, as in "] x
    // [ab]" giving "ab". A missing "[" or a missing closing "]" gives an empty string.
    void languageCode_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("code");
        QTest::newRow("english") << "English [en]"
                                 << "en";
        QTest::newRow("parentheses") << "Chinese (Literary) [lzh]"
                                     << "lzh";
        QTest::newRow("no bracket") << "English"
                                    << "";
        QTest::newRow("no closing") << "English [en"
                                    << "";
        QTest::newRow("closing before opening") << "] x [ab]"
                                                << "ab";
    }
    void languageCode() {
        QFETCH(QString, item);
        QFETCH(QString, code);
        QCOMPARE(LanguageCodeOf(item), code);
    }

    // For a file that does not exist, ShortPath returns an empty string. Once the file is created,
    // the path comes back as given, blank included.
    void shortPath() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a b.mp3"));
        QCOMPARE(ShortPath(file), QString());
        touch(file);
        QCOMPARE(ShortPath(file), file);
    }
};

VELTRINO_TEST_CORE_MAIN(TestRecognizerCommand)
#include "test_recognizercommand.moc"
