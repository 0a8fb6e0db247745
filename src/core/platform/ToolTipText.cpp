#include "core/platform/ToolTipText.h"

QString PlainTextToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Markup whose content is escaped: the leading tag makes Qt take it as rich text every time,
    // and "pre" keeps runs of spaces and line breaks and never wraps, as plain text is shown.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
