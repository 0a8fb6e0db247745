#include "core/app/recognizer/RecognizerCommand.h"

#include "core/app/output/OutputFormats.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/JobOptions.h"
#include "core/app/settings/JobSettings.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <sched.h>

QString ShortPath(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

int LineLengthOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString BuildRecognizerCommandLine(const TRecognizerArguments& args) {
    // Quoted like every other argument: unquoted, a blank in the program's folder would let the
    // runner start a file named after the path's first part.
    QString line = QuoteArgument(args.Tool);
    line += QStringLiteral(" -m ") + QuoteArgument(args.Model);
    line += QStringLiteral(" -f ") + QuoteArgument(args.Input);
    line += QStringLiteral(" -l ") + args.Language;
    if (args.Threads > 0)
        line += QStringLiteral(" -t ") + QString::number(args.Threads);
    if (args.Translate)
        line += QStringLiteral(" -tr");
    if (!args.Prompt.isEmpty())
        line += QStringLiteral(" --prompt ") + QuoteArgument(args.Prompt);
    if (!args.VadModel.isEmpty())
        line += QStringLiteral(" --vad -vm ") + QuoteArgument(args.VadModel);
    if (args.NoGpu)
        line += QStringLiteral(" -ng");
    if (LineLengthOf(args.LineLengthText) > 0)
        line += QStringLiteral(" -ml ") + args.LineLengthText.trimmed() + QStringLiteral(" -sow");
    line += args.FormatFlag;
    if (args.WordJson)
        line += QStringLiteral(" -ojf");
    line += QStringLiteral(" -of ") + QuoteArgument(args.OutputBase);
    return line;
}

int UsableProcessorCount() {
    // The affinity mask, not the machine's count: a job scheduler or taskset may give us fewer.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}

int RecognizerDefaultThreads(int cores) {
    return std::min(4, cores);
}

int ThreadsArgumentFor(int cores) {
    return cores == RecognizerDefaultThreads(cores) ? 0 : cores;
}

QString RecognizerLanguageFor(const TJobSettings& settings) {
    if (settings.AutoDetect)
        return QStringLiteral("auto");
    // A language the recognizer does not know would make it write nothing: it is detected.
    const QString code = RecognizerLanguageCode(settings.LanguageItem);
    return code.isEmpty() ? QStringLiteral("auto") : code;
}

TRecognizerArguments RecognizerArgumentsFor(const TJobSettings& settings,
                                            const QList<const TOutputFormat*>& formats,
                                            const TRecognizerFiles& files) {
    const TWriteOptions writing{settings.LineLength, settings.WordTimedLyrics,
                                settings.TwoLineSubtitles};
    TRecognizerArguments args;
    args.Tool = files.Tool;
    args.Model = files.Model;
    args.Input = files.Input;
    args.Language = RecognizerLanguageFor(settings);
    args.LineLengthText = QString::number(settings.LineLength);
    for (const TOutputFormat* format : formats) {
        args.FormatFlag += format->RecognizerFlag;
        args.WordJson = args.WordJson || format->WantsWords(writing);
    }
    args.OutputBase = files.OutputBase;
    args.Threads = settings.Threads;
    args.Translate = settings.TranslateToEnglish;
    // One line, as the options window keeps it; a prompt of blanks only is no prompt.
    const QString prompt = OneLinePrompt(settings.Prompt);
    args.Prompt = prompt.trimmed().isEmpty() ? QString() : prompt;
    args.VadModel = settings.SkipSilence ? files.VadModel : QString();
    args.NoGpu = !settings.UseGpu;
    return args;
}
