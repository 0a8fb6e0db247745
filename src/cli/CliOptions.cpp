/*
 * Turns a list of command-line arguments into a TCliRequest: the first argument picks the command,
 * and a TArgumentWalker over the same list feeds the rest to that command's parser. Each parser
 * records the first problem as the request's error text and stops reading at once; an empty error
 * means the request can be carried out. A "--help" or "-h" inside a sub-command drops everything
 * read so far and turns the request into help on that sub-command. ParseConvert and ParseFetch
 * check rules that span several options only after the whole list is read, so the order of options
 * does not matter for them.
 */
#include "cli/CliOptions.h"

#include "core/app/output/CueLayout.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/JobOptions.h"
#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/models/SpeakerModels.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace {

// Gives a value only when the whole text parses as an int that is not below minimum. For example,
// with minimum 1, "0" and "abc" both give nothing, while "4" gives 4.
std::optional<int> IntegerOf(const QString& text, int minimum) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        return std::nullopt;
    return value;
}

// Walks the arguments of one sub-command: "--name value", "--name=value", flags and operands.
class TArgumentWalker {
public:
    // Only a reference to args is kept, so the list must outlive the walker, as it does in
    // ParseCommandLine.
    explicit TArgumentWalker(const QStringList& args) : FArgs(args) {}

    bool AtEnd() const { return FIndex >= FArgs.size(); }
    // The next argument; splits "--name=value" and keeps the value for TakeValue.
    QString Next() {
        // Clearing the inline value on every step keeps a value split from an earlier option from
        // being taken by a later one. For example, "--format=srt" returns "--format" and keeps
        // "srt". Single-dash arguments such as "-q=x" are never split.
        QString arg = FArgs.at(FIndex++);
        FInlineValue.reset();
        if (arg.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            if (equals > 0) {
                FInlineValue = arg.mid(equals + 1);
                arg.truncate(equals);
            }
        }
        return arg;
    }
    // The inline value comes first and is used only once. Otherwise the next argument is taken
    // whatever it looks like, so "--format --quiet" uses "--quiet" as the format. At the end there
    // is no value, and callers report that option as Missing.
    std::optional<QString> TakeValue() {
        if (FInlineValue)
            return std::exchange(FInlineValue, std::nullopt);
        if (AtEnd())
            return std::nullopt;
        return FArgs.at(FIndex++);
    }
    // Lets callers tell "--flag=value" apart from "--flag value", for example to reject a value
    // given to a switch.
    bool HasInlineValue() const { return FInlineValue.has_value(); }
    // The argument after the current one, without taking it; nothing at the end.
    std::optional<QString> Peek() const {
        // Unlike TakeValue, this leaves the position unchanged, so ApplySpeakers can look at the
        // next argument and decide whether it is a count or a source.
        return AtEnd() ? std::nullopt : std::optional<QString>(FArgs.at(FIndex));
    }

private:
    const QStringList& FArgs;
    qsizetype FIndex = 0;
    std::optional<QString> FInlineValue;
};

QString Missing(const QString& option) {
    return QStringLiteral("option %1 needs a value").arg(option);
}
QString Bad(const QString& option, const QString& value, const QString& allowed) {
    return QStringLiteral("bad value \"%1\" for %2 (%3)").arg(value, option, allowed);
}

