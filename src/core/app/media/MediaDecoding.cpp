/*
 * Builds the ffmpeg command that decodes a source to 16 kHz mono 16-bit WAV and reads the lines
 * ffmpeg prints while it runs. The command sends machine-readable progress to standard output and
 * header and error lines to standard error. ParseFfmpegDuration takes the total length from a
 * header line and ParseFfmpegProgress the position reached, which together give a fraction done.
 * After a failure, FfmpegFailureReason sifts the collected lines, using IsFfmpegProgressLine to
 * drop progress output.
 */
#include "core/app/media/MediaDecoding.h"

#include "core/process/CommandLine.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

QString FindFfmpeg() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// -y overwrites an existing output. -nostats leaves the progress to -progress alone. Only the
// first audio stream is decoded.
QString FfmpegCommandLine(const QString& ffmpeg, const QString& input, const QString& output) {
    // -nostdin: the runner's input pipe is not for ffmpeg's keyboard commands. The header lines
    // (with the duration) come on standard error, which the runner merges with the progress.
    return QuoteArgument(ffmpeg) +
           QStringLiteral(" -nostdin -hide_banner -nostats -y -i ") +
           QuoteArgument(QStringLiteral("file:") + input) +
           QStringLiteral(" -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_s16le -f wav "
                          "-progress pipe:1 ") +
           QuoteArgument(QStringLiteral("file:") + output);
}

// "  Duration: 00:01:02.50, start: ..." gives 0*3600 + 1*60 + 2.50 = 62.5. "N/A" has no digits and
// does not match.
std::optional<double> ParseFfmpegDuration(const QString& line) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*Duration:\s*(\d+):(\d{2}):(\d{2}(?:\.\d+)?))"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 +
           m.captured(3).toDouble();
}

// Both keys hold microseconds: "out_time_us=1200000" gives 1.2. A negative or non-numeric value
// gives nullopt instead of trying the other key.
std::optional<double> ParseFfmpegProgress(const QString& line) {
    for (const QLatin1String key : {QLatin1String("out_time_us="), QLatin1String("out_time_ms=")}) {
        if (!line.startsWith(key))
            continue;
        bool ok = false;
        const qint64 micro = line.mid(key.size()).trimmed().toLongLong(&ok);
        if (ok && micro >= 0)
            return double(micro) / 1e6;
        return std::nullopt;
    }
    return std::nullopt;
}

bool IsFfmpegProgressLine(const QString& line) {
    // "speed=   1x", "bitrate= 256.2kbits/s", "out_time_us=1200", or several such pairs: keys and
    // values with whatever padding ffmpeg gives them, and nothing else on the line.
    static const QRegularExpression pairs(
        QStringLiteral(R"(^\s*(?:[A-Za-z_][A-Za-z0-9_.]*=\s*\S*\s*)+$)"));
    return pairs.match(line).hasMatch();
}

QString FfmpegFailureReason(const QStringList& lines) {
    QStringList errors;
    for (const QString& line : lines) {
        // This check comes first and wins even when error lines came before it.
        if (line.contains(QStringLiteral("matches no streams")) ||
            line.contains(QStringLiteral("does not contain any stream")))
            return QStringLiteral("The file has no audio stream.");
        // Progress and header lines are not the reason.
        if (IsFfmpegProgressLine(line))
            continue;
        static const QStringList headers{QStringLiteral("Input #"), QStringLiteral("Output #"),
                                         QStringLiteral("Stream mapping"),
                                         QStringLiteral("Press [q]")};
        if (std::any_of(headers.cbegin(), headers.cend(),
                        [&](const QString& h) { return line.startsWith(h); }))
            continue;
        // Indented lines, which include the stream details under the "Input #" header, and blank
        // lines are skipped.
        if (!line.startsWith(QLatin1Char(' ')) && !line.trimmed().isEmpty())
            errors.append(line.trimmed());
    }
    if (errors.isEmpty())
        return QStringLiteral("ffmpeg could not decode the file.");
    // At most the last three error lines are kept: five errors keep the third to fifth, joined by
    // " / ".
    return QStringLiteral("ffmpeg could not decode the file: ") + errors.mid(errors.size() - 3).join(
                                                                      QStringLiteral(" / "));
}

QString FfmpegMissingMessage() {
    return QStringLiteral("This file is not one of the formats the recognizer reads (.mp3, .wav, "
                          ".ogg, .flac); reading it needs the ffmpeg program, which was not "
                          "found. Install it (Debian and Ubuntu: sudo apt-get install ffmpeg) "
                          "and convert the file again.");
}
