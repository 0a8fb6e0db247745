/*
 * Tests the translation service, which loads one language file from a Languages folder and then
 * looks texts up with translate. The file is either named directly or chosen through
 * LanguageCodes.csv from the user's interface-language identifier. LanguagesFixture writes the
 * files a test needs into a temporary folder, and UILanguage swaps the interface-language source
 * for one scope, so each test controls both the folder contents and the identifier. The loaded
 * language is process-wide state: each test reloads what it needs, and the first test depends on
 * running before any load. The remaining tests cover file listing, failure cases, concurrent
 * lookups and the mapping of locales to numeric language identifiers.
 */
#include "TestEnvironment.h"
#include "core/platform/Paths.h"
#include "core/services/translation/Lcid.h"
#include "core/services/translation/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using Files = QMap<QString, QByteArray>;
// Registers the map type with Qt's meta-type system so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Files)

namespace {

// A Languages folder holding the given files, inside a temporary folder that lives as long as it.
struct LanguagesFixture {
    // The temporary folder and everything in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    // Path of the Languages subfolder, built without a trailing slash.
    QString folder;

    // If a file cannot be opened or is written short, qFatal stops the whole test process, so no
    // test runs against a partial folder.
    explicit LanguagesFixture(const Files& files = {}) {
        folder = dir.path() + QStringLiteral("/Languages");
        QDir().mkpath(folder);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile f(folder + QLatin1Char('/') + it.key());
            if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
                qFatal("cannot write the fixture file %s", qPrintable(it.key()));
        }
    }
};

// Sets the user's interface language for one test and restores the system's afterwards.
struct UILanguage {
    // Replaces the interface-language source with one that always returns lcid. The destructor
    // passes an empty function, which brings back the system's own source.
    explicit UILanguage(quint16 lcid) {
        SetUserDefaultUILanguageSource([lcid] { return lcid; });
    }
    ~UILanguage() { SetUserDefaultUILanguageSource({}); }
};

// A two-entry language file with CR LF line ends, in which "OK" translates to "OK!", a text that
// differs from the key.
const QByteArray germanFile = "{Restart Application?}Anwendung neu starten?\r\n{OK}OK!\r\n";

} // namespace

