#pragma once
// The command line of veltrino-cli: sub-commands, their options and the values they take. Pure
// parsing, no side effects, so every rule can be checked without running anything.

#include "core/app/settings/JobSettings.h"

#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

enum class TCliCommand { Help, Version, Convert, Models, Fetch };

struct TConvertOptions {
    // What each job is converted with, written here by the parser: the window's defaults, except
    // that the outputs go beside the source and failure reports only with --report. Threads 0
    // means every core this process may use (see JobSettingsFor).
    TJobSettings Job = CommandLineDefaults();
    bool Quiet = false;
    bool Json = false;
    QStringList Paths; // as given, files or folders
    // A text to align the single source to (--text), or the folder whose "<source's name>.txt"
    // or ".lrc" each source is aligned to (--text-dir); absolute. Empty: none.
    QString TextFile;
    QString TextFolder;

    static TJobSettings CommandLineDefaults();
};

struct TFetchOptions {
    int ModelIndex = -1;   // a speech model; -1 with Speakers
    bool Speakers = false; // "speakers": the two speaker-label models
    QString Repository; // https base address; empty: the build's repository
    QString CaFile;     // an extra certificate authority trusted besides the system's
    QString Sha1;       // lower-case hex the file must have; empty: the published sum
    // Speaker models: file name ("segmentation-3.0.onnx") -> lower-case hex SHA-256 it must have
    // instead of the published one.
    QHash<QString, QString> Sha256;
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

// The models' keys in catalogue order: base, small, medium, large, large-turbo.
QStringList ModelKeys();
// The catalogue index of a model's key (any letter case), or -1.
int ModelIndexOf(const QString& key);

// The spoken-language item for "German", "de" or "German [de]" (letter case ignored); empty
// when none matches.
QString LanguageItemFor(const QString& text);
