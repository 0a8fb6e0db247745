#pragma once
// The command line of veltrino-cli: sub-commands, their options and the values they take. Pure
// parsing, no side effects, so every rule can be checked without running anything.

#include "core/app/output/OutputFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class TCliCommand { Help, Version, Convert, Models, Fetch };

// The window's defaults for every option.
struct TConvertOptions {
    QList<int> OutputTypes{0}; // 0..3: LRC, SRT, VTT, TXT; several from one recognition
    int LineLength = 40;       // 0: no limit
    QString LanguageItem;      // an item of the spoken-language list; empty: detect
    int ModelIndex = 0;        // into the model catalogue
    QString OutputFolder;      // absolute; empty: beside the source
    TOutputEncoding Encoding = TOutputEncoding::Utf8Bom;
    int Threads = 0; // 0: every core the process may use
    bool Quiet = false;
    bool Json = false;
    bool Report = false;
    bool Karaoke = false;     // word-timed LRC
    bool TwoLine = false;     // SRT/VTT cues of at most two balanced lines
    bool AllMedia = false;    // folders give video and other media files too
    bool SkipSilence = false; // voice-activity detection
    bool Translate = false;   // into English
    QString Prompt;           // names and words the recognizer should know
    bool NoGpu = false;       // the recognizer stays on the processor
    QStringList Paths; // as given, files or folders
};

struct TFetchOptions {
    int ModelIndex = -1;
    QString Repository; // https base address; empty: the build's repository
    QString CaFile;     // an extra certificate authority trusted besides the system's
    QString Sha1;       // lower-case hex the file must have; empty: the published sum
    bool Quiet = false;
};

struct TCliRequest {
    TCliCommand Command = TCliCommand::Help;
    QString HelpTopic; // the sub-command whose help is asked for; empty: the program's
    TConvertOptions Convert;
    TFetchOptions Fetch;
    // Non-empty: a usage error, one line without the program name; the exit status is 2.
    QString Error;
};

// args: the command line without the program name. relativeBase makes --output-dir absolute.
TCliRequest ParseCommandLine(const QStringList& args, const QString& relativeBase);

// The short model names in catalogue order: base, small, medium, large, large-turbo.
const QStringList& ModelKeys();
// The catalogue index of a short name, or -1.
int ModelIndexOf(const QString& key);

// The spoken-language item for "German", "de" or "German [de]" (letter case ignored); empty
// when none matches.
QString LanguageItemFor(const QString& text);

// The output type index of "lrc", "srt", "vtt" or "txt" (letter case ignored), or -1.
int OutputTypeOf(const QString& name);
