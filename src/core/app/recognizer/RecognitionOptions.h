#pragma once
// The recognition options as settings.ini keeps them: voice-activity detection ("skip silence"),
// translation to English and a prompt of names and words the recognizer should know.

#include <QList>
#include <QString>

#include <utility>

class TIniStore;

struct TRecognitionOptions {
    bool SkipSilence = false;
    bool TranslateToEnglish = false;
    QString Prompt; // always one line (see OneLinePrompt)

    // The options the store holds; a switch reads as on only for the exact value ON (the key
    // table's defaults are OFF), as the conversion reads it.
    static TRecognitionOptions Read(const TIniStore& store);
    // The three settings as (key, value) pairs, in the order they are written.
    QList<std::pair<QString, QString>> Values() const;
    // Writes all three; false when the file could not be written (the store reports why).
    bool Write(TIniStore& store) const;

    friend bool operator==(const TRecognitionOptions&, const TRecognitionOptions&) = default;
};

// The prompt kept to one line: every line break becomes one blank. CR LF counts as one break, and
// so do the other Unicode line and paragraph separators, because a value on several lines would
// end at the first break in settings.ini. Everything else, blanks and quotes included, is kept.
QString OneLinePrompt(const QString& text);

// True for the model list's "Large Turbo" entries: that model was not trained to translate, so
// turning translation on with it earns a note.
bool ModelTranslatesPoorly(const QString& modelCaption);
