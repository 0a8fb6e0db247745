#include "core/app/recognizer/RecognizerCommand.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <sched.h>

QString FileNameWithoutExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

namespace {
bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
} // namespace

QString NumberedFileName(const QString& path, qint64 n) {
    if (n < 2)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot);
    return path.left(slash + 1) + FileNameWithoutExtension(path) + QStringLiteral(" (") +
           QString::number(n) + QLatin1Char(')') + ext;
}

QString UniqueFileName(const QString& path) {
    QString candidate = path;
    for (qint64 n = 2; isFile(candidate); ++n)
        candidate = NumberedFileName(path, n);
    return candidate;
}

QString ShortPath(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

QString OutputBase(const QString& folder, const QString& source) {
    return folder + QLatin1Char('/') + FileNameWithoutExtension(source);
}

TOutputKind OutputTypeAt(int index) {
    static const TOutputKind types[] = {
        {QStringLiteral(".lrc"), QStringLiteral(" -olrc")},
        {QStringLiteral(".srt"), QStringLiteral(" -osrt")},
        {QStringLiteral(".vtt"), QStringLiteral(" -ovtt")},
        {QStringLiteral(".txt"), QStringLiteral(" -otxt")},
    };
    return types[index >= 0 && index < 4 ? index : 0];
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
