#include "core/app/engine/TimeLeftText.h"

#include "core/app/engine/TimeLeft.h"

#include <QStringList>

QString TimeLeftText(qint64 fileMs, qint64 runMs, bool runApproximate, bool severalFiles) {
    const QString file = fileMs >= 0 ? TTimeLeft::Format(fileMs) : QString();
    const QString run = runMs >= 0 ? (runApproximate ? QStringLiteral("about ") : QString()) +
                                         TTimeLeft::Format(runMs)
                                   : QString();
    if (!severalFiles)
        return file.isEmpty() ? QString() : file + QStringLiteral(" left");
    QStringList parts;
    if (!file.isEmpty())
        parts << QStringLiteral("file ") + file + QStringLiteral(" left");
    if (!run.isEmpty())
        parts << QStringLiteral("all ") + run + QStringLiteral(" left");
    return parts.join(QStringLiteral(", "));
}
