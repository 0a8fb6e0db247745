#pragma once
// The keys of settings.ini, all in the one section, with the values the controls take when a key
// is missing or not recognised.

#include <QString>
#include <QStringList>

namespace settings {

inline const QString Section = QStringLiteral("Settings");
inline const QString FileName = QStringLiteral("settings.ini");

struct Key {
    QString name;
    QString defaultValue; // empty where the default is computed at start (the Desktop folder)
};

inline const Key Destination{QStringLiteral("Destination"), QString()};
inline const Key UseSourceFolder{QStringLiteral("UseSourceFolder"), QStringLiteral("OFF")};
inline constexpr int DefaultLineLength = 40;
inline const Key MaximumLineLength{QStringLiteral("MaximumLineLength"),
                                   QString::number(DefaultLineLength)};
inline const Key OutputType{QStringLiteral("OutputType"), QStringLiteral("LRC")};
// Formats written beside the output type's from the same recognition: their values ("JSON,ASS").
inline const Key AlsoWrite{QStringLiteral("AlsoWrite"), QString()};
inline const Key Encoding{QStringLiteral("Encoding"), QStringLiteral("UTF8BOM")};
inline const Key ShowErrorDetails{QStringLiteral("ShowErrorDetails"), QStringLiteral("ON")};
inline const Key LanguageAutoDetect{QStringLiteral("LanguageAutoDetect"), QStringLiteral("ON")};
inline const Key Language{QStringLiteral("Language"), QStringLiteral("English [en]")};
inline const Key AIModel{QStringLiteral("AIModel"), QString()}; // the first model
inline const Key ModelName{QStringLiteral("ModelName"), QString()};
// The model repository's base address: a mirror, https only.
inline const Key ModelRepository{QStringLiteral("ModelRepository"),
                                 QStringLiteral(VELTRINO_MODEL_BASE_URL)};

// Word times from the recognizer: karaoke lyrics, and subtitles of at most two balanced lines.
inline const Key WordTimedLyrics{QStringLiteral("WordTimedLyrics"), QStringLiteral("OFF")};
inline const Key TwoLineSubtitles{QStringLiteral("TwoLineSubtitles"), QStringLiteral("OFF")};
// Video and other media formats, decoded by ffmpeg, are taken by folder scans and drops.
inline const Key IncludeMedia{QStringLiteral("IncludeMedia"), QStringLiteral("OFF")};
// The recognition options.
inline const Key SkipSilence{QStringLiteral("SkipSilence"), QStringLiteral("OFF")};
inline const Key TranslateToEnglish{QStringLiteral("TranslateToEnglish"), QStringLiteral("OFF")};
inline const Key Prompt{QStringLiteral("Prompt"), QString()};
// OFF passes -ng: the recognizer stays on the processor even where a graphics card is usable.
inline const Key UseGpu{QStringLiteral("UseGPU"), QStringLiteral("ON")};
// ON: a source whose outputs all exist already under their first names is not converted again.
inline const Key SkipConverted{QStringLiteral("SkipConverted"), QStringLiteral("OFF")};
// ON: after a job's outputs are written, its lyrics go into the source's own tags.
inline const Key EmbedLyrics{QStringLiteral("EmbedLyrics"), QStringLiteral("OFF")};
// OFF once the user has declined the offer at start to download a missing base model.
inline const Key OfferBaseModel{QStringLiteral("OfferBaseModel"), QStringLiteral("ON")};
// A text to align the recognized words to: the recording's own lyrics tag when no text is attached
// to the job, the text as the recognizer's prompt, and the least share of the text's words that
// must be heard (percent).
inline const Key TextFromTags{QStringLiteral("TextFromTags"), QStringLiteral("OFF")};
inline const Key TextAsPrompt{QStringLiteral("TextAsPrompt"), QStringLiteral("OFF")};
inline const Key MinimumMatch{QStringLiteral("MinimumMatch"), QStringLiteral("30")};
// Speaker labels from the speaker helper, and how many speakers it looks for (0: it finds out).
inline const Key SpeakerLabels{QStringLiteral("SpeakerLabels"), QStringLiteral("OFF")};
inline const Key SpeakerCount{QStringLiteral("SpeakerCount"), QStringLiteral("0")};

inline const QString On = QStringLiteral("ON");
inline const QString Off = QStringLiteral("OFF");

// The values written for the output types and encodings, in control order.
inline const QStringList Encodings{QStringLiteral("ANSI"), QStringLiteral("UTF8"),
                                   QStringLiteral("UTF8BOM")};

// "MaximumLineLength" read as an integer: anything that is not one gives the default.
inline int lineLengthFrom(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : DefaultLineLength;
}

} // namespace settings