// "lrc, srt, vtt, txt, json, ass or ttml" from the format table.
QString FormatChoices() {
    // Joins all keys but the last with commas and adds the last with "or". Keys a, b, c give "a, b
    // or c", and a single key is returned alone.
    QStringList keys = OutputFormatKeys();
    const QString last = keys.takeLast();
    return keys.isEmpty() ? last : keys.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// A relative value is joined to relativeBase and then cleaned. For example, base "/home/u" and
// "../out" give "/home/out". An absolute value is only cleaned.
QString AbsoluteOf(const QString& value, const QString& relativeBase) {
    return QDir::cleanPath(QDir::isAbsolutePath(value) ? value
                                                       : relativeBase + QLatin1Char('/') + value);
}

// Applies one valued option of convert; an error text or empty.
QString ApplyConvertValue(const QString& option, const QString& value, TConvertOptions& o,
                          bool& formatsGiven, const QString& relativeBase) {
    // The checks run in a fixed order; the table-driven number and text options are looked up by
    // flag. An empty return means the value was applied.
    TJobSettings& job = o.Job;
    if (option == QStringLiteral("--text") || option == QStringLiteral("--text-dir")) {
        if (value.isEmpty())
            return Missing(option);
        (option == QStringLiteral("--text") ? o.TextFile : o.TextFolder) =
            AbsoluteOf(value, relativeBase);
        return {};
    }
    // The table entry gives the allowed range and a pointer to the TJobSettings member, so the
    // parsed number is written straight into that member.
    if (const TNumberOption* number = NumberOptionOfFlag(option)) {
        const std::optional<int> n = NumberOptionValue(*number, value);
        if (!n)
            return Bad(option, value,
                       QStringLiteral("a whole number from %1 to %2")
                           .arg(number->Minimum)
                           .arg(number->Maximum));
        job.*number->Member = *n;
        return {};
    }
    if (option == QStringLiteral("--format")) {
        // The first --format replaces the default formats and later ones add to them, without
        // duplicates. For example, "--format srt --format vtt,srt" gives srt, vtt.
        if (!formatsGiven)
            job.Formats.clear();
        formatsGiven = true;
        for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const TOutputFormat* format = OutputFormatOfKey(part.trimmed());
            if (!format)
                return Bad(option, part, FormatChoices());
            if (!job.Formats.contains(format->Key))
                job.Formats.append(format->Key);
        }
        // Something like "--format ," names no format, which leaves the list empty after the
        // clear, so it counts as a missing value.
        return job.Formats.isEmpty() ? Missing(option) : QString();
    }
    if (option == QStringLiteral("--max-len")) {
        const std::optional<int> n = IntegerOf(value, 0);
        // The accepted range runs from 0, which means no limit, up to wordlayout::kWidestLine.
        if (!n || *n > wordlayout::kWidestLine)
            return Bad(option, value,
                       QStringLiteral("a whole number up to %1, 0 for no limit")
                           .arg(wordlayout::kWidestLine));
        job.LineLength = *n;
        return {};
    }
    if (option == QStringLiteral("--threads")) {
        const std::optional<int> n = IntegerOf(value, 1);
        if (!n)
            return Bad(option, value, QStringLiteral("a whole number from 1 on"));
        job.Threads = *n;
        return {};
    }
    if (option == QStringLiteral("--language")) {
        if (value.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0) {
            job.AutoDetect = true;
            job.LanguageItem.clear();
            return {};
        }
        job.LanguageItem = LanguageItemFor(value);
        // An unknown name leaves LanguageItem empty and switches back to auto-detection, but the
        // error returned still ends parsing.
        job.AutoDetect = job.LanguageItem.isEmpty();
        return job.LanguageItem.isEmpty()
                   ? Bad(option, value, QStringLiteral("auto, a code such as de, or a name"))
                   : QString();
    }
    if (option == QStringLiteral("--model")) {
        // The index is stored even when it is -1; the error text returned with it stops the
        // request.
        job.ModelIndex = ModelIndexOf(value);
        return job.ModelIndex < 0 ? Bad(option, value, ModelKeys().join(QStringLiteral(", ")))
                                  : QString();
    }
    if (option == QStringLiteral("--output-dir")) {
        if (value.isEmpty())
            return Missing(option);
        job.Destination = AbsoluteOf(value, relativeBase);
        // Choosing a folder turns off writing beside the source, and ParseConvert later uses this
        // to detect a clash with --beside-source.
        job.UseSourceFolder = false;
        return {};
    }
    if (option == QStringLiteral("--encoding")) {
        static const QStringList names{QStringLiteral("ansi"), QStringLiteral("utf8"),
                                       QStringLiteral("utf8-bom")};
        const qsizetype index = names.indexOf(value.toLower());
        if (index < 0)
            return Bad(option, value, QStringLiteral("utf8-bom, utf8 or ansi"));
        // The position in names is cast straight to TOutputEncoding, so the list order has to
        // follow the enum's values.
        job.Encoding = static_cast<TOutputEncoding>(index);
        return {};
    }
    if (const TTextOption* text = TextOptionOfFlag(option)) {
        // Text options accept any value, an empty one included.
        job.*text->Member = value;
        return {};
    }
    // Reached only when IsConvertValueOption accepts a flag that none of the branches above
    // handle.
    return QStringLiteral("unknown option %1").arg(option);
}

