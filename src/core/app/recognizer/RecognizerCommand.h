#pragma once
// The recognizer's command line, built from the options record.

#include "core/process/CommandLine.h"

#include <QList>
#include <QString>

struct TJobSettings;
struct TOutputFormat;

// The stand-in for the short path form: the path itself when something exists there, else "".
QString ShortPath(const QString& path);

struct TRecognizerArguments {
    QString Tool;           // full path of the recognizer
    QString Model;          // model path (may be empty)
    QString Input;          // input path (may be empty)
    QString Language;       // "auto" or a language code
    QString LineLengthText; // the spin box's text; used when it reads as an integer above 0
    QString FormatFlag;     // " -olrc" ...
    QString OutputBase;     // path without extension for -of
    int Threads = 0;        // -t; 0 or less leaves it out (the recognizer picks its own)
    // Options beyond the plain command line; each adds nothing at its default.
    bool Translate = false;  // -tr
    QString Prompt{};        // --prompt "TEXT" when not empty
    QString VadModel{};      // --vad -vm "FILE" when not empty
    bool NoGpu = false;      // -ng
    bool WordJson = false;   // -ojf: <OutputBase>.json with every token's times
};

// The line-length value: the text read as an integer, 0 when it is not one.
int LineLengthOf(const QString& text);

QString BuildRecognizerCommandLine(const TRecognizerArguments& args);

// Where one recognizer run reads and writes.
struct TRecognizerFiles {
    QString Tool;       // the recognizer
    QString Model;      // the model file
    QString Input;      // the audio it reads
    QString OutputBase; // where it writes its own outputs (-of)
    QString VadModel;   // the voice-activity model "Skip silence" uses
};
// The arguments of a job's recognizer run: every option of the record that reaches the
// recognizer takes effect here, and each adds nothing at its default. formats are the job's
// output formats; each the recognizer writes itself adds its flag, and word times (-ojf) are asked
// for when one of them is laid out from them.
TRecognizerArguments RecognizerArgumentsFor(const TJobSettings& settings,
                                            const QList<const TOutputFormat*>& formats,
                                            const TRecognizerFiles& files);
// "auto", or the recognizer's code for the settings' language (a language it does not know is
// detected instead).
QString RecognizerLanguageFor(const TJobSettings& settings);

// The processors this process may run on (its affinity mask), at least 1.
int UsableProcessorCount();
// The recognizer's own thread count when it is given none: min(4, cores).
int RecognizerDefaultThreads(int cores);
// The -t value for that many usable cores: 0 (left out) when the recognizer would pick the same
// number itself, so that the command line stays the plain one on machines of up to 4 cores.
int ThreadsArgumentFor(int cores);
