#include "core/app/engine/ConsoleKeep.h"

namespace {

// Lines are left out this many at a time, so that a flood costs one move of the kept tail per
// step rather than per line.
constexpr qsizetype LeaveOutStep = 500;

const QString MarkerStart = QStringLiteral("[... ");
const QString MarkerEnd = QStringLiteral(" lines of output left out ...]");

QString MarkerFor(qsizetype ALeftOut) {
    return MarkerStart + QString::number(ALeftOut) + MarkerEnd;
}

// The count a marker line holds; 0 when ALine is no marker.
qsizetype LeftOutBy(const QString& ALine) {
    if (!ALine.startsWith(MarkerStart) || !ALine.endsWith(MarkerEnd))
        return 0;
    bool ok = false;
    const qsizetype count =
        ALine.mid(MarkerStart.size(), ALine.size() - MarkerStart.size() - MarkerEnd.size())
            .toLongLong(&ok);
    return ok && count > 0 ? count : 0;
}

} // namespace

void KeepConsoleLine(QStringList& ALines, qsizetype ARunStart, const QString& ALine) {
    ALines.append(ALine);
    const qsizetype marker = ARunStart + ConsoleHeadLines;
    if (ALines.size() < marker + 1 + ConsoleTailLines + LeaveOutStep)
        return;
    const qsizetype before = LeftOutBy(ALines.at(marker));
    const qsizetype first = before > 0 ? marker + 1 : marker;
    const qsizetype count = ALines.size() - ConsoleTailLines - first;
    ALines.remove(first, count);
    if (before > 0)
        ALines[marker] = MarkerFor(before + count);
    else
        ALines.insert(marker, MarkerFor(count));
}
