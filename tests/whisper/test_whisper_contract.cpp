// The real whisper-cli, run the way the application runs it, must keep the promises the
// application relies on: it accepts the argument list, names the audio length in its
// "main: processing" line, and writes its output under the -of base. The tensor-less test model
// makes it run its whole pipeline in about a second without recognising any words.
// A tree whose whisper-cli has the Vulkan GPU backend also shows that it writes the same bytes as
// the processor-only build of the same source, with the GPU allowed and with -ng, and that it never
// runs on a software Vulkan device (Mesa's llvmpipe), which crashes it.

#include "GeneratedAudio.h"
#include "TestEnvironment.h"
#include "core/app/recognizer/ConsoleLines.h"
#include "core/app/recognizer/SpokenLanguages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using testenv::readFile;
using testenv::writeFile;

constexpr int kSampleRate = 16000;
constexpr double kSeconds = 2.5;
constexpr int kRunTimeoutMs = 180000;

// A tone that glides, so encoders have something to encode.
QByteArray makeWav(double seconds) {
    return ToneWav(seconds, kSampleRate);
}

// The encoder that turns the WAV into the given format, with its arguments.
struct Encoder {
    QString program;
    QStringList arguments;
};

Encoder encoderFor(const QString& format, const QString& wav, const QString& out) {
    if (format == QLatin1String("mp3"))
        return {QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, out}};
    if (format == QLatin1String("ogg"))
        return {QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-o"), out, wav}};
    return {QStringLiteral("flac"), {QStringLiteral("-s"), QStringLiteral("-o"), out, wav}};
}

struct Run {
    int exitCode = -1;
    bool finished = false;
    QStringList lines;
};

// The environment the tool runs in: the test's own, without a device choice for ggml-vulkan that
// a developer may have set, so the tool's own choice of device is what is checked.
QProcessEnvironment toolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GGML_VK_VISIBLE_DEVICES"));
    return env;
}

