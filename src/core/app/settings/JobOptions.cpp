/*
 * Ties each job option to its settings key, its TJobSettings field (held as a pointer to member)
 * and its command-line flag, through three tables built once on first use: switches, texts and
 * numbers. ReadJobOptions walks the tables to fill a TJobSettings from the store, falling back to
 * each key's default wherever a stored value cannot be understood. RecognitionWindowValues goes
 * the other way for the entries that window owns. The flag lookups scan the same tables, so the
 * pointers they return stay valid for the life of the program.
 */
#include "core/app/settings/JobOptions.h"

#include "core/app/settings/IniStore.h"
#include "core/services/translation/Translation.h"

namespace {

// Every job option lives in the one settings::Section, and a key the store lacks yields that key's
// own default, not an empty string.
QString read(const TIniStore& store, const settings::Key& key) {
    return store.ReadString(settings::Section, key.name, key.defaultValue);
}

// The mandatory breaks of Unicode's line-breaking rules, CR and LF apart: vertical tab, form
// feed, next line, line separator, paragraph separator.
bool isOtherLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000B:
    case 0x000C:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

const QList<TSwitchOption>& SwitchOptions() {
    using P = TOptionPlace;
    // A function-local static, built once on the first call and then shared. ReadJobOptions and
    // RecognitionWindowValues walk its entries in this order, and the pointers SwitchOptionOfFlag
    // returns point into it.
    static const QList<TSwitchOption> options{
        // Translation group: Main window: Settings menu
        {&settings::WordTimedLyrics,
         &TJobSettings::WordTimedLyrics,
         QStringLiteral("--karaoke"),
         false,
         P::SettingsMenu,
         QStringLiteral("WordTimedLyrics1"),
         TRANSLATABLE(QStringLiteral("Word-Timed Lyrics")),
         {},
         QStringLiteral("LRC with the time of every word: [mm:ss.xx]<mm:ss.xx>word ...")},
        {&settings::TwoLineSubtitles,
         &TJobSettings::TwoLineSubtitles,
         QStringLiteral("--two-line"),
         false,
         P::SettingsMenu,
         QStringLiteral("TwoLineSubtitles1"),
         TRANSLATABLE(QStringLiteral("Two-Line Subtitles")),
         {},
         QStringLiteral("SRT and VTT cues of at most two balanced lines, laid out for reading\n"
                        "(with --karaoke or --two-line, TXT holds one sentence per line)")},
        {&settings::IncludeMedia,
         &TJobSettings::IncludeMedia,
         QStringLiteral("--all-media"),
         false,
         P::SettingsMenu,
         QStringLiteral("IncludeMedia1"),
         TRANSLATABLE(QStringLiteral("Include Video and Other Media")),
         {},
         QStringLiteral("folders also give video and other audio files (.m4a, .opus, .mp4...)")},
        {&settings::UseGpu,
         &TJobSettings::UseGpu,
         QStringLiteral("--no-gpu"),
         true,
         P::SettingsMenu,
         QStringLiteral("UseGpu1"),
         TRANSLATABLE(QStringLiteral("Use GPU")),
         {},
         QStringLiteral("keep the recognizer on the processor even where a graphics card works")},
        // Translation group: Recognition Options window
        {&settings::SkipSilence, &TJobSettings::SkipSilence, QStringLiteral("--skip-silence"),
         false, P::RecognitionWindow, QStringLiteral("CheckBoxSkipSilence"),
         TRANSLATABLE(QStringLiteral("&Skip silence")),
         TRANSLATABLE(
             QStringLiteral("Recognises only the stretches with a voice: fewer invented lines in "
                            "silence and music.")),
         QStringLiteral("recognise only the stretches with a voice (voice-activity detection)")},
        {&settings::TranslateToEnglish,
         &TJobSettings::TranslateToEnglish,
         QStringLiteral("--translate"),
         false,
         P::RecognitionWindow,
         QStringLiteral("CheckBoxTranslate"),
         TRANSLATABLE(QStringLiteral("&Translate to English")),
         {},
         QStringLiteral("translate the speech into English")},
        // Translation group: Main window: Settings menu
        {&settings::TextFromTags, &TJobSettings::TextFromTags, QStringLiteral("--text-from-tags"),
         false, P::SettingsMenu, QStringLiteral("TextFromTags1"),
         TRANSLATABLE(QStringLiteral("Use Lyrics From Audio Files")),
         TRANSLATABLE(
             QStringLiteral("A file without a text of its own is aligned to the unsynced lyrics in "
                            "its tags.")),
         QStringLiteral("align each file without --text to the unsynced lyrics in its tags")},
        {&settings::TextAsPrompt, &TJobSettings::TextAsPrompt, QStringLiteral("--text-prompt"),
         false, P::SettingsMenu, QStringLiteral("TextAsPrompt1"),
         TRANSLATABLE(QStringLiteral("Text As Recognizer Prompt")),
         TRANSLATABLE(QStringLiteral(
             "The start of a job's text is the recognizer's prompt. A prompt of lyrics "
             "can make the recognizer repeat itself.")),
         QStringLiteral("give the start of a job's text to the recognizer as its prompt")},
        {&settings::SkipConverted, &TJobSettings::SkipConverted, QStringLiteral("--skip-existing"),
         false, P::SettingsMenu, QStringLiteral("SkipConverted1"),
         TRANSLATABLE(QStringLiteral("Skip Files Already Converted")),
         TRANSLATABLE(QStringLiteral(
             "A file whose outputs all exist under their usual names is not converted "
             "again.")),
         QStringLiteral("leave out a file whose outputs all exist already (a stopped batch "
                        "continues)")},
        {&settings::EmbedLyrics, &TJobSettings::EmbedLyrics, QStringLiteral("--embed-lyrics"),
         false, P::SettingsMenu, QStringLiteral("EmbedLyrics1"),
         TRANSLATABLE(QStringLiteral("Write Lyrics Into Audio Files")),
         TRANSLATABLE(
             QStringLiteral("After the outputs, the lyrics go into the MP3, FLAC, Ogg, Opus or M4A "
                            "file's own tags, through a checked copy that replaces it.")),
         QStringLiteral("write the lyrics into the source's tags (MP3 USLT/SYLT, FLAC/Ogg/Opus\n"
                        "LYRICS, M4A \u00a9lyr) through a checked copy that replaces it")},
        // Translation group: Recognition Options window
        {&settings::SpeakerLabels, &TJobSettings::SpeakerLabels, QStringLiteral("--speakers"),
         false, P::RecognitionWindow, QStringLiteral("CheckBoxSpeakerLabels"),
         TRANSLATABLE(QStringLiteral("Spea&ker labels")),
         TRANSLATABLE(
             QStringLiteral("Names the speaker (Speaker 1, Speaker 2...) where the voice changes. "
                            "Needs two speaker models (about 35 MB), downloaded once.")),
         QStringLiteral("name the speakers where the voice changes; --speakers N (2 to 10) for\n"
                        "N speakers, --speakers auto (or alone) lets the speaker models count")},
    };
    return options;
}

const QList<TTextOption>& TextOptions() {
    // Holds one entry; each text value passes through OneLinePrompt both when read and when
    // written back.
    static const QList<TTextOption> options{
        {&settings::Prompt, &TJobSettings::Prompt, QStringLiteral("--prompt"),
         QStringLiteral("TEXT"),
         QStringLiteral("names and words the recognizer should know, as one line")},
    };
    return options;
}

const QList<TNumberOption>& NumberOptions() {
    // Minimum 0 and Maximum 100 are inclusive bounds, checked by NumberOptionValue for the command
    // line and for the stored value alike.
    static const QList<TNumberOption> options{
        {&settings::MinimumMatch, &TJobSettings::MinimumMatch, QStringLiteral("--min-match"),
         QStringLiteral("PERCENT"), 0, 100,
         QStringLiteral("the least share of a text's words that must be heard (default 30);\n"
                        "below it the job fails: the text belongs to another recording")},
    };
    return options;
}

// A linear, case-sensitive exact match, so "--MIN-MATCH" is not found. nullptr lets the caller go
// on to try the switch and text tables.
const TNumberOption* NumberOptionOfFlag(QStringView flag) {
    for (const TNumberOption& option : NumberOptions())
        if (option.Flag == flag)
            return &option;
    return nullptr;
}

std::optional<int> NumberOptionValue(const TNumberOption& option, const QString& value) {
    bool ok = false;
    // Trimming accepts " 45 " as 45, while "", "30%" and "4.5" make toInt fail and give nothing.
    const int number = value.trimmed().toInt(&ok);
    // Both ends count as inside: 0 and 100 pass, -1 and 101 give nothing.
    if (!ok || number < option.Minimum || number > option.Maximum)
        return std::nullopt;
    return number;
}

// Matches the flag exactly as it is spelled in the table, for example "--no-gpu" and not "--gpu".
const TSwitchOption* SwitchOptionOfFlag(QStringView flag) {
    for (const TSwitchOption& option : SwitchOptions())
        if (option.Flag == flag)
            return &option;
    return nullptr;
}

const TTextOption* TextOptionOfFlag(QStringView flag) {
    for (const TTextOption& option : TextOptions())
        if (option.Flag == flag)
            return &option;
    return nullptr;
}

// "auto" in any case gives 0, the same as a literal "0", so 0 stands for letting the speaker
// models count. Any other value must be a whole number from kFewestSpeakers to kMostSpeakers, or
// nothing comes back.
std::optional<int> SpeakerCountOf(const QString& value) {
    const QString text = value.trimmed();
    if (text.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok && (n == 0 || (n >= kFewestSpeakers && n <= kMostSpeakers)))
        return n;
    return std::nullopt;
}

void ReadJobOptions(const TIniStore& store, TJobSettings& settings) {
    for (const TSwitchOption& option : SwitchOptions()) {
        const QString value = read(store, *option.Key);
        // Only the exact On or Off strings are believed. Anything else, such as "yes" typed into
        // the file, falls back to the key's default rather than to false.
        settings.*option.Member = value == settings::On || value == settings::Off
                                      ? value == settings::On
                                      : option.Key->defaultValue == settings::On;
    }
    for (const TTextOption& option : TextOptions())
        settings.*option.Member = OneLinePrompt(read(store, *option.Key));
    for (const TNumberOption& option : NumberOptions())
        settings.*option.Member = NumberOptionValue(option, read(store, *option.Key))
                                      .value_or(option.Key->defaultValue.toInt());
    // An unreadable count becomes 0, the same as auto.
    settings.SpeakerCount = SpeakerCountOf(read(store, settings::SpeakerCount)).value_or(0);
}

QList<std::pair<QString, QString>> RecognitionWindowValues(const TJobSettings& settings) {
    QList<std::pair<QString, QString>> values;
    // Switches that belong to the settings menu are left out here. Text options and the speaker
    // count are always included.
    for (const TSwitchOption& option : SwitchOptions())
        if (option.Place == TOptionPlace::RecognitionWindow)
            values.append({option.Key->name, settings.*option.Member ? settings::On : settings::Off});
    for (const TTextOption& option : TextOptions())
        values.append({option.Key->name, OneLinePrompt(settings.*option.Member)});
    // 0 is written for auto, and SpeakerCountOf reads it back as 0.
    values.append({settings::SpeakerCount.name, QString::number(settings.SpeakerCount)});
    return values;
}

QString OneLinePrompt(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR LF pair becomes a single space, not two. A lone CR, a LF and each other mandatory
        // break each become one space, so "a\r\nb\nc" gives "a b c".
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            line += QLatin1Char(' ');
        } else if (c == QLatin1Char('\n') || isOtherLineBreak(c)) {
            line += QLatin1Char(' ');
        } else {
            // Nothing is trimmed or merged, so "a\n\nb" becomes "a  b" with two spaces, and the
            // length never grows.
            line += c;
        }
    }
    return line;
}

bool ModelTranslatesPoorly(const QString& modelCaption) {
    // A case-sensitive prefix test: "Large Turbo v3" matches, "large turbo" does not.
    return modelCaption.startsWith(QLatin1String("Large Turbo"));
}
