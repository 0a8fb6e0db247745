/*
 * Builds the status-line text from the two figures. Each figure is formatted with
 * TTimeLeft::Format only when it is not negative. The figures are then joined with translated
 * labels, so "" comes out when neither is known.
 */
#include "core/app/engine/TimeLeftText.h"

#include "core/app/engine/TimeLeft.h"
#include "core/services/translation/Translation.h"

#include <QStringList>

// Translation group: Main window: status line
QString TimeLeftText(qint64 fileMs, qint64 runMs, bool runApproximate, bool severalFiles) {
    const QString file = fileMs >= 0 ? TTimeLeft::Format(fileMs) : QString();
    QString run = runMs >= 0 ? TTimeLeft::Format(runMs) : QString();
    if (!run.isEmpty() && runApproximate)
        run = translate(QStringLiteral("about %1")).arg(run);
    // A one-file run shows only the file figure; the run figure is dropped here even when it is
    // known.
    if (!severalFiles)
        return file.isEmpty() ? QString() : translate(QStringLiteral("%1 left")).arg(file);
    QStringList parts;
    if (!file.isEmpty())
        parts << translate(QStringLiteral("file %1 left")).arg(file);
    if (!run.isEmpty())
        parts << translate(QStringLiteral("all %1 left")).arg(run);
    return parts.join(QStringLiteral(", "));
}