// Splits the argument part of a command line built like the application's (tool path unquoted,
// then the arguments with the paths in double quotes) and runs it from an unrelated folder.
Run runCommandLine(const QString& tool, const QString& commandLine, const QString& workingDir,
                   const QProcessEnvironment& env = toolEnvironment()) {
    Run run;
    if (!commandLine.startsWith(tool + QLatin1Char(' ')))
        return run;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(workingDir);
    p.setProcessEnvironment(env);
    p.start(tool, QProcess::splitCommand(commandLine.mid(tool.size() + 1)));
    run.finished = p.waitForFinished(kRunTimeoutMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished();
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.lines = QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'));
    for (auto& line : run.lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return run;
}

QString q(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

bool consoleHas(const Run& run, const QString& text) {
    return !run.lines.filter(text).isEmpty();
}

// The console lines that carry results rather than paths or timings: the audio length and the
// language the tool detected.
QStringList resultLines(const Run& run) {
    QStringList lines;
    for (const QString& line : run.lines)
        if (line.startsWith(QLatin1String("main: processing")) ||
            line.contains(QLatin1String("auto-detected language")))
            lines << line;
    return lines;
}

// One run that writes every output type, and what it wrote, by extension.
struct Outcome {
    Run run;
    QMap<QString, QByteArray> outputs;
};

const QStringList kOutputTypes = {QStringLiteral("lrc"), QStringLiteral("srt"),
                                  QStringLiteral("vtt"), QStringLiteral("txt")};

// Mesa's software Vulkan driver description, if installed: with only it offered to the loader,
// the sole Vulkan device is a CPU-type one.
QString softwareVulkanDriver() {
    for (const QString& dir :
         {QStringLiteral("/usr/share/vulkan/icd.d"),
          QStringLiteral("/usr/local/share/vulkan/icd.d"), QStringLiteral("/etc/vulkan/icd.d")}) {
        const QStringList found =
            QDir(dir).entryList({QStringLiteral("lvp_icd*.json")}, QDir::Files, QDir::Name);
        if (!found.isEmpty())
            return dir + QLatin1Char('/') + found.first();
    }
    return {};
}

} // namespace

class TestWhisperContract : public QObject {
    Q_OBJECT
    QTemporaryDir FRoot;
    QString FTool;  // a copy in a moved folder whose path has blanks and non-ASCII letters
    QString FModel; // likewise
    QString FInputDir;
    QString FWorkDir;
    QString FElsewhere;
    QString FReferenceTool;                 // the processor-only build, beside a GPU build
    QHash<QString, Outcome> FReferenceRuns; // by input format, made on first use

    QString commandLine(const QString& model, const QString& input, const QString& flag) const {
        return FTool + QStringLiteral(" -m ") + q(model) + QStringLiteral(" -f ") + q(input) +
               QStringLiteral(" -l auto -ml 40 -sow ") + flag + QStringLiteral(" -of ") +
               q(FWorkDir + QStringLiteral("/temp"));
    }

    void emptyWorkDir() const {
        QDir work(FWorkDir);
        for (const QString& name : work.entryList(QDir::Files | QDir::Hidden))
            work.remove(name);
    }

    // The generated 2.5 s input in the given format, made on first use. Empty on failure, with
    // `skip` set when only a missing encoder is to blame.
    QString inputOf(const QString& format, QString* skip) const {
        // "30 sec" in the name: the duration must come from the tool's sample count, not the name.
        const QString input = FInputDir + QString::fromUtf8("/30 sec ad – şarkı.") + format;
        if (QFileInfo::exists(input))
            return input;
        const QByteArray wav = makeWav(kSeconds);
        if (format == QLatin1String("wav"))
            return writeFile(input, wav) ? input : QString();
        const QString source = FRoot.filePath(QStringLiteral("source.wav"));
        if (!writeFile(source, wav))
            return {};
        const Encoder enc = encoderFor(format, source, input);
        if (QStandardPaths::findExecutable(enc.program).isEmpty()) {
            *skip = enc.program + QStringLiteral(" is not installed (tools/deps.sh)");
            return {};
        }
        return QProcess::execute(enc.program, enc.arguments) == 0 ? input : QString();
    }

    // Runs `tool` on `input` with the application's arguments, asking for every output type at
    // once, into a fresh folder, and reads what it wrote.
    Outcome runForAllOutputs(const QString& tool, const QString& input, const QString& extra,
                             const QProcessEnvironment& env = toolEnvironment()) const {
        const QString outDir = FRoot.filePath(QStringLiteral("all outputs"));
        QDir(outDir).removeRecursively();
        QDir().mkpath(outDir);
        QString line = tool + QStringLiteral(" -m ") + q(FModel) + QStringLiteral(" -f ") +
                       q(input) + QStringLiteral(" -l auto -ml 40 -sow");
        for (const QString& type : kOutputTypes)
            line += QStringLiteral(" -o") + type;
        if (!extra.isEmpty())
            line += QLatin1Char(' ') + extra;
        line += QStringLiteral(" -of ") + q(outDir + QStringLiteral("/temp"));
        Outcome outcome;
        outcome.run = runCommandLine(tool, line, FElsewhere, env);
        for (const QString& name : QDir(outDir).entryList(QDir::Files))
            outcome.outputs.insert(QFileInfo(name).suffix(),
                                   readFile(outDir + QLatin1Char('/') + name));
        return outcome;
    }

    // The processor-only build's outcome for an input, run once per format.
    const Outcome& referenceFor(const QString& format, const QString& input) {
        if (!FReferenceRuns.contains(format))
            FReferenceRuns.insert(format, runForAllOutputs(FReferenceTool, input, QString()));
        return FReferenceRuns[format];
    }

    // Checks that `gpu` wrote byte for byte what the processor-only build wrote for `format`.
    void compareWithReference(const QString& format, const QString& input, const Outcome& gpu) {
        const Outcome& reference = referenceFor(format, input);
        QVERIFY2(reference.run.finished && reference.run.exitCode == 0,
                 qPrintable(reference.run.lines.join(QLatin1Char('\n'))));
        QVERIFY2(gpu.run.finished && gpu.run.exitCode == 0,
                 qPrintable(gpu.run.lines.join(QLatin1Char('\n'))));
        QStringList expectedTypes = kOutputTypes;
        expectedTypes.sort();
        QCOMPARE(reference.outputs.keys(), expectedTypes);
        QCOMPARE(resultLines(gpu.run), resultLines(reference.run));
        QCOMPARE(resultLines(gpu.run).size(), 2);
        QCOMPARE(gpu.outputs.keys(), reference.outputs.keys());
        for (const QString& type : reference.outputs.keys())
            QVERIFY2(gpu.outputs[type] == reference.outputs[type],
                     qPrintable(QStringLiteral("%1 differs: GPU build wrote\n%2\nprocessor build "
                                               "wrote\n%3")
                                    .arg(type, QString::fromUtf8(gpu.outputs[type]),
                                         QString::fromUtf8(reference.outputs[type]))));
    }

private Q_SLOTS:
    void initTestCase() {
        const QString built = QStringLiteral(VELTRINO_WHISPER_CLI);
        if (!QFileInfo(built).isExecutable())
            QSKIP(qPrintable(QStringLiteral("whisper-cli is not built in this tree (%1); configure "
                                            "with -DVELTRINO_WHISPER=ON")
                                 .arg(built)));
        const QString model = testenv::sharedTestData(QStringLiteral("for-tests-ggml-tiny.bin"));
        if (!QFileInfo::exists(model))
            QSKIP(
                qPrintable(QStringLiteral("the test model is missing: put for-tests-ggml-tiny.bin "
                                          "into %1")
                               .arg(QFileInfo(model).absolutePath())));
        QVERIFY(FRoot.isValid());
        const QString base = FRoot.path();
        // The "whisper" folder is moved away from the build tree: it must carry all it needs.
        const QString programDir = base + QString::fromUtf8("/Program Files ğü/Veltrino");
        QVERIFY(QDir().mkpath(programDir + QStringLiteral("/whisper")));
        FTool = programDir + QStringLiteral("/whisper/whisper-cli");
        QVERIFY(QFile::copy(built, FTool));
        QVERIFY(QFile::setPermissions(FTool, QFile::permissions(built)));
        const QString dataDir = base + QString::fromUtf8("/Dåta dir");
        QVERIFY(QDir().mkpath(dataDir));
        FModel = dataDir + QStringLiteral("/ggml tiny.bin");
        QVERIFY(QFile::copy(model, FModel));
        FInputDir = base + QString::fromUtf8("/Müzik klasörü");
        FWorkDir = base + QString::fromUtf8("/tmp dir/kesveltrino ß");
        FElsewhere = base + QStringLiteral("/elsewhere");
        for (const QString& dir : {FInputDir, FWorkDir, FElsewhere})
            QVERIFY(QDir().mkpath(dir));
#ifdef VELTRINO_WHISPER_GPU_BUILD
        FReferenceTool = QStringLiteral(VELTRINO_WHISPER_CLI_CPU);
        // Built with the test (whisper_cli_cpu); missing only when that build failed.
        QVERIFY2(QFileInfo(FReferenceTool).isExecutable(), qPrintable(FReferenceTool));
#endif
    }

    void acceptsTheCommandLineAndWritesUnderTheBase_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QByteArray>("expectedStart");
        // What the tensor-less model makes the tool write: its LRC tag, the VTT header, and
        // empty SRT and TXT files (no words were recognised).
        QTest::newRow("wav lrc") << "wav"
                                 << "-olrc" << QByteArray("[by:whisper.cpp]");
        QTest::newRow("wav srt") << "wav"
                                 << "-osrt" << QByteArray();
        QTest::newRow("wav vtt") << "wav"
                                 << "-ovtt" << QByteArray("WEBVTT");
        QTest::newRow("wav txt") << "wav"
                                 << "-otxt" << QByteArray();
        QTest::newRow("mp3 lrc") << "mp3"
                                 << "-olrc" << QByteArray("[by:whisper.cpp]");
        QTest::newRow("ogg lrc") << "ogg"
                                 << "-olrc" << QByteArray("[by:whisper.cpp]");
        QTest::newRow("flac vtt") << "flac"
                                  << "-ovtt" << QByteArray("WEBVTT");
    }

    void acceptsTheCommandLineAndWritesUnderTheBase() {
        QFETCH(QString, format);
        QFETCH(QString, flag);
        QFETCH(QByteArray, expectedStart);

        QString skip;
        const QString input = inputOf(format, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(!input.isEmpty(), qPrintable(QStringLiteral("could not make the ") + format));
        emptyWorkDir();
        const QStringList inputsBefore = QDir(FInputDir).entryList(QDir::Files);

        const Run run = runCommandLine(FTool, commandLine(FModel, input, flag), FElsewhere);
        QVERIFY2(run.finished, "whisper-cli did not finish in time");
        QVERIFY2(run.exitCode == 0, qPrintable(run.lines.join(QLatin1Char('\n'))));

        QStringList durationLines;
        for (const QString& line : run.lines)
            if (line.startsWith(QLatin1String("main: processing")))
                durationLines << line;
        QCOMPARE(durationLines.size(), 1);
        // The path reached the tool unchanged: it prints it back in quotes.
        QVERIFY2(durationLines[0].contains(QLatin1Char('\'') + input + QLatin1Char('\'')),
                 qPrintable(durationLines[0]));
        const double seconds = ParseDurationLine(durationLines[0]);
        // Decoders of lossy formats may add a few frames of padding.
        const double tolerance =
            format == QLatin1String("wav") || format == QLatin1String("flac") ? 0.051 : 0.2;
        QVERIFY2(
            std::abs(seconds - kSeconds) <= tolerance,
            qPrintable(QStringLiteral("read %1 s from: %2").arg(seconds).arg(durationLines[0])));

        const QString output = FWorkDir + QStringLiteral("/temp.") + flag.mid(2);
        QCOMPARE(QDir(FWorkDir).entryList(QDir::Files), QStringList{QFileInfo(output).fileName()});
        QVERIFY(readFile(output).startsWith(expectedStart));
        QCOMPARE(QDir(FInputDir).entryList(QDir::Files), inputsBefore);
    }

    // Every language the list offers is one the tool takes: the code passed is one it knows, and a
    // language it lacks is passed as "auto". The raw codes of the languages that are renamed or
    // detected are checked too: each must really be one the tool rejects. The tool checks the
    // language before it loads the model, so a missing model keeps each check short; the codes
    // that differ from the list's are also run through the whole pipeline to an output.
    void everyListedLanguageIsTaken_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("wholeRun");
        QSet<QString> wholeRuns;
        for (const QString& item : SpokenLanguageItems()) {
            const QString listed = LanguageCodeOf(item);
            const QString recognizer = RecognizerLanguageCode(item);
            const QString passed = recognizer.isEmpty() ? QStringLiteral("auto") : recognizer;
            const bool renamed = passed != listed;
            QTest::newRow(qPrintable(item))
                << passed << true << (renamed && !wholeRuns.contains(passed));
            if (renamed) {
                wholeRuns.insert(passed);
                QTest::newRow(qPrintable(item + QStringLiteral(" as listed")))
                    << listed << false << false;
            }
        }
    }
    void everyListedLanguageIsTaken() {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QFETCH(bool, wholeRun);
        const QString input = FInputDir + QStringLiteral("/language.wav");
        if (!QFileInfo::exists(input))
            QVERIFY(writeFile(input, makeWav(0.2)));
        emptyWorkDir();
        const QString model = wholeRun ? FModel : FRoot.filePath(QStringLiteral("no model.bin"));
        const QString line = FTool + QStringLiteral(" -m ") + q(model) + QStringLiteral(" -f ") +
                             q(input) + QStringLiteral(" -l ") + code +
                             QStringLiteral(" -otxt -of ") + q(FWorkDir + QStringLiteral("/temp"));
        const Run run = runCommandLine(FTool, line, FElsewhere);
        QVERIFY(run.finished);
        const bool rejected =
            !run.lines.filter(QStringLiteral("unknown language"), Qt::CaseInsensitive).isEmpty();
        QVERIFY2(rejected != accepted, qPrintable(run.lines.join(QLatin1Char('\n'))));
        if (wholeRun)
            QVERIFY2(run.exitCode == 0 && QFileInfo::exists(FWorkDir + QStringLiteral("/temp.txt")),
                     qPrintable(run.lines.join(QLatin1Char('\n'))));
    }

    // The application counts a job as failed when no output file exists; the tool must then
    // write none.
    void writesNothingWhenModelOrInputIsMissing_data() {
        QTest::addColumn<bool>("modelGiven");
        QTest::addColumn<bool>("inputGiven");
        QTest::newRow("no model") << false << true;
        QTest::newRow("no input") << true << false;
    }

    void writesNothingWhenModelOrInputIsMissing() {
        QFETCH(bool, modelGiven);
        QFETCH(bool, inputGiven);
        const QString input = FInputDir + QStringLiteral("/missing check.wav");
        QVERIFY(writeFile(input, makeWav(0.5)));
        emptyWorkDir();
        const Run run =
            runCommandLine(FTool,
                           commandLine(modelGiven ? FModel : QString(),
                                       inputGiven ? input : QString(), QStringLiteral("-olrc")),
                           FElsewhere);
        QVERIFY(run.finished);
        QVERIFY(run.exitCode != 0);
        QCOMPARE(QDir(FWorkDir).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::remove(input));
    }

    // The GPU build on a machine without a usable GPU, and with the GPU refused (-ng), writes the
    // bytes the processor build writes, and reads the same duration and language.
    void gpuBuildWritesWhatTheProcessorBuildWrites_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("noGpu");
        // Each row is two whole runs; the decoder does not depend on -ng, so one format shows it.
        for (const char* format : {"wav", "mp3", "ogg", "flac"})
            QTest::addRow("%s, GPU allowed", format) << QString::fromLatin1(format) << false;
        QTest::newRow("wav, -ng") << QStringLiteral("wav") << true;
    }

    void gpuBuildWritesWhatTheProcessorBuildWrites() {
        if (FReferenceTool.isEmpty())
            QSKIP("this tree's whisper-cli is built for the processor only (no Vulkan, or "
                  "-DVELTRINO_WHISPER_GPU=OFF)");
        QFETCH(QString, format);
        QFETCH(bool, noGpu);
        QString skip;
        const QString input = inputOf(format, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(!input.isEmpty(), qPrintable(QStringLiteral("could not make the ") + format));

        const Outcome gpu =
            runForAllOutputs(FTool, input, noGpu ? QStringLiteral("-ng") : QString());
        // ggml-vulkan warns so when it has taken a CPU-type device, which crashes the tool.
        QVERIFY2(!consoleHas(gpu.run, QStringLiteral("Device type is CPU")),
                 qPrintable(gpu.run.lines.join(QLatin1Char('\n'))));
        if (noGpu)
            QVERIFY2(!consoleHas(gpu.run, QStringLiteral("using Vulkan")),
                     qPrintable(gpu.run.lines.join(QLatin1Char('\n'))));
        compareWithReference(format, input, gpu);
    }

    // Offered only Mesa's software device, the GPU build says it found no device and runs on the
    // processor. The first run shows that the device really is offered: named on purpose through
    // GGML_VK_VISIBLE_DEVICES (with -ng, as it would crash otherwise), ggml-vulkan lists it.
    void gpuBuildNeverUsesTheSoftwareDevice() {
        if (FReferenceTool.isEmpty())
            QSKIP("this tree's whisper-cli is built for the processor only (no Vulkan, or "
                  "-DVELTRINO_WHISPER_GPU=OFF)");
        const QString driver = softwareVulkanDriver();
        if (driver.isEmpty())
            QSKIP("Mesa's software Vulkan driver (lvp_icd*.json, mesa-vulkan-drivers) is not "
                  "installed");
        QString skip;
        const QString input = inputOf(QStringLiteral("wav"), &skip);
        QVERIFY2(!input.isEmpty(), "could not make the wav");
        QProcessEnvironment env = toolEnvironment();
        // The loader of Debian 12 reads the first name, newer loaders the second.
        env.insert(QStringLiteral("VK_ICD_FILENAMES"), driver);
        env.insert(QStringLiteral("VK_DRIVER_FILES"), driver);

        QProcessEnvironment named = env;
        named.insert(QStringLiteral("GGML_VK_VISIBLE_DEVICES"), QStringLiteral("0"));
        const Outcome offered = runForAllOutputs(FTool, input, QStringLiteral("-ng"), named);
        QVERIFY2(offered.run.finished && offered.run.exitCode == 0,
                 qPrintable(offered.run.lines.join(QLatin1Char('\n'))));
        if (!consoleHas(offered.run, QStringLiteral("Device type is CPU")))
            QSKIP(qPrintable(QStringLiteral("the Vulkan loader did not offer the software device "
                                            "of %1:\n")
                                 .arg(driver) +
                             offered.run.lines.join(QLatin1Char('\n'))));
        // Refusing the GPU keeps even a named software device out of the work.
        compareWithReference(QStringLiteral("wav"), input, offered);

        const Outcome chosen = runForAllOutputs(FTool, input, QString(), env);
        const QString console = chosen.run.lines.join(QLatin1Char('\n'));
        QVERIFY2(consoleHas(chosen.run, QStringLiteral("ggml_vulkan: No devices found.")),
                 qPrintable(console));
        QVERIFY2(consoleHas(chosen.run, QStringLiteral("whisper_backend_init_gpu: no GPU found")),
                 qPrintable(console));
        QVERIFY2(!consoleHas(chosen.run, QStringLiteral("using Vulkan")), qPrintable(console));
        compareWithReference(QStringLiteral("wav"), input, chosen);
    }
};

VELTRINO_TEST_CORE_MAIN(TestWhisperContract)
#include "test_whisper_contract.moc"
