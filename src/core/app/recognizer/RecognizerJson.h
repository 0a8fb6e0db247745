#pragma once
// Word timing from the recognizer's full JSON output (whisper-cli -ojf, "<base>.json"): every
// token with its text and its start/end offsets in ms, joined into words.
//
// How tokens become words:
// - Special tokens ("[_BEG_]", "[_TT_150]", "[_SOT_]", "[_LANG_en]", "<|endoftext|>", ...) are
//   removed, also where one sits inside a token's text.
// - The bytes of consecutive tokens are joined until they end on a whole UTF-8 character, and
//   only then decoded, so a character cut across two tokens survives (older recognizers write the
//   halves as raw bytes; newer ones merge them themselves: both are read the same way).
// - A token that starts with a blank starts a new word; one without continues the previous word.
// - Scripts written without blanks (Han, kana, Thai, Lao, Khmer, Myanmar, ...; see
//   IsNoBlankChar): a token without a leading blank whose first character is of such a script,
//   or that follows a word ending in one, is a unit of its own, marked Glued: it is written right
//   after the previous unit with no blank. Closing and other punctuation ("。", "」", ",") and
//   combining marks never start a unit: they stay with the character before them, and an
//   opening bracket or quote ("「", "(") stays with the one after it.
// - A word keeps its first token's start and its last token's end, and the least of its tokens'
//   probabilities ("p").

#include "core/app/output/Transcript.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct TWordReading {
    bool Ok = false;
    QString Problem; // one line for the failure report when Ok is false
    QList<TTimedWord> Words;
    QString Language{}; // the language the recognizer names in its result, "" when none
};

// Missing, empty or unreadable file, or not the recognizer's JSON -> Ok=false with a Problem.
TWordReading ReadRecognizerWords(const QString& jsonFile);
// A valid document with no tokens gives Ok=true and no words.
TWordReading WordsFromRecognizerJson(const QByteArray& json);

// Whether the character belongs to a script written without blanks between words, or is one of
// the East Asian punctuation and full-width forms used with them.
bool IsNoBlankChar(char32_t c);
// Whether the character stays with the one before it and never starts a word or unit: combining
// marks, joiners, modifier letters, and closing, dash and other punctuation.
bool StaysWithPreviousChar(char32_t c);

// The reading as a transcript: a segment for each of the recognizer's segments that holds words.
TTranscript TranscriptOfWords(const TWordReading& reading);
