#pragma once
// The output formats, one row each. Everything that offers, names, asks the recognizer for, writes
// or reads a format takes it from here: the window's output choice, veltrino-cli's --format and
// its help, the engine, the format's file extension and its settings.ini value. A new format is a
// row and a writer (see formats/).

#include "core/app/output/TextEncoding.h"
#include "core/app/output/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

// What a writer needs to know besides the transcript.
struct TWriteOptions {
    int LineLength = 40;           // longest line; 0 or less: no limit (or the format's own)
    bool WordTimedLyrics = false;  // lyrics with every word's time
    bool TwoLineSubtitles = false; // subtitle cues of at most two balanced lines
    // The transcript's segments are the lines as they stand (a reviewed transcript): word-timed
    // lyrics take one line per segment instead of laying the words out again.
    bool KeepLines = false;
};

struct TOutputFormat {
    QString Key;          // "lrc": the id job settings carry and veltrino-cli's --format value
    QString SettingValue; // "LRC": the value settings.ini keeps
    QString Extension;    // ".lrc"
    QString Caption;      // "LRC": how the window and the help name it
    bool InOutputChoice = false; // one of the window's output type buttons
    // " -olrc" when the recognizer writes the format itself (its own file is then cleaned and
    // used unless the output is laid out from word times); "" when it is always written here.
    QString RecognizerFlag;
    // Whether the output is laid out from word times with these options; the recognizer is then
    // asked for them. Without this the format never needs them.
    std::function<bool(const TWriteOptions&)> NeedsWords;
    // The output's lines (the caller encodes them) from a transcript.
    std::function<QStringList(const TTranscript&, const TWriteOptions&)> Write;
    // A file of the format read back into a transcript; nothing and a problem that names the line
    // when it cannot be read. Empty for a format that cannot be read back.
    std::function<std::optional<TTranscript>(const QStringList& lines, QString* problem)> Read;
    // The encoding the format is always written in, whatever the user chose (JSON is UTF-8
    // without a byte-order mark by definition); nothing: the user's choice.
    std::optional<TOutputEncoding> Encoding;

    bool WantsWords(const TWriteOptions& options) const {
        return NeedsWords && NeedsWords(options);
    }
    // The bytes of the format's lines in the encoding it is written in.
    QByteArray Encode(const QStringList& lines, TOutputEncoding chosen) const {
        return EncodeOutputLines(lines, Encoding.value_or(chosen));
    }
};

// The formats in the order the window and the help list them; the first is the default. A row
// keeps its place in memory for the program's life (a registered row is added at the end), so a
// pointer to it stays valid.
const std::deque<TOutputFormat>& OutputFormats();
// The format of a key ("srt", any letter case), a settings value ("SRT", exactly) or an extension
// (".srt", any letter case); nullptr when there is none.
const TOutputFormat* OutputFormatOfKey(QStringView key);
const TOutputFormat* OutputFormatOfSetting(QStringView value);
const TOutputFormat* OutputFormatOfExtension(QStringView extension);
// The formats of keys, in their order, each once; the first of the table when none is known.
QList<const TOutputFormat*> OutputFormatsOf(const QStringList& keys);
// The keys in table order ("lrc", "srt", ...).
QStringList OutputFormatKeys();
// Adds a row at the end of the table, or replaces the row with the same key. For formats that live
// outside this library and for tests; call it before a run starts.
void RegisterOutputFormat(const TOutputFormat& format);

// Reads a file of one of the readable formats (chosen by its extension) into a transcript: UTF-8,
// or the locale's encoding when the file is not UTF-8. Nothing, and the reason, when the file
// cannot be read, its format is unknown or a line cannot be understood.
std::optional<TTranscript> ReadTranscriptFile(const QString& path, QString* problem);