// --speakers with its optional count: "--speakers=3", or "auto" or a number as the next
// argument (anything else there is a source, as after any switch).
QString ApplySpeakers(TArgumentWalker& walker, TJobSettings& job) {
    // Labels are turned on even when no count follows. "--speakers 3 a.wav" takes 3 as the count,
    // while "--speakers a.wav" leaves a.wav as a source. Any integer is taken as the count, so
    // "99" is consumed and then rejected by the range check.
    job.SpeakerLabels = true;
    std::optional<QString> value;
    if (walker.HasInlineValue()) {
        value = walker.TakeValue();
    } else if (const std::optional<QString> next = walker.Peek()) {
        bool number = false;
        next->toInt(&number);
        if (number || next->compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0)
            value = walker.TakeValue();
    }
    if (!value)
        return {};
    const std::optional<int> count = SpeakerCountOf(*value);
    if (!count)
        return Bad(QStringLiteral("--speakers"), *value,
                   QStringLiteral("auto or a number from %1 to %2")
                       .arg(kFewestSpeakers)
                       .arg(kMostSpeakers));
    job.SpeakerCount = *count;
    return {};
}

bool IsConvertValueOption(const QString& option) {
    // This list must name every fixed-name option handled in ApplyConvertValue; otherwise that
    // option would fall through to the switch checks and be reported as unknown.
    static const QStringList valued{
        QStringLiteral("--format"),     QStringLiteral("--max-len"), QStringLiteral("--language"),
        QStringLiteral("--model"),      QStringLiteral("--threads"), QStringLiteral("--encoding"),
        QStringLiteral("--output-dir"), QStringLiteral("--text"),    QStringLiteral("--text-dir"),
    };
    return valued.contains(option) || TextOptionOfFlag(option) || NumberOptionOfFlag(option);
}

// The loop stops at the first error. Operands are arguments that do not start with '-', a lone
// "-", or anything after "--".
void ParseConvert(TArgumentWalker& walker, TCliRequest& r, const QString& relativeBase) {
    TConvertOptions& o = r.Convert;
    bool formatsGiven = false;
    bool besideSource = false;
    bool operandsOnly = false;
    while (!walker.AtEnd() && r.Error.isEmpty()) {
        const QString arg = walker.Next();
        if (operandsOnly || !arg.startsWith(QLatin1Char('-')) || arg == QStringLiteral("-")) {
            o.Paths.append(arg);
        } else if (arg == QStringLiteral("--")) {
            operandsOnly = true;
        } else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            r.Command = TCliCommand::Help;
            r.HelpTopic = QStringLiteral("convert");
            return;
        } else if (IsConvertValueOption(arg)) {
            // Because the next argument is taken whatever it is, "--model --quiet" tries "--quiet"
            // as a model name.
            const std::optional<QString> value = walker.TakeValue();
            r.Error = value ? ApplyConvertValue(arg, *value, o, formatsGiven, relativeBase)
                            : Missing(arg);
        } else if (arg == QStringLiteral("--speakers")) {
            r.Error = ApplySpeakers(walker, o.Job);
        } else if (walker.HasInlineValue()) {
            r.Error = QStringLiteral("option %1 takes no value").arg(arg);
        } else if (arg == QStringLiteral("--beside-source")) {
            besideSource = true;
        } else if (arg == QStringLiteral("--quiet") || arg == QStringLiteral("-q")) {
            o.Quiet = true;
        } else if (arg == QStringLiteral("--json")) {
            o.Json = true;
        } else if (arg == QStringLiteral("--report")) {
            o.Job.ShowErrorDetails = true;
        } else if (const TSwitchOption* option = SwitchOptionOfFlag(arg)) {
            // FlagTurnsOff lets a flag set its member to false instead of true.
            o.Job.*option->Member = !option->FlagTurnsOff;
        } else {
            r.Error = QStringLiteral("unknown option %1").arg(arg);
        }
    }
    if (!r.Error.isEmpty())
        return;
    // The conflict is read from UseSourceFolder, which --output-dir clears, so it is found
    // whichever of the two options comes first.
    if (besideSource && !o.Job.UseSourceFolder)
        r.Error = QStringLiteral("--output-dir and --beside-source exclude each other");
    else if (o.Paths.isEmpty())
        r.Error = QStringLiteral("convert needs at least one file or folder");
    else if (!o.TextFile.isEmpty() && !o.TextFolder.isEmpty())
        r.Error = QStringLiteral("--text and --text-dir exclude each other");
    else if (!o.TextFile.isEmpty() && o.Paths.size() > 1)
        r.Error = QStringLiteral("--text is for a single source; give --text-dir for several");
}

