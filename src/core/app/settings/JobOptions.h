#pragma once
// The options beyond the basic choices, one row each: the settings.ini key (with its default),
// the veltrino-cli flag, where the window offers it and what it is called there. The window's
// items and check boxes, veltrino-cli's flags and their help lines all come from these rows, so an
// option is added here and in the record (JobSettings.h), and wherever it takes effect.

#include "core/app/settings/JobSettings.h"
#include "core/app/settings/SettingsKeys.h"

#include <QList>
#include <QString>

#include <optional>

class TIniStore;

// Where the window offers an option.
enum class TOptionPlace {
    SettingsMenu,      // a checkable item of the Settings menu, after "Show Error Details"
    RecognitionWindow, // the "Recognition Options" window
};

struct TSwitchOption {
    const settings::Key* Key; // settings.ini: "ON"/"OFF"; any other value gives the default
    bool TJobSettings::*Member;
    QString Flag;          // veltrino-cli's flag
    bool FlagTurnsOff;     // the flag turns the option off ("--no-gpu")
    TOptionPlace Place;
    QString ObjectName;    // the window control's object name
    QString Caption;       // the window control's text, "&" before the access key
    QString Hint;          // its tooltip and accessible description; may be empty
    QString FlagHelp;      // veltrino-cli's help line for the flag
};

struct TTextOption {
    const settings::Key* Key;
    QString TJobSettings::*Member;
    QString Flag; // "--prompt": takes the text as its value
    QString ValueName;
    QString FlagHelp;
};

// A whole number kept in settings.ini and given to veltrino-cli as a flag's value; a value that is
// not a number within the bounds gives the key's default.
struct TNumberOption {
    const settings::Key* Key;
    int TJobSettings::*Member;
    QString Flag; // "--min-match": takes the number as its value
    QString ValueName;
    int Minimum;
    int Maximum;
    QString FlagHelp;
};

const QList<TSwitchOption>& SwitchOptions();
const QList<TTextOption>& TextOptions();
const QList<TNumberOption>& NumberOptions();

// The switch a flag names, or nullptr.
const TSwitchOption* SwitchOptionOfFlag(QStringView flag);
const TTextOption* TextOptionOfFlag(QStringView flag);
const TNumberOption* NumberOptionOfFlag(QStringView flag);
// The number a value gives the option, nothing when it is not a whole number within its bounds.
std::optional<int> NumberOptionValue(const TNumberOption& option, const QString& value);

// "Number of Speakers": 0 (automatic) or kFewestSpeakers to kMostSpeakers.
inline constexpr int kFewestSpeakers = 2;
inline constexpr int kMostSpeakers = 10;
// The speaker count a value gives: "auto" or "0" 0, "2" to "10" that number; nothing otherwise.
std::optional<int> SpeakerCountOf(const QString& value);

// Reads every switch, text and number option from the store into settings (a switch is set only
// by "ON" or "OFF"; a text is kept to one line).
void ReadJobOptions(const TIniStore& store, TJobSettings& settings);
// The (key, value) pairs of the options placed in the recognition window, in row order.
QList<std::pair<QString, QString>> RecognitionWindowValues(const TJobSettings& settings);

// The prompt kept to one line: every line break becomes one blank. CR LF counts as one break, and
// so do the other Unicode line and paragraph separators, because a value on several lines would
// end at the first break in settings.ini. Everything else, blanks and quotes included, is kept.
QString OneLinePrompt(const QString& text);

// True for the model list's "Large Turbo" entries: that model was not trained to translate, so
// turning translation on with it earns a note.
bool ModelTranslatesPoorly(const QString& modelCaption);
