#pragma once
// The speaker step of a job: the helper program veltrino-diarize, run by the engine's process
// runner after the recognizer on the 16 kHz WAV the decoding step made. A crash of the helper is a
// failed step (the transcript is written without labels), and a kill cancels it.

#include <QString>

#include <optional>

// The helper's file beside the application ("<folder>/veltrino-diarize").
QString SpeakerHelperIn(const QString& programFolder);

// Why the step cannot run: the helper or a model missing ("" when it can). dataFolder ends
// with "/".
QString SpeakerStepProblem(const QString& helper, const QString& dataFolder);

// The helper's command line: the two models of the data folder, the speaker count (0: the
// helper finds it) and one thread, which measured as fast per core as more (bench/diarize.cpp).
QString SpeakerHelperCommandLine(const QString& helper, const QString& dataFolder, int speakers,
                                 const QString& wav);

// A progress line of the helper ("progress 3/18") as a percentage; nothing for other lines.
std::optional<int> SpeakerProgress(const QString& line);