// The slots run in declaration order, and the first slot must come before any language load.
class TestTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs first: nothing has been loaded in this process yet.
    void beforeAnyLoadTextsStayEnglish() {
        // With nothing loaded, translate returns its argument unchanged, and both the current path
        // and the language list are empty.
        QCOMPARE(translate(QStringLiteral("Restart Application?")),
                 QStringLiteral("Restart Application?"));
        QVERIFY(CurrentLanguagePath().isEmpty());
        QVERIFY(LanguageList().isEmpty());
    }

    // A line matches only when it starts with "{" + text + "}", and the rest of the line is the
    // translation. For example, for "a}b" the line "{a}b}X" gives "X", while "{Copy}Kopi}e" gives
    // "Kopi}e" for "Copy". Matching is case-exact, and the first matching line ends the search; an
    // empty translation there returns the original text.
    void lookup_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString ok = QStringLiteral("OK");
        QTest::newRow("first entry wins")
            << QByteArray("{OK}Tamam\n{Cancel}x\n{OK}Peki\n") << ok << QStringLiteral("Tamam");
        QTest::newRow("key case is exact") << QByteArray("{ok}tamam\n") << ok << ok;
        QTest::newRow("leading blank never matches") << QByteArray(" {OK}Tamam\n") << ok << ok;
        QTest::newRow("empty translation") << QByteArray("{OK}\n") << ok << ok;
        QTest::newRow("empty first entry ends the walk")
            << QByteArray("{OK}\n{OK}Peki\n") << ok << ok;
        QTest::newRow("trailing blanks kept")
            << QByteArray("{Copy}Kopieren  \n") << QStringLiteral("Copy")
            << QStringLiteral("Kopieren  ");
        QTest::newRow("leading blank kept")
            << QByteArray("{Copy} Kopieren\n") << QStringLiteral("Copy")
            << QStringLiteral(" Kopieren");
        QTest::newRow("brace in translation")
            << QByteArray("{Copy}Kopi}e\n") << QStringLiteral("Copy") << QStringLiteral("Kopi}e");
        QTest::newRow("brace in key")
            << QByteArray("{a}b}X\n") << QStringLiteral("a}b") << QStringLiteral("X");
        // "{OK button}" is not a match for "OK", because the character right after "OK" must be
        // '}'.
        QTest::newRow("longer key is another key")
            << QByteArray("{OK button}D\xC3\xBC\xC4\x9Fme\n") << ok << ok;
        // The literal is split after "\xC3\x9C" because 'b' is a hex digit and would otherwise be
        // read as part of the \x escape.
        QTest::newRow("placeholders and punctuation")
            << QByteArray("{About %s}\xC3\x9C"
                          "ber %s\n{How to uninstall...}Deinstallieren...\n")
            << QStringLiteral("About %s")
            << QString::fromUtf8("\xC3\x9C"
                                 "ber %s");
        QTest::newRow("ellipsis is part of the key")
            << QByteArray("{How to uninstall}A\n{How to uninstall...}B\n")
            << QStringLiteral("How to uninstall...") << QStringLiteral("B");
        // Lone CR, CR LF and LF all end a line, and a last line without a line end is still read.
        QTest::newRow("CR line ends")
            << QByteArray("{A}1\r{OK}Tamam\r{B}2") << ok << QStringLiteral("Tamam");
        QTest::newRow("CR LF line ends, last line without end")
            << QByteArray("{A}1\r\n{OK}Tamam") << ok << QStringLiteral("Tamam");
        QTest::newRow("byte-order mark skipped")
            << QByteArray("\xEF\xBB\xBF{OK}Tamam\n") << ok << QStringLiteral("Tamam");
        QTest::newRow("no entry") << QByteArray("; a comment line\n{Yes}Evet\n") << ok << ok;
        // "INFO:Translated By" is looked up like any other key; the colon and the space have no
        // special meaning.
        QTest::newRow("translator entry is a key like any other")
            << QByteArray("{INFO:Translated By}Anna, Ben\n") << QStringLiteral("INFO:Translated By")
            << QStringLiteral("Anna, Ben");
    }
    void lookup() {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Each row gets a fresh folder. The current name is the file name with ".lang.txt"
        // removed.
        const LanguagesFixture fx({{QStringLiteral("Turkish.lang.txt"), content}});
        LoadLanguageFileFrom(fx.folder, QStringLiteral("Turkish.lang.txt"));
        QCOMPARE(CurrentLanguageName(), QStringLiteral("Turkish"));
        QCOMPARE(translate(text), expected);
    }

    // Each mapping line is "identifier,file". The fields are trimmed, including tabs, and the file
    // name is matched against the folder without regard to case. The first line for an identifier
    // decides, even when its file is missing. Lines without a comma are skipped. The identifier is
    // compared as text, so "01031" is not 1031.
    void mapping_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("lcid");
        QTest::addColumn<QString>("expectedName");
        const QString german = QStringLiteral("German");
        QTest::newRow("plain") << QByteArray("1031,German.lang.txt\r\n") << 1031 << german;
        QTest::newRow("blanks and folded case")
            << QByteArray("1031 , german.LANG.txt \n") << 1031 << german;
        QTest::newRow("control characters trimmed")
            << QByteArray("\t1031\t,\tGerman.lang.txt\t\n") << 1031 << german;
        // With a second comma on the line, no language is loaded.
        QTest::newRow("comma in file name")
            << QByteArray("1031,German.lang.txt,x\n") << 1031 << QString();
        QTest::newRow("first line for the identifier wins")
            << QByteArray("1031,German.lang.txt\n1031,French.lang.txt\n") << 1031 << german;
        // The later line with a valid file is not tried once the first line for 1031 names a
        // missing file.
        QTest::newRow("first line names a missing file")
            << QByteArray("1031,Missing.lang.txt\n1031,German.lang.txt\n") << 1031 << QString();
        QTest::newRow("header and comment without commas")
            << QByteArray("LCID;File\n# German\n1036,French.lang.txt\n1031,German.lang.txt\n")
            << 1031 << german;
        QTest::newRow("another identifier")
            << QByteArray("1036,French.lang.txt\n") << 1031 << QString();
        QTest::newRow("identifier compared as text")
            << QByteArray("01031,German.lang.txt\n") << 1031 << QString();
        QTest::newRow("French by its identifier")
            << QByteArray("1031,German.lang.txt\n1036,French.lang.txt\n") << 1036
            << QStringLiteral("French");
        QTest::newRow("CR line ends")
            << QByteArray("1036,French.lang.txt\r1031,German.lang.txt") << 1031 << german;
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF"
                                                       "1031,German.lang.txt\n")
                                         << 1031 << german;
        // The explicit length is needed because of the embedded zero bytes: two mark bytes plus
        // two bytes for each of 22 characters gives 46. The literals are split so that "\0" is
        // never followed by a digit, which would extend the octal escape.
        QTest::newRow("UTF-16LE with mark") << QByteArray("\xFF\xFE"
                                                          "1\0"
                                                          "0\0"
                                                          "3\0"
                                                          "1\0"
                                                          ",\0"
                                                          "G\0"
                                                          "e\0"
                                                          "r\0"
                                                          "m\0"
                                                          "a\0"
                                                          "n\0"
                                                          ".\0"
                                                          "l\0"
                                                          "a\0"
                                                          "n\0"
                                                          "g\0"
                                                          ".\0"
                                                          "t\0"
                                                          "x\0"
                                                          "t\0"
                                                          "\r\0"
                                                          "\n\0",
                                                          46)
                                            << 1031 << german;
        // Two mark bytes plus 20 two-byte characters with no line end gives 42. Each "\0" stands
        // alone so that the next character is not read as an octal digit.
        QTest::newRow("UTF-16BE with mark") << QByteArray("\xFE\xFF"
                                                          "\0"
                                                          "1"
                                                          "\0"
                                                          "0"
                                                          "\0"
                                                          "3"
                                                          "\0"
                                                          "1"
                                                          "\0"
                                                          ","
                                                          "\0"
                                                          "G"
                                                          "\0"
                                                          "e"
                                                          "\0"
                                                          "r"
                                                          "\0"
                                                          "m"
                                                          "\0"
                                                          "a"
                                                          "\0"
                                                          "n"
                                                          "\0"
                                                          "."
                                                          "\0"
                                                          "l"
                                                          "\0"
                                                          "a"
                                                          "\0"
                                                          "n"
                                                          "\0"
                                                          "g"
                                                          "\0"
                                                          "."
                                                          "\0"
                                                          "t"
                                                          "\0"
                                                          "x"
                                                          "\0"
                                                          "t",
                                                          42)
                                            << 1031 << german;
        // Without a mark the locale's encoding applies (UTF-8 in the tests' locale).
        QTest::newRow("no mark, locale encoding") << QByteArray("3082,Espa\xC3\xB1ol.lang.txt\n")
                                                  << 3082 << QString::fromUtf8("Espa\xC3\xB1ol");
        // A German.txt file exists in the folder, but it lacks the ".lang.txt" ending, so mapping
        // to it loads nothing.
        QTest::newRow("mapped name outside the mask")
            << QByteArray("1031,German.txt\n") << 1031 << QString();
    }
    // The folder also holds German.txt, which is listed in the mapping rows, and a non-ASCII file
    // name, which is used by the locale-encoding row.
    void mapping() {
        QFETCH(QByteArray, csv);
        QFETCH(int, lcid);
        QFETCH(QString, expectedName);
        const LanguagesFixture fx({{QStringLiteral("LanguageCodes.csv"), csv},
                                   {QStringLiteral("German.lang.txt"), germanFile},
                                   {QStringLiteral("French.lang.txt"), "{OK}D'accord\n"},
                                   {QStringLiteral("German.txt"), "{OK}falsch\n"},
                                   {QString::fromUtf8("Espa\xC3\xB1ol.lang.txt"), "{OK}Vale\n"}});
        // The UILanguage object lives to the end of the function, so the injected identifier is
        // restored only after the checks.
        const UILanguage ui{quint16(lcid)};
        // An empty file name makes the loader pick the file through the mapping and the interface
        // language.
        LoadLanguageFileFrom(fx.folder, QString());
        QCOMPARE(CurrentLanguageName(), expectedName);
        if (expectedName.isEmpty()) {
            QVERIFY(CurrentLanguagePath().isEmpty());
            QCOMPARE(translate(QStringLiteral("OK")), QStringLiteral("OK"));
        } else {
            // Spelled as the file system spells it, whatever the mapping's case.
            QCOMPARE(CurrentLanguagePath(),
                     fx.folder + QLatin1Char('/') + expectedName + QStringLiteral(".lang.txt"));
            // Every mapped file translates "OK" to something other than "OK": "OK!" in German, and
            // the French and Spanish words in their files.
            QVERIFY(translate(QStringLiteral("OK")) != QStringLiteral("OK"));
        }
    }

    // Without LanguageCodes.csv nothing is loaded, even though the interface language is 1031 and
    // a German file exists. The file is still listed.
    void noMappingFileLoadsNothing() {
        const LanguagesFixture fx({{QStringLiteral("German.lang.txt"), germanFile}});
        const UILanguage ui(1031);
        LoadLanguageFileFrom(fx.folder, QString());
        QCOMPARE(LanguageList(), QStringList{QStringLiteral("German.lang.txt")});
        QVERIFY(CurrentLanguageName().isEmpty());
        QVERIFY(CurrentLanguagePath().isEmpty());
        QCOMPARE(translate(QStringLiteral("Restart Application?")),
                 QStringLiteral("Restart Application?"));
    }

    // A later load that points at a missing folder drops the language loaded earlier, but the new
    // folder is still recorded as the languages folder.
    void missingFolderLoadsNothing() {
        const LanguagesFixture fx({{QStringLiteral("German.lang.txt"), germanFile}});
        LoadLanguageFileFrom(fx.folder, QStringLiteral("German.lang.txt"));
        QCOMPARE(CurrentLanguageName(), QStringLiteral("German"));

        const QString missing = fx.dir.path() + QStringLiteral("/NoLanguages");
        LoadLanguageFileFrom(missing, QStringLiteral("German.lang.txt"));
        QCOMPARE(LanguagesFolder(), missing);
        QVERIFY(LanguageList().isEmpty());
        QVERIFY(CurrentLanguageName().isEmpty());
        QVERIFY(CurrentLanguagePath().isEmpty());
        QCOMPARE(translate(QStringLiteral("OK")), QStringLiteral("OK"));
    }

    // Hidden ".lang.txt" files are listed, while other names and the mapping file are not. The
    // list is sorted before comparing because its order is not fixed.
    void listsOnlyLanguageFiles() {
        LanguagesFixture fx({{QStringLiteral("German.lang.txt"), germanFile},
                             {QStringLiteral(".Hidden.lang.txt"), "{OK}h\n"},
                             {QStringLiteral("Esperanto.lang.txt"), "{OK}Bone\n"},
                             {QStringLiteral("notes.txt"), "x"},
                             {QStringLiteral("LanguageCodes.csv"), "1031,German.lang.txt\n"}});
        // A directory whose name ends in ".lang.txt" must not be listed.
        QVERIFY(QDir(fx.folder).mkdir(QStringLiteral("Folder.lang.txt")));
        LoadLanguageFileFrom(fx.folder, QStringLiteral("Esperanto.lang.txt"));
        QStringList listed = LanguageList();
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral(".Hidden.lang.txt"),
                                      QStringLiteral("Esperanto.lang.txt"),
                                      QStringLiteral("German.lang.txt")}));
        QCOMPARE(LanguagesFolder(), fx.folder);
        // A named file is loaded directly, without the mapping.
        QCOMPARE(CurrentLanguageName(), QStringLiteral("Esperanto"));
        QCOMPARE(translate(QStringLiteral("OK")), QStringLiteral("Bone"));
    }

    // A named file that is missing is not replaced by the mapping or by another file; the folder
    // is still listed.
    void namedFileThatIsMissingLoadsNothing() {
        const LanguagesFixture fx({{QStringLiteral("German.lang.txt"), germanFile}});
        LoadLanguageFileFrom(fx.folder, QStringLiteral("Klingon.lang.txt"));
        QCOMPARE(LanguageList().size(), 1);
        QVERIFY(CurrentLanguagePath().isEmpty());
        QVERIFY(CurrentLanguageName().isEmpty());
    }

    // The load must raise ELanguageFileError, but the path and name are still recorded as current,
    // and lookups fall back to the original text.
    void unreadableLanguageFileRaises() {
        // Reading /proc/self/mem at offset 0 fails even for root, unlike a file without rights.
        if (!QFile::exists(QStringLiteral("/proc/self/mem")))
            QSKIP("no /proc on this system");
        const LanguagesFixture fx;
        const QString broken = fx.folder + QStringLiteral("/Broken.lang.txt");
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), broken));
        QVERIFY_THROWS_EXCEPTION(
            ELanguageFileError, LoadLanguageFileFrom(fx.folder, QStringLiteral("Broken.lang.txt")));
        QCOMPARE(CurrentLanguagePath(), broken);
        QCOMPARE(CurrentLanguageName(), QStringLiteral("Broken"));
        QCOMPARE(translate(QStringLiteral("OK")), QStringLiteral("OK"));
    }

    // Loading with an empty name uses the program folder joined directly with "Languages", and the
    // result has no trailing slash.
    void programFolderHoldsTheLanguages() {
        LoadLanguageFile(QString());
        QCOMPARE(LanguagesFolder(), platform::programFolder() + QStringLiteral("Languages"));
        QVERIFY(!LanguagesFolder().endsWith(QLatin1Char('/')));
    }

    // Worker threads translate message captions while the interface thread does the same.
    void concurrentReadersAgree() {
        // Four threads each run 2000 rounds of two lookups. A loaded key must give its translation
        // and a key that is not in the file must give itself; every mismatch is counted in the
        // atomic.
        const LanguagesFixture fx({{QStringLiteral("German.lang.txt"), germanFile}});
        LoadLanguageFileFrom(fx.folder, QStringLiteral("German.lang.txt"));
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&wrong] {
                for (int i = 0; i < 2000; ++i)
                    if (translate(QStringLiteral("Restart Application?")) !=
                            QStringLiteral("Anwendung neu starten?") ||
                        translate(QStringLiteral("Cancel")) != QStringLiteral("Cancel"))
                        ++wrong;
            });
        // All threads are joined before the count is read, so every increment is included.
        for (std::thread& t : readers)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }

    // The result is the language and territory joined by a hyphen; the C and POSIX locales both
    // give "xx".
    void localeName2_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("de_DE") << QLocale(QStringLiteral("de_DE")) << QStringLiteral("de-DE");
        QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << QStringLiteral("en-US");
        QTest::newRow("pt_BR") << QLocale(QStringLiteral("pt_BR")) << QStringLiteral("pt-BR");
        QTest::newRow("zh_TW") << QLocale(QStringLiteral("zh_TW")) << QStringLiteral("zh-TW");
        QTest::newRow("C") << QLocale::c() << QStringLiteral("xx");
        QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX")) << QStringLiteral("xx");
    }
    void localeName2() {
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        QCOMPARE(LocaleName2For(locale), expected);
    }

    // Every language the language window has a flag for maps to the identifier Windows gives it.
    void windowsLanguageIdentifiers_data() {
        // Each row pairs a locale name with the expected numeric identifier. de_BE must give the
        // same identifier as de_DE, C must give 1033, and the script distinguishes sr_RS from
        // sr_Latn_RS.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("lcid");
        const QList<std::pair<const char*, int>> rows = {
            {"en_US", 1033},
            {"de_DE", 1031},
            {"fr_FR", 1036},
            {"tr_TR", 1055},
            {"sq_AL", 1052},
            {"ar_SA", 1025},
            {"bg_BG", 1026},
            {"zh_CN", 2052},
            {"zh_TW", 1028},
            {"cs_CZ", 1029},
            {"nl_NL", 1043},
            {"fi_FI", 1035},
            {"el_GR", 1032},
            {"he_IL", 1037},
            {"hu_HU", 1038},
            {"it_IT", 1040},
            {"ja_JP", 1041},
            {"ko_KR", 1042},
            {"fa_IR", 1065},
            {"pl_PL", 1045},
            {"pt_BR", 1046},
            {"pt_PT", 2070},
            {"ro_RO", 1048},
            {"ru_RU", 1049},
            {"sl_SI", 1060},
            {"es_ES", 3082},
            {"sv_SE", 1053},
            {"uk_UA", 1058},
            {"vi_VN", 1066},
            {"sk_SK", 1051},
            {"nb_NO", 1044},
            {"nn_NO", 2068},
            {"ca_ES", 1027},
            {"hi_IN", 1081},
            // Other countries of a language, scripts, and the fallbacks.
            {"en_GB", 2057},
            {"de_AT", 3079},
            {"de_CH", 2055},
            {"es_MX", 2058},
            {"zh_HK", 3076},
            {"sr_RS", 10266},
            {"sr_Latn_RS", 9242},
            {"de_BE", 1031},
            {"C", 1033},
        };
        // The locale name doubles as the data tag, so a failure names the locale.
        for (const auto& [name, lcid] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << lcid;
    }
    void windowsLanguageIdentifiers() {
        QFETCH(QString, locale);
        QFETCH(int, lcid);
        // The result is converted to int to compare it with the int column.
        QCOMPARE(int(LcidForLocale(QLocale(locale))), lcid);
    }

    // The test is skipped when Qt would replace Abkhazian with another language. Otherwise the
    // locale must map to CustomUnspecifiedLcid.
    void abkhazianHasNoWindowsIdentifier() {
        const QLocale abkhazian(QLocale::Abkhazian, QLocale::Georgia);
        if (abkhazian.language() != QLocale::Abkhazian)
            QSKIP("this Qt has no Abkhazian locale data");
        QCOMPARE(LcidForLocale(abkhazian), CustomUnspecifiedLcid);
    }

    // Inside the inner scope the injected 1049 is reported. After UILanguage is destroyed, the
    // value must equal the identifier of the system's first interface language.
    void injectedInterfaceLanguage() {
        {
            const UILanguage ui(1049);
            QCOMPARE(GetUserDefaultUILanguage(), quint16(1049));
        }
        QCOMPARE(GetUserDefaultUILanguage(),
                 LcidForLocale(QLocale(QLocale::system().uiLanguages().value(0))));
    }
};

VELTRINO_TEST_CORE_MAIN(TestTranslation)
#include "test_translation.moc"
