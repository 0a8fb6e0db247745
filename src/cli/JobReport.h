#pragma once
// What a finished job leaves for the person or the script that ran it: a record, its JSON line
// and the short error text.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct TJobRecord {
    QString Source;
    QStringList Outputs; // the files written
    QString Result;      // "OK", "Error" or "Stopped"
    double Seconds = 0;
    QString Error; // empty for OK
    QString Device{}; // where the recognizer ran; empty when its lines did not say
    std::optional<double> Aligned{}; // the share of the job's text that was heard
    // --embed-lyrics: whether the lyrics went into the source, and the note that says why not.
    std::optional<bool> LyricsEmbedded{};
    QString LyricsNote{};
    // With --speakers: how many speakers the outputs name, or why they name none.
    std::optional<int> Speakers{};
    QString SpeakerNote{};
};

// One compact JSON object and a line end: source, outputs, result, seconds, error, and the
// device when it is known, "aligned" (the share heard, two decimals, rounded down) for a job
// with a text, "lyrics_embedded" (true or false) with "lyrics_note" for a job that wrote, or
// tried to write, its lyrics into its source; with --speakers, "speakers" (the count the
// outputs name) or "speaker_note" (why they name none).
QByteArray JobJsonLine(const TJobRecord& record);

// Why a job failed, in one line: the source's own problem when it has one (missing, unreadable),
// else the signal that ended the recognizer (recognizerSignal, 0: none), else the reason the engine
// gave (TConversionEngine::FailureReason), else the recognizer's or the engine's last line that
// names a failure, else its last line.
QString JobErrorText(const QString& result, const QString& source, const QStringList& console,
                     int recognizerSignal, const QString& reason = {});
