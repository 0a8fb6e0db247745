// The pure parts of veltrino-cli: option parsing, language and model names, the thread rule, the
// JSON line and the progress texts.

#include "TestEnvironment.h"

#include "cli/CliOptions.h"
#include "cli/ConvertCommand.h"
#include "cli/JobReport.h"
#include "cli/TerminalProgress.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/recognizer/RecognizerCommand.h"

#include "core/app/engine/TimeLeftText.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Qt Test runs each private slot as a test; a slot ending in _data fills rows that the slot of the
// same name without the suffix reads back with QFETCH, once per row.
class TestCliOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsAreTheWindows() {
        // The base folder "/base" is passed so that later tests can check that relative paths are
        // resolved against it; here the single operand "a" is kept exactly as given.
        const TCliRequest r = ParseCommandLine({QStringLiteral("convert"), QStringLiteral("a")},
                                               QStringLiteral("/base"));
        QCOMPARE(r.Error, QString());
        const TJobSettings s = JobSettingsFor(r.Convert);
        QCOMPARE(s.Formats, QStringList{QStringLiteral("lrc")});
        QCOMPARE(s.LineLength, 40);
        QVERIFY(s.AutoDetect);
        QCOMPARE(s.ModelIndex, 0);
        QVERIFY(s.UseSourceFolder);
        QCOMPARE(s.Encoding, TOutputEncoding::Utf8Bom);
        QVERIFY(!s.ShowErrorDetails);
        // The expected thread count is worked out from the processor count of the machine running
        // the test, so this check passes on any machine and does not depend on a fixed core count.
        QCOMPARE(s.Threads, ThreadsArgumentFor(UsableProcessorCount()));
        QCOMPARE(r.Convert.Paths, QStringList{QStringLiteral("a")});
    }

    // The "types" column holds indexes into OutputFormats(); the test turns them into keys. The
    // "encoding" column is the enum as an int. Rows without --encoding expect 2, which the
    // defaults test shows is Utf8Bom. "utf8" gives 1 and "ansi" gives 0.
    void convertOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("encoding");
        // "SRT,vtt", then "srt" again, then "txt" gives indexes 1, 2, 3. Keys are matched without
        // regard to case and a repeat is dropped. Once --format is given, the default lrc at index
        // 0 is no longer added.
        QTest::newRow("formats repeated and listed")
            << QStringList{QStringLiteral("--format"), QStringLiteral("SRT,vtt"),
                           QStringLiteral("--format=srt"), QStringLiteral("--format=txt")}
            << QList<int>{1, 2, 3} << 40 << QString() << 0 << QString() << 2;
        // The expected order 6, 4, 5, 0, 1, 2, 3 follows the order of the arguments, not the order
        // of the table: ttml, JSON and ass come first because they are listed first.
        QTest::newRow("every format key")
            << QStringList{QStringLiteral("--format=ttml,JSON,ass"),
                           QStringLiteral("--format=lrc,srt,vtt,txt")}
            << QList<int>{6, 4, 5, 0, 1, 2, 3} << 40 << QString() << 0 << QString() << 2;
        // A code, an English name in any case, and the full list item all lead to the same item,
        // "German [de]".
        QTest::newRow("code") << QStringList{QStringLiteral("--language=de")} << QList<int>{0} << 40
                              << QStringLiteral("German [de]") << 0 << QString() << 2;
        QTest::newRow("name") << QStringList{QStringLiteral("--language"), QStringLiteral("german")}
                              << QList<int>{0} << 40 << QStringLiteral("German [de]") << 0
                              << QString() << 2;
        QTest::newRow("item") << QStringList{QStringLiteral("--language"),
                                             QStringLiteral("German [de]")}
                              << QList<int>{0} << 40 << QStringLiteral("German [de]") << 0
                              << QString() << 2;
        // When --language is given twice the later value wins, and "AUTO" in any case clears the
        // item back to empty, which means detection.
        QTest::newRow("auto") << QStringList{QStringLiteral("--language=de"),
                                             QStringLiteral("--language=AUTO")}
                              << QList<int>{0} << 40 << QString() << 0 << QString() << 2;
        // A line length of 0 is accepted as having no limit, and the model name "large-turbo" maps
        // to index 4.
        QTest::newRow("no limit, turbo, utf8")
            << QStringList{QStringLiteral("--max-len=0"), QStringLiteral("--model"),
                           QStringLiteral("large-turbo"), QStringLiteral("--encoding=utf8")}
            << QList<int>{0} << 0 << QString() << 4 << QString() << 1;
        // "out/../subs" is joined to the base and cleaned, giving "/base/subs". The encoding name
        // may come as a separate argument.
        QTest::newRow("relative output folder, ansi")
            << QStringList{QStringLiteral("--output-dir"), QStringLiteral("out/../subs"),
                           QStringLiteral("--encoding"), QStringLiteral("ansi")}
            << QList<int>{0} << 40 << QString() << 0 << QStringLiteral("/base/subs") << 0;
    }
    void convertOptions() {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, types);
        QFETCH(int, lineLength);
        QFETCH(QString, language);
        QFETCH(int, model);
        QFETCH(QString, folder);
        QFETCH(int, encoding);
        // The source is appended after the row's options, so every row is parsed as options first,
        // then an operand.
        const TCliRequest r = ParseCommandLine(QStringList{QStringLiteral("convert")} + args +
                                                   QStringList{QStringLiteral("x.wav")},
                                               QStringLiteral("/base"));
        QCOMPARE(r.Error, QString());
        QCOMPARE(r.Command, TCliCommand::Convert);
        QStringList keys;
        // at() requires each index in the data to lie within OutputFormats().
        for (const int type : types)
            keys.append(OutputFormats().at(type).Key);
        QCOMPARE(r.Convert.Job.Formats, keys);
        QCOMPARE(r.Convert.Job.LineLength, lineLength);
        QCOMPARE(r.Convert.Job.LanguageItem, language);
        QCOMPARE(r.Convert.Job.ModelIndex, model);
        QCOMPARE(r.Convert.Job.Destination, folder);
        QCOMPARE(int(r.Convert.Job.Encoding), encoding);
    }

    // The longest line is bounded as the layout bounds it; beyond, the option is refused.
    void lineLengthHasABound_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << "0" << true;
        QTest::newRow("1000") << "1000" << true;
        QTest::newRow("1001") << "1001" << false;
        QTest::newRow("100000") << "100000" << false;
        QTest::newRow("negative") << "-1" << false;
    }
    // Only the text "up to 1000" is required in the error, so the rest of the message can be
    // reworded without failing this test.
    void lineLengthHasABound() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        const TCliRequest r =
            ParseCommandLine({"convert", "--max-len", value, "x.wav"}, QStringLiteral("/"));
        if (accepted) {
            QCOMPARE(r.Error, QString());
            QCOMPARE(r.Convert.Job.LineLength, value.toInt());
        } else {
            QVERIFY2(r.Error.contains(QStringLiteral("up to 1000")), qPrintable(r.Error));
        }
    }

    // Each switch reaches exactly its job setting; none of them is on by default.
    void featureSwitches_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("on"); // the setting that must be on
        // With no switch, "on" is empty: every setting must then be off, and UseGpu must be on.
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("karaoke") << QStringList{"--karaoke"} << "WordTimedLyrics";
        QTest::newRow("two-line") << QStringList{"--two-line"} << "TwoLineSubtitles";
        QTest::newRow("skip silence") << QStringList{"--skip-silence"} << "SkipSilence";
        QTest::newRow("translate") << QStringList{"--translate"} << "TranslateToEnglish";
        QTest::newRow("no gpu") << QStringList{"--no-gpu"} << "NoGpu";
        QTest::newRow("skip existing") << QStringList{"--skip-existing"} << "SkipConverted";
        QTest::newRow("embed lyrics") << QStringList{"--embed-lyrics"} << "EmbedLyrics";
        QTest::newRow("speakers") << QStringList{"--speakers"} << "SpeakerLabels";
    }
    // Each row checks all eight settings, so a switch that also turned on some other setting would
    // fail this test.
    void featureSwitches() {
        QFETCH(QStringList, args);
        QFETCH(QString, on);
        const TCliRequest r = ParseCommandLine(QStringList{"convert"} + args + QStringList{"x.mp4"},
                                               QStringLiteral("/"));
        QCOMPARE(r.Error, QString());
        const TJobSettings s = JobSettingsFor(r.Convert);
        QCOMPARE(s.WordTimedLyrics, on == "WordTimedLyrics");
        QCOMPARE(s.TwoLineSubtitles, on == "TwoLineSubtitles");
        QCOMPARE(s.SkipSilence, on == "SkipSilence");
        QCOMPARE(s.TranslateToEnglish, on == "TranslateToEnglish");
        // The comparison is reversed here because --no-gpu turns a setting off instead of on.
        QCOMPARE(s.UseGpu, on != "NoGpu");
        QCOMPARE(s.SkipConverted, on == "SkipConverted");
        QCOMPARE(s.EmbedLyrics, on == "EmbedLyrics");
        QCOMPARE(s.SpeakerLabels, on == "SpeakerLabels");
        // Turning on --speakers alone still leaves the count at 0, and no switch sets a prompt or
        // includes all media.
        QCOMPARE(s.SpeakerCount, 0);
        QCOMPARE(s.Prompt, QString());
        QVERIFY(!r.Convert.Job.IncludeMedia);
    }

    // --speakers takes an optional count: inline, or "auto" or a number as the next argument;
    // any other next argument is a source.
    void speakersCount_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("paths");
        // When the next argument cannot be a count, it is taken as a source and the count stays 0.
        QTest::newRow("alone before a source") << QStringList{"--speakers", "a.mp3"} << QString() << 0
                                               << QStringList{"a.mp3"};
        // When --speakers is the last argument there is nothing to take as a count, and the parse
        // still succeeds.
        QTest::newRow("last") << QStringList{"a.mp3", "--speakers"} << QString() << 0
                              << QStringList{"a.mp3"};
        QTest::newRow("a number") << QStringList{"--speakers", "3", "a.mp3"} << QString() << 3
                                  << QStringList{"a.mp3"};
        QTest::newRow("inline ten") << QStringList{"--speakers=10", "a.mp3"} << QString() << 10
                                    << QStringList{"a.mp3"};
        // "AUTO" is matched without regard to case and stores 0, the same value as giving no
        // count.
        QTest::newRow("auto") << QStringList{"--speakers", "AUTO", "a.mp3"} << QString() << 0
                              << QStringList{"a.mp3"};
        // The accepted range is 2 to 10 inclusive: 1 is refused here and 11 below. A bad count is
        // an error and is not taken as a source.
        QTest::newRow("one is too few")
            << QStringList{"--speakers", "1", "a.mp3"}
            << "bad value \"1\" for --speakers (auto or a number from 2 to 10)" << 0 << QStringList{};
        QTest::newRow("eleven is too many")
            << QStringList{"--speakers=11", "a.mp3"}
            << "bad value \"11\" for --speakers (auto or a number from 2 to 10)" << 0 << QStringList{};
        // An inline value must be a count or "auto"; unlike the next-argument form, a word here is
        // an error rather than a source.
        QTest::newRow("inline word")
            << QStringList{"--speakers=two", "a.mp3"}
            << "bad value \"two\" for --speakers (auto or a number from 2 to 10)" << 0 << QStringList{};
    }
    void speakersCount() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(int, count);
        QFETCH(QStringList, paths);
        // No source is appended here, unlike the other tests, so that the "last" row can end with
        // --speakers.
        const TCliRequest r = ParseCommandLine(QStringList{"convert"} + args, QStringLiteral("/"));
        QCOMPARE(r.Error, error);
        if (!error.isEmpty())
            return;
        QVERIFY(r.Convert.Job.SpeakerLabels);
        QCOMPARE(r.Convert.Job.SpeakerCount, count);
        QCOMPARE(r.Convert.Paths, paths);
    }

    void promptAndAllMedia() {
        // The prompt has non-ASCII letters, quotes and something that looks like the language
        // option, so the check shows it is kept as one value, exactly as given.
        const QString prompt = QStringLiteral("Zoë, \"Ngũgĩ\" -l de");
        const TCliRequest r = ParseCommandLine(
            {"convert", "--all-media", "--prompt", prompt, "--prompt=--karaoke", "dir"},
            QStringLiteral("/"));
        QCOMPARE(r.Error, QString());
        QVERIFY(r.Convert.Job.IncludeMedia);
        // The last one counts, and a value that looks like an option is a value.
        QCOMPARE(JobSettingsFor(r.Convert).Prompt, QStringLiteral("--karaoke"));
        // "--karaoke" arrived only as the value of --prompt, so the karaoke setting must stay off.
        QVERIFY(!r.Convert.Job.WordTimedLyrics);
        const TCliRequest first =
            ParseCommandLine({"convert", "--prompt", prompt, "dir"}, QStringLiteral("/"));
        QCOMPARE(first.Convert.Job.Prompt, prompt);
        // --prompt as the very last argument has no value and is an error, with this exact
        // message.
        QCOMPARE(ParseCommandLine({"convert", "--prompt"}, QStringLiteral("/")).Error,
                 QStringLiteral("option --prompt needs a value"));
    }

    // The texts to align and the least share heard: made absolute, checked, off by default.
    void textOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("fromTags");
        // With no text options, the least share defaults to 30 and the text file, text folder and
        // tags setting are all empty or off.
        QTest::newRow("none") << QStringList{"a.mp3"} << QString() << QString() << QString() << 30
                              << false;
        // The relative path "t/x.txt" becomes "/base/t/x.txt"; the folder "/l" is already absolute
        // and is kept as is.
        QTest::newRow("text, relative") << QStringList{"--text", "t/x.txt", "a.mp3"} << QString()
                                        << "/base/t/x.txt" << QString() << 30 << false;
        QTest::newRow("text dir and tags")
            << QStringList{"--text-dir=/l", "--text-from-tags", "a.mp3", "b.mp3"} << QString()
            << QString() << "/l" << 30 << true;
        QTest::newRow("least share") << QStringList{"--min-match", "55", "a.mp3"} << QString()
                                     << QString() << QString() << 55 << false;
        // 0 and 100 are both accepted. 101 and a word give the same range message that quotes the
        // bad value.
        QTest::newRow("least share 0") << QStringList{"--min-match=0", "a.mp3"} << QString()
                                       << QString() << QString() << 0 << false;
        QTest::newRow("least share too high")
            << QStringList{"--min-match", "101", "a.mp3"}
            << "bad value \"101\" for --min-match (a whole number from 0 to 100)" << QString()
            << QString() << 30 << false;
        QTest::newRow("least share no number")
            << QStringList{"--min-match", "half", "a.mp3"}
            << "bad value \"half\" for --min-match (a whole number from 0 to 100)" << QString()
            << QString() << 30 << false;
        // --text with two sources is refused, and giving --text and --text-dir together is refused
        // even with a single source.
        QTest::newRow("text for several")
            << QStringList{"--text", "x.txt", "a.mp3", "b.mp3"}
            << "--text is for a single source; give --text-dir for several" << QString()
            << QString() << 30 << false;
        QTest::newRow("both") << QStringList{"--text", "x.txt", "--text-dir", "d", "a.mp3"}
                              << "--text and --text-dir exclude each other" << QString()
                              << QString() << 30 << false;
        QTest::newRow("text without value")
            << QStringList{"a.mp3", "--text"} << "option --text needs a value" << QString()
            << QString() << 30 << false;
    }
    void textOptions() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QFETCH(int, minimum);
        QFETCH(bool, fromTags);
        const TCliRequest r = ParseCommandLine(QStringList{QStringLiteral("convert")} + args,
                                               QStringLiteral("/base"));
        QCOMPARE(r.Error, error);
        if (!error.isEmpty())
            return;
        QCOMPARE(r.Convert.TextFile, text);
        QCOMPARE(r.Convert.TextFolder, folder);
        QCOMPARE(r.Convert.Job.MinimumMatch, minimum);
        QCOMPARE(r.Convert.Job.TextFromTags, fromTags);
        // No row turns on TextAsPrompt, so every accepted parse must leave it off.
        QVERIFY(!r.Convert.Job.TextAsPrompt);
    }

    void operandsAfterDoubleDash() {
        // "--quiet" comes before "--", so it still counts. After "--", "--json" and "-" are both
        // taken as source paths, which leaves JSON output off.
        const TCliRequest r =
            ParseCommandLine({QStringLiteral("convert"), QStringLiteral("--quiet"),
                              QStringLiteral("--"), QStringLiteral("--json"), QStringLiteral("-")},
                             QStringLiteral("/"));
        QCOMPARE(r.Error, QString());
        QVERIFY(r.Convert.Quiet);
        QVERIFY(!r.Convert.Json);
        QCOMPARE(r.Convert.Paths, (QStringList{QStringLiteral("--json"), QStringLiteral("-")}));
    }

    // For 1, 2 and 4 cores the argument is 0, exactly where min(4, cores) already equals the core
    // count. For 5 and 64 cores the argument is the core count itself.
    void threadRule_data() {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("argument");
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 0;
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("64") << 64 << 64;
    }
    void threadRule() {
        QFETCH(int, cores);
        QFETCH(int, argument);
        QCOMPARE(ThreadsArgumentFor(cores), argument);
        QCOMPARE(RecognizerDefaultThreads(cores), std::min(4, cores));
    }

    void usableCoresFollowTheAffinityMask() {
        // With pid 0 the affinity calls act on the calling thread. The original mask is saved so
        // it can be put back.
        cpu_set_t saved;
        QCOMPARE(sched_getaffinity(0, sizeof saved, &saved), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        int first = 0;
        // A mask returned by the kernel always has at least one CPU set, so this loop finds the
        // lowest one and stops.
        while (!CPU_ISSET(first, &saved))
            ++first;
        CPU_SET(first, &one);
        // Pinning to that single CPU must make UsableProcessorCount report 1, which shows it
        // counts the mask rather than the installed processors.
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        const int count = UsableProcessorCount();
        // The mask is put back before any check of the count, because a failed QCOMPARE returns at
        // once and would otherwise leave the thread pinned for the tests after it.
        QCOMPARE(sched_setaffinity(0, sizeof saved, &saved), 0);
        QCOMPARE(count, 1);
        // After the restore, the count must equal the number of CPUs set in the saved mask.
        QCOMPARE(UsableProcessorCount(), CPU_COUNT(&saved));
    }

    void jsonLineKeepsItsOrderAndEscapes() {
        // The fields in order are source, outputs, result, seconds and error; the source contains
        // quotes so that escaping is tested.
        const TJobRecord record{QStringLiteral("/m/a \"b\".mp3"),
                                {QStringLiteral("/m/a.lrc"), QStringLiteral("/m/a.srt")},
                                QStringLiteral("OK"),
                                1.23456,
                                QString()};
        const QByteArray line = JobJsonLine(record);
        // The line is compared byte for byte, so the key order, the escaped quotes, the trailing
        // newline and the empty error all matter. 1.23456 seconds is written rounded to three
        // places, as 1.235.
        const QByteArray expected = "{\"source\":\"/m/a \\\"b\\\".mp3\","
                                    "\"outputs\":[\"/m/a.lrc\",\"/m/a.srt\"],"
                                    "\"result\":\"OK\",\"seconds\":1.235,\"error\":\"\"}\n";
        QCOMPARE(line, expected);
        // Parsing the line back shows that the escaping forms valid JSON that returns the source
        // unchanged.
        QCOMPARE(QJsonDocument::fromJson(line).object().value(QStringLiteral("source")).toString(),
                 record.Source);
    }

    // A job with a text says how much of it was heard, after the other fields, rounded down as
    // the percentage shown elsewhere is.
    void jsonLineSaysTheShareHeard_data() {
        QTest::addColumn<double>("share");
        QTest::addColumn<QByteArray>("ending");
        // 0.879 gives 0.87, not 0.88, because the value is cut rather than rounded. Whole values
        // are written with no decimals: 1 and 0.
        QTest::newRow("87.9 %") << 0.879 << QByteArray(",\"aligned\":0.87}\n");
        QTest::newRow("all") << 1.0 << QByteArray(",\"aligned\":1}\n");
        QTest::newRow("none") << 0.0 << QByteArray(",\"aligned\":0}\n");
    }
    void jsonLineSaysTheShareHeard() {
        QFETCH(double, share);
        QFETCH(QByteArray, ending);
        TJobRecord record{
            QStringLiteral("/m/a.mp3"), {}, QStringLiteral("Error"), 1.0, QStringLiteral("x")};
        // Device is set so the test can show where it goes: "device" comes right before "aligned",
        // and both come after the error field.
        record.Device = QStringLiteral("processor");
        record.Aligned = share;
        const QByteArray line = JobJsonLine(record);
        QVERIFY2(line.endsWith(",\"device\":\"processor\"" + ending), line.constData());
        QCOMPARE(QJsonDocument::fromJson(line).object().value(QStringLiteral("aligned")).toDouble(),
                 std::floor(share * 100 + 1e-9) / 100);
    }

    // --embed-lyrics: the line says whether the lyrics went into the source and why not; a job
    // that did not try has neither key.
    void jsonLineSaysWhetherTheLyricsWentIn_data() {
        QTest::addColumn<int>("embedded"); // -1: not asked
        QTest::addColumn<QByteArray>("ending");
        QTest::newRow("written") << 1
                                 << QByteArray(
                                        ",\"lyrics_embedded\":true,\"lyrics_note\":\"ok\"}\n");
        QTest::newRow("refused") << 0
                                 << QByteArray(
                                        ",\"lyrics_embedded\":false,\"lyrics_note\":\"ok\"}\n");
        // In the "not asked" row the line ends at the error field, even though a note is set in
        // every row. So lyrics_note appears only together with lyrics_embedded.
        QTest::newRow("not asked") << -1 << QByteArray(",\"error\":\"\"}\n");
    }
    void jsonLineSaysWhetherTheLyricsWentIn() {
        QFETCH(int, embedded);
        QFETCH(QByteArray, ending);
        TJobRecord record{QStringLiteral("/m/a.mp3"), {}, QStringLiteral("OK"), 1.0, QString()};
        // For -1 the field is left at its default, which is the state of a job that did not try to
        // embed lyrics.
        if (embedded >= 0)
            record.LyricsEmbedded = embedded == 1;
        record.LyricsNote = QStringLiteral("ok");
        const QByteArray line = JobJsonLine(record);
        QVERIFY2(line.endsWith(ending), line.constData());
        QVERIFY(QJsonDocument::fromJson(line).isObject());
    }

    // With --speakers the line says how many speakers the outputs name, or why they name none;
    // without it neither field is written (the golden line above).
    void jsonLineSaysTheSpeakers_data() {
        QTest::addColumn<std::optional<int>>("speakers");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("ending");
        // With a count and an empty note, only "speakers" is written. With no count, only the note
        // is written, and the quotes inside it are escaped.
        QTest::newRow("found") << std::optional<int>(2) << QString() << QByteArray(",\"speakers\":2}\n");
        QTest::newRow("left out") << std::optional<int>() << QStringLiteral("Speaker labels were left out: \"x\".")
                                  << QByteArray(",\"speaker_note\":\"Speaker labels were left out: \\\"x\\\".\"}\n");
    }
    void jsonLineSaysTheSpeakers() {
        QFETCH(std::optional<int>, speakers);
        QFETCH(QString, note);
        QFETCH(QByteArray, ending);
        TJobRecord record{QStringLiteral("/m/a.mp3"), {}, QStringLiteral("OK"), 1.0, QString()};
        record.Speakers = speakers;
        record.SpeakerNote = note;
        const QByteArray line = JobJsonLine(record);
        QVERIFY2(line.endsWith(ending), line.constData());
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // When no note is written, value() is undefined and toString() gives an empty string,
        // which matches the empty note in the "found" row.
        QCOMPARE(object.value(QStringLiteral("speaker_note")).toString(), note);
        QCOMPARE(object.contains(QStringLiteral("speakers")), speakers.has_value());
    }

    void progressTexts_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("fileLeft");
        QTest::addColumn<qint64>("runLeft");
        QTest::addColumn<QString>("text");
        // Percent -1 leaves the percentage out of the line, and a time left of -1 leaves that
        // estimate out. Sections are separated by two spaces.
        QTest::newRow("before the first segment") << -1 << qint64(5000) << qint64(-1) << qint64(-1)
                                                  << QStringLiteral("[2/3] a.mp3  0:05 elapsed");
        QTest::newRow("a quarter, no estimate yet")
            << 25 << qint64(30000) << qint64(-1) << qint64(-1)
            << QStringLiteral("[2/3] a.mp3  25%  0:30 elapsed");
        QTest::newRow("run estimate only")
            << 25 << qint64(30000) << qint64(-1) << qint64(200000)
            << QStringLiteral("[2/3] a.mp3  25%  0:30 elapsed, all 3:20 left");
        // Times of an hour or more are shown as h:mm:ss: 3723000 ms is 3723 s, which is 1:02:03,
        // and twice that is 2:04:06. Below an hour they are m:ss, so 200000 ms shows as 3:20.
        QTest::newRow("hours") << 50 << qint64(3723000) << qint64(3723000) << qint64(7446000)
                               << QStringLiteral("[2/3] a.mp3  50%  1:02:03 elapsed, file "
                                                 "1:02:03 left, all 2:04:06 left");
    }
    void progressTexts() {
        QFETCH(int, percent);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, fileLeft);
        QFETCH(qint64, runLeft);
        QFETCH(QString, text);
        // Both booleans stay fixed in every row, so only the times change from row to row.
        QCOMPARE(ProgressText(2, 3, QStringLiteral("a.mp3"), percent, elapsed,
                              TimeLeftText(fileLeft, runLeft, false, true)),
                 text);
    }

    // On a terminal the progress line is rewritten in place: a name's control characters are
    // shown as "?" there as well, and its line breaks too, since the line must stay one line.
    // The only escape sequence left is the program's own line erase.
    void progressLineShowsControlCharacters() {
        char* buffer = nullptr;
        size_t size = 0;
        // open_memstream collects everything written to the stream in a heap buffer that grows as
        // needed. The buffer and size are valid only after a flush or close, and the buffer must
        // then be released with free.
        std::FILE* const stream = open_memstream(&buffer, &size);
        QVERIFY(stream != nullptr);
        {
            // The inner scope destroys the progress object before the stream is closed below.
            TTerminalProgress progress(TProgressStyle::Terminal, stream);
            progress.JobStarted(1, 1, QStringLiteral("/m/a\x1b]0;owned\x07\nb\u009b2J.mp3"));
            // A message is printed after the program's own line erase and gets the "veltrino-cli:
            // " prefix. Its ESC and DEL characters each become "?".
            progress.Message(QStringLiteral("note \x1b[31mred\x7f"));
            // The finished line shows the full source path and the error text, with their escape
            // characters replaced as well.
            progress.JobFinished(TJobRecord{QStringLiteral("/m/a\x1b[2J.mp3"),
                                            {},
                                            QStringLiteral("Error"),
                                            1.0,
                                            QStringLiteral("error: \x1b[?25l")});
        }
        std::fclose(stream);
        const QString text = QString::fromUtf8(buffer, qsizetype(size));
        std::free(buffer);
        // Percent-encoding the text in the failure message makes any control characters that slip
        // through visible in the test log.
        QVERIFY2(text.startsWith(QStringLiteral("[1/1] a?]0;owned??b?2J.mp3  0:00 elapsed\r\x1b[K"
                                                "veltrino-cli: note ?[31mred?\n")),
                 qPrintable(text.toUtf8().toPercentEncoding(" /:;,.()[]?=-'")));
        QString rest = text;
        // Once the program's own erase sequence is removed, every remaining character must be a
        // newline, printable ASCII, or above the C1 range. Any C0 control, DEL or C1 control fails
        // the test.
        rest.remove(QStringLiteral("\r\x1b[K"));
        for (const QChar c : rest)
            QVERIFY2(c == u'\n' || (c >= QChar(0x20) && c < QChar(0x7f)) || c > QChar(0x9f),
                     qPrintable(text.toUtf8().toPercentEncoding(" /:;,.()[]?=-'")));
        QVERIFY(rest.contains(QStringLiteral("/m/a?[2J.mp3: error: ?[?25l\n")));
    }
};

VELTRINO_TEST_CORE_MAIN(TestCliOptions)
#include "test_cli_options.moc"
