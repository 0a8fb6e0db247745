/*
 * Builds what the engine needs to run the speaker helper: its path beside the program, a check
 * that the helper and both speaker models exist, its command line, and the reading of its
 * "progress n/m" lines as percentages. The functions share no state.
 */
#include "core/app/speakers/SpeakerStep.h"

#include "core/models/SpeakerModels.h"
#include "core/process/CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>

QString SpeakerHelperIn(const QString& programFolder) {
    return programFolder + QStringLiteral("/veltrino-diarize");
}

QString SpeakerStepProblem(const QString& helper, const QString& dataFolder) {
    // A missing file is not executable either, so this one test covers both a missing helper and
    // one that cannot be run.
    if (!QFileInfo(helper).isExecutable())
        return QStringLiteral("the speaker helper is missing: ") + helper;
    // The segmentation model is checked before the embedding model, and only the first one missing
    // is reported.
    for (const QString& model :
         {SpeakerSegmentationFile(dataFolder), SpeakerEmbeddingFile(dataFolder)})
        if (!QFileInfo(model).isFile())
            return QStringLiteral("a speaker model is missing: ") + model +
                   QStringLiteral(" (the Recognition Options window or \"veltrino-cli fetch "
                                  "speakers\" downloads it)");
    return {};
}

QString SpeakerHelperCommandLine(const QString& helper, const QString& dataFolder, int speakers,
                                 const QString& wav) {
    // Every path is quoted so that a folder with blanks stays one argument; the speaker count and
    // thread count are plain integers.
    return QuoteArgument(helper) + QStringLiteral(" --segmentation ") +
           QuoteArgument(SpeakerSegmentationFile(dataFolder)) + QStringLiteral(" --embedding ") +
           QuoteArgument(SpeakerEmbeddingFile(dataFolder)) +
           QStringLiteral(" --speakers %1 --threads 1 ").arg(speakers) + QuoteArgument(wav);
}

std::optional<int> SpeakerProgress(const QString& line) {
    // Anchored at both ends and matched against the trimmed line, so only a line holding nothing
    // but the progress counts.
    static const QRegularExpression re(QStringLiteral(R"(^progress (\d+)/(\d+)$)"));
    const QRegularExpressionMatch m = re.match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 done = m.captured(1).toLongLong();
    const qint64 total = m.captured(2).toLongLong();
    // A total of 0, which is also what an unreadable number gives, would divide by zero, and done
    // above total would pass 100.
    if (total <= 0 || done > total)
        return std::nullopt;
    // Integer division truncates: "progress 3/18" gives 300 / 18 = 16.
    return int(done * 100 / total);
}