// Takes exactly one model operand, and checks once reading is done whether the checksum options
// fit that model.
void ParseFetch(TArgumentWalker& walker, TCliRequest& r) {
    TFetchOptions& o = r.Fetch;
    QString model;
    while (!walker.AtEnd() && r.Error.isEmpty()) {
        const QString arg = walker.Next();
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            r.Command = TCliCommand::Help;
            r.HelpTopic = QStringLiteral("fetch");
            return;
        }
        if (arg == QStringLiteral("--repository") || arg == QStringLiteral("--ca-file") ||
            arg == QStringLiteral("--sha1")) {
            const std::optional<QString> value = walker.TakeValue();
            // The static expressions are built once and reused on later calls.
            static const QRegularExpression sha1(QStringLiteral("^[0-9a-fA-F]{40}$"));
            if (!value || value->isEmpty())
                r.Error = Missing(arg);
            else if (arg == QStringLiteral("--ca-file"))
                o.CaFile = *value;
            else if (arg == QStringLiteral("--sha1") && !sha1.match(*value).hasMatch())
                r.Error = Bad(arg, *value, QStringLiteral("40 hexadecimal digits"));
            else if (arg == QStringLiteral("--sha1"))
                o.Sha1 = value->toLower();
            else if (!IsUsableRepositoryAddress(*value))
                r.Error = Bad(arg, *value, QStringLiteral("an https:// address"));
            else
                o.Repository = *value;
        } else if (arg == QStringLiteral("--sha256")) {
            const std::optional<QString> value = walker.TakeValue();
            static const QRegularExpression named(
                QStringLiteral("^([A-Za-z0-9._-]+\\.onnx)=([0-9a-fA-F]{64})$"));
            // The match runs on an empty string when no value is left, so the Missing check that
            // follows still decides the error.
            const QRegularExpressionMatch match = named.match(value.value_or(QString()));
            if (!value || value->isEmpty())
                r.Error = Missing(arg);
            else if (!match.hasMatch())
                r.Error = Bad(arg, *value, QStringLiteral("FILE.onnx=64 hexadecimal digits"));
            else if (PublishedSpeakerSha256(match.captured(1)).isEmpty())
                r.Error = Bad(arg, *value, QStringLiteral("the file of a speaker model"));
            else
                o.Sha256.insert(match.captured(1), match.captured(2).toLower());
        } else if (arg == QStringLiteral("--quiet") || arg == QStringLiteral("-q")) {
            o.Quiet = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            r.Error = QStringLiteral("unknown option %1").arg(arg);
        } else if (!model.isEmpty()) {
            r.Error = QStringLiteral("fetch takes one model");
        } else {
            model = arg;
        }
    }
    if (!r.Error.isEmpty())
        return;
    if (model.isEmpty()) {
        r.Error = QStringLiteral("fetch needs a model: %1, speakers")
                      .arg(ModelKeys().join(QStringLiteral(", ")));
        return;
    }
    // "speakers" matches in any case, and the function returns before the model catalogue is
    // looked up.
    if (model.toLower() == QStringLiteral("speakers")) {
        o.Speakers = true;
        // Two files, each with its published SHA-256: one SHA-1 cannot stand for them.
        if (!o.Sha1.isEmpty())
            r.Error = QStringLiteral("--sha1 is for a speech model; give --sha256 for speakers");
        return;
    }
    if (!o.Sha256.isEmpty()) {
        r.Error = QStringLiteral("--sha256 is for the speaker models; give --sha1 for a speech "
                                 "model");
        return;
    }
    // Reached only when no --sha256 was given, so a speech model never carries speaker digests.
    o.ModelIndex = ModelIndexOf(model);
    if (o.ModelIndex < 0)
        r.Error = QStringLiteral("unknown model \"%1\" (%2, speakers)")
                      .arg(model, ModelKeys().join(QStringLiteral(", ")));
}

