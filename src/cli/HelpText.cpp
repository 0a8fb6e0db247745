/*
 * Produces the --help text of the program and of each sub-command. The models, fetch and program
 * texts are fixed literals; the convert text is a template whose %FORMATS% and %OPTIONS% markers
 * ConvertText fills from the output format list and the switch, text and number option tables, so
 * those lines follow the tables. OptionLines lays each flag and its help out in the same two
 * columns as the hand-written lines. HelpText picks the text by topic.
 */
#include "cli/HelpText.h"

#include "core/app/output/OutputFormats.h"
#include "core/app/settings/JobOptions.h"

#include <QStringList>

namespace {

// Returned for an empty topic and for any topic HelpText does not name.
const char* const ProgramHelp = R"(Usage: veltrino-cli COMMAND [OPTIONS] [ARGUMENTS]

Turns spoken audio into timed lyrics and subtitles with whisper.cpp's whisper-cli, the same
recognizer, models and output rules as the Veltrino window.

Commands:
  convert PATH...   convert audio files and folders (folders are scanned for audio files)
  models            list the speech and speaker models and whether they are present
  fetch MODEL       download a speech model (or "speakers": the speaker-label models) into
                    the data folder

Options:
  -h, --help        this text; "veltrino-cli COMMAND --help" describes a command
  -V, --version     the program's version

Exit status: 0 all jobs OK, 1 at least one job failed, 2 usage error, 130 interrupted.
)";

// A template: %FORMATS% must stay on a line of its own, since it is replaced together with its
// line end, and %OPTIONS% stays directly before "--quiet", whose two leading spaces then follow
// the last generated line.
const char* const ConvertHelp = R"(Usage: veltrino-cli convert [OPTIONS] PATH...

Converts each audio file (.mp3, .wav, .ogg, .flac) one after another. A folder adds every audio
file under it. A file named on the command line may also be a video or another audio format
(.m4a, .opus, .mp4, .mkv...): ffmpeg decodes it first. An output never replaces a file:
"song (2).lrc" is used when "song.lrc" exists.

Options:
%FORMATS%
  --max-len N         longest line in characters (default 40; 0: no limit; at most 1000)
  --language L        auto (default), a code such as de, or a name such as German
  --model M           base (default), small, medium, large or large-turbo; a model that is not
                      present falls back to base with a message
  --output-dir DIR    write the outputs into DIR (created when missing)
  --beside-source     write each output beside its source (the default)
  --encoding E        utf8-bom (default), utf8 or ansi (the locale's encoding)
  --threads N         recognizer threads (default: every core this process may use)
%OPTIONS%  --quiet, -q         print errors only
  --json              one JSON object per finished job on standard output
  --report            print the failure report of each failed job on standard error
  -h, --help          this text

Progress goes to standard error: on a terminal one updating line per job, otherwise one line per
finished job. Ctrl-C stops the running job at once; nothing is written for it.
)";

const char* const ModelsHelp = R"(Usage: veltrino-cli models

Lists the five speech models: short name, size, file name, whether it is present, and where it
is or would be (base beside the recognizer or, when it is not there, in the data folder; the
others in the data folder).
)";

const char* const FetchHelp = R"(Usage: veltrino-cli fetch [OPTIONS] MODEL

Downloads a model (base, small, medium, large or large-turbo) over HTTPS into the data folder.
The body is saved as "<file>.part", checked against the published SHA-1 and renamed; a download
that was stopped or failed resumes from its ".part" file. The base model is fetched only where
it is missing: a build from source keeps it beside the recognizer, a package leaves it out.
"speakers" downloads the two models speaker labels need (35.3 MB) into the data folder's
"speakers" folder, each checked against its published SHA-256; with --repository they come
from that mirror's resolve/main/ under their file names.

Options:
  --repository URL    the repository's https:// base address instead of the built-in one
  --ca-file FILE      trust this certificate authority besides the system's
  --sha1 SUM          the SHA-1 the file must have instead of the published one
  --sha256 FILE=SUM   for speakers: the SHA-256 a file must have instead of the published one
  --quiet, -q         print errors only
  -h, --help          this text
)";

// "  --flag VALUE        help", continued lines indented to the help's column.
QString OptionLines(const QString& flag, const QString& help) {
    // Help text starts at column 22, as in the literals: "  --max-len N" is 13 characters, padded
    // to 21, then one space. leftJustified does not cut, so a flag of 21 or more characters pushes
    // its help right with a single space between.
    constexpr int column = 22;
    // split always yields at least one piece, even from an empty help, so takeFirst has a first
    // line for the flag's row.
    QStringList lines = help.split(QLatin1Char('\n'));
    QString text = (QStringLiteral("  ") + flag).leftJustified(column - 1) + QLatin1Char(' ') +
                   lines.takeFirst() + QLatin1Char('\n');
    // Each further line of the help, cut at '\n' by the caller, is indented 22 spaces to sit under
    // the first.
    for (const QString& line : lines)
        text += QString(column, QLatin1Char(' ')) + line + QLatin1Char('\n');
    return text;
}

// The convert help's lines that come from the tables: the formats and the options.
QString ConvertText() {
    const QStringList keys = OutputFormatKeys();
    // All keys but the last are joined with commas, then "or" and the last: keys a, b, c give "a,
    // b or c"; the first key is named as the default.
    QString formats = keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")) +
                      QStringLiteral(" or ") + keys.last();
    QString text = QString::fromUtf8(ConvertHelp);
    // The marker's own line end is consumed because OptionLines ends its text with one; the "\n"
    // inside the help becomes an indented continuation line.
    text.replace(QStringLiteral("%FORMATS%\n"),
                 OptionLines(QStringLiteral("--format F"),
                             formats + QStringLiteral(" (default ") + keys.first() +
                                 QStringLiteral("); repeat it or give a comma-separated\nlist to "
                                                "write several formats from one recognition")));
    // Order in the help: switches, text options, --text and --text-dir, then number options; each
    // entry ends with a line end, so --quiet, which follows the marker, starts a line of its own.
    QString options;
    for (const TSwitchOption& option : SwitchOptions())
        options += OptionLines(option.Flag, option.FlagHelp);
    for (const TTextOption& option : TextOptions())
        options += OptionLines(option.Flag + QLatin1Char(' ') + option.ValueName, option.FlagHelp);
    options += OptionLines(QStringLiteral("--text FILE"),
                           QStringLiteral("time the words of FILE (lyrics or a script: plain text, "
                                          "or .lrc, .srt,\n.vtt whose times are ignored) by the "
                                          "single source and write them"));
    options += OptionLines(QStringLiteral("--text-dir DIR"),
                           QStringLiteral("the same for each source with a DIR/<its name>.txt or "
                                          ".lrc"));
    for (const TNumberOption& option : NumberOptions())
        options += OptionLines(option.Flag + QLatin1Char(' ') + option.ValueName, option.FlagHelp);
    text.replace(QStringLiteral("%OPTIONS%"), options);
    return text;
}

} // namespace

QString HelpText(const QString& topic) {
    // Topics are matched exactly, letter case included.
    if (topic == QStringLiteral("convert"))
        return ConvertText();
    if (topic == QStringLiteral("models"))
        return QString::fromUtf8(ModelsHelp);
    if (topic == QStringLiteral("fetch"))
        return QString::fromUtf8(FetchHelp);
    return QString::fromUtf8(ProgramHelp);
}
