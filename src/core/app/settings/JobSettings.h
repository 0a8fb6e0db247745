#pragma once
// The options record: everything a job is converted with. The window fills it from its controls
// and settings.ini, veltrino-cli's parser writes into it directly, and the engine asks for it at
// the start of every job. Each option has one name here, in settings.ini and (see JobOptions.h)
// on veltrino-cli's command line.

#include "core/app/output/TextEncoding.h"

#include <QString>
#include <QStringList>

struct TJobSettings {
    // The output formats by key (OutputFormats.h), the first the window's output type; several
    // come from one recognition, each under its own free name.
    QStringList Formats{QStringLiteral("lrc")};
    int LineLength = 40;    // 0 or less: no limit
    bool AutoDetect = true; // else LanguageItem
    QString LanguageItem;   // an item of the spoken-language list, "English [en]"
    int ModelIndex = 0;     // into the model catalogue
    bool UseSourceFolder = false;
    QString Destination; // the output folder when not UseSourceFolder
    TOutputEncoding Encoding = TOutputEncoding::Utf8Bom;
    bool ShowErrorDetails = true; // a failure report for every failed job
    int Threads = 0; // the recognizer's -t; 0 leaves the choice to the recognizer

    // The switches and texts of JobOptions.h; each is off (or empty) by default unless noted.
    // Outputs laid out from the recognizer's word times (-ojf): word-timed LRC, and SRT/VTT cues
    // of at most two balanced lines (plain text then holds one sentence per line).
    bool WordTimedLyrics = false;
    bool TwoLineSubtitles = false;
    // Folder scans and drops take video and other media too (decoded by ffmpeg); a file added by
    // name is always taken. Not used by a job itself.
    bool IncludeMedia = false;
    // Recognition options: voice-activity detection, translation to English, a prompt.
    bool SkipSilence = false;
    bool TranslateToEnglish = false;
    QString Prompt;
    bool UseGpu = true; // off passes -ng
    // A text to align the words to (the job's own text comes with its row): the recording's lyrics
    // tag when the row has none, the text as the recognizer's prompt, and the least share of its
    // words that must be heard, in percent, below which the job fails.
    bool TextFromTags = false;
    bool TextAsPrompt = false;
    int MinimumMatch = 30;
    // A source whose outputs (every chosen format, under the names a first run gives them) all
    // exist ends as "Skipped" without running anything: a stopped batch run again continues.
    bool SkipConverted = false;
    // After a job's outputs are written, its lyrics go into the source file's own tags (MP3,
    // FLAC, Ogg, Opus, M4A), through a checked copy that replaces it (LyricsEmbedding.h).
    bool EmbedLyrics = false;
    // Who speaks: the speaker helper runs after the recognizer, and every output names the
    // speaker where it changes. SpeakerCount 0 lets the helper find the number, else 2 to 10.
    bool SpeakerLabels = false;
    int SpeakerCount = 0;
};
