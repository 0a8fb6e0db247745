#pragma once
// Where a text to align comes from: a file the user attached (plain text, or lyrics and subtitles
// whose times are ignored) or the lyrics tag of the recording itself. Either way it becomes lines,
// blank lines kept as stanza breaks, and is refused with a reason when it cannot be a text at all.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace aligntext {

// A larger file is no lyrics or script: it is refused before it is read.
inline constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;

} // namespace aligntext

struct TAlignmentText {
    QString Name;      // how messages name it: the file's name, or "the lyrics tag"
    QStringList Lines; // trimmed; "" between stanzas (once), none at the start or the end
    bool NarrowEncoding = false; // the file was not UTF-8 and was read in the locale's encoding
};

struct TTextReading {
    std::optional<TAlignmentText> Text;
    QString Problem; // one line when there is no text
};

// A text file: .lrc, .srt and .vtt by their readers (their times and tags dropped, one line per
// lyric line or cue), anything else as plain text. UTF-8 (or UTF-16/32 with a byte-order mark),
// else the locale's encoding. Refused: a missing, unreadable or binary file, one over
// kMaxTextBytes, one of the timed formats that does not read, and a text without a letter or digit.
TTextReading ReadAlignmentTextFile(const QString& path);

// A text already in memory (a lyrics tag); lyrics with time tags lose them. name: as messages
// name it.
TTextReading AlignmentTextOf(const QString& text, const QString& name);

// The text in folder that goes with a source: "<folder>/<source's name without extension>.txt",
// else ".lrc"; "" when neither is a file.
QString TextFileFor(const QString& folder, const QString& source);

// The start of the text as the recognizer's prompt: whole words, one line, at most maxChars.
QString PromptOfText(const TAlignmentText& text, int maxChars = 600);
