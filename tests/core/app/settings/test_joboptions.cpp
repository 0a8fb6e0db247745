// The options beyond the basic choices: their rows, how settings.ini holds them, and the prompt's
// one-line rule.
#include "TestEnvironment.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/JobOptions.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/models/ModelCatalogue.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The recognition window's options as it saves them.
bool writeRecognitionOptions(TIniStore& store, const TJobSettings& settings) {
    // Each write is called before it is ANDed with `written`, so every key is still written after
    // one fails, and the result is false if any write failed.
    bool written = true;
    for (const auto& [key, value] : RecognitionWindowValues(settings))
        written = store.WriteString(settings::Section, key, value) && written;
    return written;
}

// ReadJobOptions fills a default-built record, so a key it does not set leaves that field at the
// record's default, which is what the rows with missing or unreadable values expect.
TJobSettings readOptions(const TIniStore& store) {
    TJobSettings settings;
    ReadJobOptions(store, settings);
    return settings;
}

// Only the three fields the recognition window saves are set; every other field keeps its default.
TJobSettings recognitionOptions(bool skip, bool translate, const QString& prompt) {
    TJobSettings settings;
    settings.SkipSilence = skip;
    settings.TranslateToEnglish = translate;
    settings.Prompt = prompt;
    return settings;
}

} // namespace

class TestJobOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each line break becomes one blank. CR LF counts as one break, but LF then CR counts as two,
    // so "Anna\n\rBoris" gives two blanks. Likewise "a\r\n\r\nb" is two CR LF pairs and gives "a
    // b". Blanks, tabs, quotes, backslashes, non-ASCII text and ini syntax pass through unchanged.
    void promptIsKeptToOneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Anna, Boris"_qs << u"Anna, Boris"_qs;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("LF") << u"Anna\nBoris"_qs << u"Anna Boris"_qs;
        QTest::newRow("CR LF is one break") << u"Anna\r\nBoris"_qs << u"Anna Boris"_qs;
        QTest::newRow("lone CR") << u"Anna\rBoris"_qs << u"Anna Boris"_qs;
        QTest::newRow("LF CR is two") << u"Anna\n\rBoris"_qs << u"Anna  Boris"_qs;
        QTest::newRow("blank lines") << u"a\r\n\r\nb"_qs << u"a  b"_qs;
        QTest::newRow("break at the ends") << u"\nAnna\r\n"_qs << u" Anna "_qs;
        QTest::newRow("unicode separators")
            << u"a\u2028b\u2029c\u0085d\u000Be\u000Cf"_qs << u"a b c d e f"_qs;
        QTest::newRow("tab and blanks kept") << u"  a\tb  "_qs << u"  a\tb  "_qs;
        QTest::newRow("quotes kept")
            << u"He said \"hi\" and 'bye' \\"_qs << u"He said \"hi\" and 'bye' \\"_qs;
        QTest::newRow("non-ASCII kept") << u"Zoë Ünal, 東京, 🎵"_qs << u"Zoë Ünal, 東京, 🎵"_qs;
        QTest::newRow("ini-like text kept") << u"[Settings]=; x"_qs << u"[Settings]=; x"_qs;
    }
    void promptIsKeptToOneLine() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OneLinePrompt(text), expected);
    }

    void writeThenReadGivesTheSameOptions_data() {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("all off") << false << false << QString();
        QTest::newRow("skip only") << true << false << QString();
        QTest::newRow("translate only") << false << true << u"x"_qs;
        QTest::newRow("all on") << true << true << u" \"Zoë\" = 東京; "_qs;
    }
    // The braces end the writing store before a second store opens the same file. The later raw
    // reads show that switches are stored as the words ON and OFF. They also show that the Prompt
    // key is present even for an empty prompt, since its "missing" default would otherwise come
    // back.
    void writeThenReadGivesTheSameOptions() {
        QFETCH(bool, skip);
        QFETCH(bool, translate);
        QFETCH(QString, prompt);
        QTemporaryDir dir;
        const QString file = dir.filePath(settings::FileName);
        const TJobSettings written = recognitionOptions(skip, translate, prompt);
        {
            TIniStore store(file);
            QVERIFY(writeRecognitionOptions(store, written));
        }
        // A new store reads the file itself, not the memory of the one that wrote it.
        const TIniStore reopened(file);
        const TJobSettings read = readOptions(reopened);
        QCOMPARE(read.SkipSilence, written.SkipSilence);
        QCOMPARE(read.TranslateToEnglish, written.TranslateToEnglish);
        QCOMPARE(read.Prompt, written.Prompt);
        QCOMPARE(reopened.ReadString(settings::Section, u"SkipSilence"_qs, {}),
                 skip ? u"ON"_qs : u"OFF"_qs);
        QCOMPARE(reopened.ReadString(settings::Section, u"TranslateToEnglish"_qs, {}),
                 translate ? u"ON"_qs : u"OFF"_qs);
        QCOMPARE(reopened.ReadString(settings::Section, u"Prompt"_qs, u"missing"_qs), prompt);
    }

    // The prompt holds two breaks and text shaped like another key. Because it is written as one
    // line, "SkipSilence=ON" stays inside the prompt's value: the prompt reads back with blanks
    // for breaks and SkipSilence stays off.
    void writtenPromptHasNoLineBreak() {
        QTemporaryDir dir;
        const QString file = dir.filePath(settings::FileName);
        TIniStore store(file);
        QVERIFY(writeRecognitionOptions(
            store, recognitionOptions(false, false, u"one\r\ntwo\nSkipSilence=ON"_qs)));
        const TIniStore reopened(file);
        const TJobSettings read = readOptions(reopened);
        QCOMPARE(read.Prompt, u"one two SkipSilence=ON"_qs);
        QVERIFY(!read.SkipSilence);
    }

    // Missing keys give the defaults. Only upper-case ON turns a switch on, and a trailing blank
    // is not stripped from it. Section and key names match in any case, while the prompt keeps its
    // own blanks. The prompt's UTF-8 bytes decode, and its quotes and any later '=' stay in the
    // value.
    void storedValuesAreReadExactly_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("missing keys")
            << QByteArray("[Settings]\r\n") << false << false << QString();
        QTest::newRow("ON") << QByteArray("[Settings]\nSkipSilence=ON\nTranslateToEnglish=ON\n")
                            << true << true << QString();
        QTest::newRow("lower case is not ON")
            << QByteArray("[Settings]\nSkipSilence=on\nTranslateToEnglish=On\n") << false << false
            << QString();
        QTest::newRow("blank after ON is not ON")
            << QByteArray("[Settings]\nSkipSilence=ON \n") << false << false << QString();
        QTest::newRow("key names in any case")
            << QByteArray("[settings]\nskipsilence=ON\nPROMPT= Anna \n") << true << false
            << u" Anna "_qs;
        QTest::newRow("prompt as written") << QByteArray("[Settings]\nPrompt=\"Zo\xC3\xAB\" x=y\n")
                                           << false << false << u"\"Zoë\" x=y"_qs;
    }
    void storedValuesAreReadExactly() {
        QFETCH(QByteArray, content);
        QFETCH(bool, skip);
        QFETCH(bool, translate);
        QFETCH(QString, prompt);
        QTemporaryDir dir;
        const QString file = dir.filePath(settings::FileName);
        QVERIFY(testenv::writeFile(file, content));
        const TJobSettings read = readOptions(TIniStore(file));
        QCOMPARE(read.SkipSilence, skip);
        QCOMPARE(read.TranslateToEnglish, translate);
        QCOMPARE(read.Prompt, prompt);
    }

    // Every row names its own key, flag and control, and reaches its own field of the record.
    void everyOptionHasItsOwnNames() {
        // Names are collected only after the checks against them, so a repeat in a later row is
        // caught. Members are held in a list because member pointers are compared by equality
        // only.
        QSet<QString> keys, flags, objects;
        QList<bool TJobSettings::*> members;
        for (const TSwitchOption& option : SwitchOptions()) {
            QVERIFY2(!keys.contains(option.Key->name), qPrintable(option.Key->name));
            QVERIFY2(!flags.contains(option.Flag), qPrintable(option.Flag));
            QVERIFY2(!objects.contains(option.ObjectName), qPrintable(option.ObjectName));
            QVERIFY(!members.contains(option.Member));
            keys << option.Key->name;
            flags << option.Flag;
            objects << option.ObjectName;
            members.append(option.Member);
            QVERIFY(option.Flag.startsWith(u"--"_qs));
            QVERIFY(!option.Caption.isEmpty() && !option.FlagHelp.isEmpty());
            // The lookup must return the address of this very row, not a copy, so both must point
            // into the same table.
            QCOMPARE(SwitchOptionOfFlag(option.Flag), &option);
            // The record's default is the key's default.
            QCOMPARE(TJobSettings{}.*option.Member, option.Key->defaultValue == settings::On);
        }
        // Text options are checked against the switches' flags. Their record default equals the
        // key's default directly, with no ON mapping.
        for (const TTextOption& option : TextOptions()) {
            QVERIFY(!flags.contains(option.Flag));
            QCOMPARE(TextOptionOfFlag(option.Flag), &option);
            QCOMPARE(TJobSettings{}.*option.Member, option.Key->defaultValue);
        }
        // An unknown flag finds no switch.
        QCOMPARE(SwitchOptionOfFlag(u"--nothing"_qs), nullptr);
    }

    // A switch is set only by ON or OFF; anything else leaves its default, on or off.
    void switchesReadOnlyOnOrOff_data() {
        // WordTimedLyrics defaults to off and UseGPU to on. A value such as "yes" leaves each at
        // its default, so the "other" row expects the same as "missing".
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("words");
        QTest::addColumn<bool>("gpu");
        QTest::newRow("missing") << QByteArray() << false << true;
        QTest::newRow("ON") << QByteArray("ON") << true << true;
        QTest::newRow("OFF") << QByteArray("OFF") << false << false;
        QTest::newRow("other") << QByteArray("yes") << false << true;
    }
    void switchesReadOnlyOnOrOff() {
        QFETCH(QByteArray, value);
        QFETCH(bool, words);
        QFETCH(bool, gpu);
        QTemporaryDir dir;
        const QString file = dir.filePath(settings::FileName);
        QByteArray content = "[Settings]\n";
        // With no value the section is written with no keys at all, which is the "missing" row.
        if (!value.isEmpty())
            content += "WordTimedLyrics=" + value + "\nUseGPU=" + value + "\n";
        QVERIFY(testenv::writeFile(file, content));
        const TJobSettings read = readOptions(TIniStore(file));
        QCOMPARE(read.WordTimedLyrics, words);
        QCOMPARE(read.UseGpu, gpu);
    }

    // The entry is chosen by its local file name, but ModelTranslatesPoorly is asked by caption.
    // Exactly one catalogue entry must answer true, and an empty caption must answer false.
    void onlyLargeTurboTranslatesPoorly() {
        int poor = 0;
        for (const TModelInfo& model : ModelCatalogue()) {
            const bool turbo = model.LocalName == u"ggml-large-turbo.bin"_qs;
            QCOMPARE(ModelTranslatesPoorly(model.Caption), turbo);
            poor += turbo ? 1 : 0;
        }
        QCOMPARE(poor, 1);
        QVERIFY(!ModelTranslatesPoorly(QString()));
    }
};

VELTRINO_TEST_CORE_MAIN(TestJobOptions)
#include "test_joboptions.moc"
