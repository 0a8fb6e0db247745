#pragma once
// Decoding a source the recognizer cannot read (video, .m4a, .opus...) with ffmpeg into the
// 16 kHz mono 16-bit WAV the recognizer wants, run through the process runner like the
// recognizer itself.

#include <QString>
#include <QStringList>

#include <optional>

// The ffmpeg program on the search path, or "" when there is none.
QString FindFfmpeg();

// The command line: the first audio stream of input into a WAV at output, with ffmpeg's
// machine-readable progress ("out_time_us=...") on its standard output. The input is named with
// the "file:" protocol so that a name such as "http:x" or "-y" is always a local file.
QString FfmpegCommandLine(const QString& ffmpeg, const QString& input, const QString& output);

// The source's length from ffmpeg's header line "  Duration: 00:01:02.50, start: ...", in
// seconds; nullopt for any other line (and for "Duration: N/A").
std::optional<double> ParseFfmpegDuration(const QString& line);
// The position reached from a progress line "out_time_us=N" (or "out_time_ms=N", which ffmpeg
// also gives in microseconds), in seconds; nullopt for any other line.
std::optional<double> ParseFfmpegProgress(const QString& line);

// Whether the line is one of ffmpeg's progress lines: key=value pairs and nothing else.
bool IsFfmpegProgressLine(const QString& line);

// Why a decoding failed, from ffmpeg's lines: "The file has no audio stream." when it found
// none, else ffmpeg's own last error lines.
QString FfmpegFailureReason(const QStringList& lines);

// What the user reads when ffmpeg is not installed.
QString FfmpegMissingMessage();
