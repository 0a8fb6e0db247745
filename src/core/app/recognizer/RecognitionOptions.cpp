/*
 * Reads and writes the three recognition settings through TIniStore in settings::Section, using
 * the key table's names and defaults. The prompt goes through OneLinePrompt both when it is read
 * and when it is written, so a multi-line value never reaches the file.
 */
#include "core/app/recognizer/RecognitionOptions.h"

#include "core/app/settings/IniStore.h"
#include "core/app/settings/SettingsKeys.h"

namespace {

QString read(const TIniStore& store, const settings::Key& key) {
    return store.ReadString(settings::Section, key.name, key.defaultValue);
}

QString onOff(bool on) {
    return on ? settings::On : settings::Off;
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

TRecognitionOptions TRecognitionOptions::Read(const TIniStore& store) {
    TRecognitionOptions options;
    options.SkipSilence = read(store, settings::SkipSilence) == settings::On;
    options.TranslateToEnglish = read(store, settings::TranslateToEnglish) == settings::On;
    // A stored prompt holding separators such as U+2028 also comes back on one line.
    options.Prompt = OneLinePrompt(read(store, settings::Prompt));
    return options;
}

QList<std::pair<QString, QString>> TRecognitionOptions::Values() const {
    return {{settings::SkipSilence.name, onOff(SkipSilence)},
            {settings::TranslateToEnglish.name, onOff(TranslateToEnglish)},
            {settings::Prompt.name, OneLinePrompt(Prompt)}};
}

bool TRecognitionOptions::Write(TIniStore& store) const {
    bool written = true;
    for (const auto& [key, value] : Values())
        written = store.WriteString(settings::Section, key, value) && written;
    return written;
}

QString OneLinePrompt(const QString& text) {
    QString line;
    // The output is never longer than the input, since each break, CR LF included, becomes a
    // single blank.
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // "a\r\nb" gives "a b", but "a\n\nb" gives "a  b", because each break keeps its own
            // blank.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            line += QLatin1Char(' ');
        } else if (c == QLatin1Char('\n') || isOtherLineBreak(c)) {
            line += QLatin1Char(' ');
        } else {
            line += c;
        }
    }
    return line;
}

bool ModelTranslatesPoorly(const QString& modelCaption) {
    // A case-sensitive prefix test on the caption shown in the model list.
    return modelCaption.startsWith(QLatin1String("Large Turbo"));
}