// Any argument other than a help switch is an error; the loop stops after the first one.
void ParseModels(TArgumentWalker& walker, TCliRequest& r) {
    while (!walker.AtEnd() && r.Error.isEmpty()) {
        const QString arg = walker.Next();
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            r.Command = TCliCommand::Help;
            r.HelpTopic = QStringLiteral("models");
            return;
        }
        r.Error = QStringLiteral("models takes no arguments (got %1)").arg(arg);
    }
}

} // namespace

// On the command line, output goes beside the source by default and error details are hidden; all
// other settings keep the defaults of TJobSettings.
TJobSettings TConvertOptions::CommandLineDefaults() {
    TJobSettings job;
    job.UseSourceFolder = true;
    job.ShowErrorDetails = false;
    return job;
}

QStringList ModelKeys() {
    QStringList keys;
    for (const TModelInfo& model : ModelCatalogue())
        keys.append(model.Key);
    return keys;
}

// The key is lower-cased and compared exactly with the catalogue keys, in catalogue order. The
// result is -1 when nothing matches.
int ModelIndexOf(const QString& key) {
    return int(ModelKeys().indexOf(key.toLower()));
}

QString LanguageItemFor(const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return {};
    for (const QString& item : SpokenLanguageItems()) {
        // With no '[' in the item, indexOf gives -1 and left returns the whole item, so the name
        // is then the full text.
        const QString name = item.left(item.indexOf(QLatin1Char('['))).trimmed();
        // The text matches a language by its full item, by the part before '[', or by its language
        // code, all ignoring case. The first matching item in list order wins.
        if (item.compare(wanted, Qt::CaseInsensitive) == 0 ||
            name.compare(wanted, Qt::CaseInsensitive) == 0 ||
            LanguageCodeOf(item).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return {};
}

TCliRequest ParseCommandLine(const QStringList& args, const QString& relativeBase) {
    TCliRequest r;
    if (args.isEmpty()) {
        r.Error = QStringLiteral("no command given (convert, models or fetch)");
        return r;
    }
    const QString& first = args.first();
    TArgumentWalker walker(args);
    // Steps past the command word, so each sub-command parser starts at its own first argument.
    walker.Next();
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help")) {
        r.Command = TCliCommand::Help;
        // Only the argument right after the help word is read as a topic; anything after it is
        // ignored. An unknown topic sets an error while the command stays Help.
        r.HelpTopic = walker.AtEnd() ? QString() : walker.Next();
        if (!r.HelpTopic.isEmpty() && r.HelpTopic != QStringLiteral("convert") &&
            r.HelpTopic != QStringLiteral("models") && r.HelpTopic != QStringLiteral("fetch"))
            r.Error = QStringLiteral("no help on \"%1\"").arg(r.HelpTopic);
    } else if (first == QStringLiteral("--version") || first == QStringLiteral("-V")) {
        // Any arguments after the version switch are ignored.
        r.Command = TCliCommand::Version;
    } else if (first == QStringLiteral("convert")) {
        r.Command = TCliCommand::Convert;
        ParseConvert(walker, r, relativeBase);
    } else if (first == QStringLiteral("models")) {
        r.Command = TCliCommand::Models;
        ParseModels(walker, r);
    } else if (first == QStringLiteral("fetch")) {
        r.Command = TCliCommand::Fetch;
        ParseFetch(walker, r);
    } else if (first.startsWith(QLatin1Char('-'))) {
        r.Error = QStringLiteral("unknown option %1").arg(first);
    } else {
        r.Error = QStringLiteral("unknown command \"%1\"").arg(first);
    }
    return r;
}
