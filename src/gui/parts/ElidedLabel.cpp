/*
 * A plain-text label that paints its text cut at the right end with an ellipsis when it does not
 * fit, while text() keeps the whole string. ShownText computes the cut from the current width,
 * font, margin and indent, and paintEvent draws it. The tool tip and accessible name carry the
 * whole text only while it is cut; they are refreshed when the text, the size or the font changes.
 */
#include "gui/parts/ElidedLabel.h"

#include "core/platform/ToolTipText.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::setText(const QString& text) {
    QLabel::setText(text);
    UpdateToolTip();
}

QString TElidedLabel::ShownText() const {
    // Margin on both sides, indent once, and an unset indent (-1) counts as 0: a width of 200 with
    // margin 2 leaves 196 pixels.
    const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

bool TElidedLabel::IsElided() const {
    return ShownText() != text();
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // visualAlignment mirrors left and right for a right-to-left layout.
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void TElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateToolTip();
}

void TElidedLabel::UpdateToolTip() {
    const bool elided = IsElided();
    setToolTip(elided ? PlainTextToolTip(text()) : QString());
    // When the whole text is shown, the tool tip and accessible name are cleared.
    setAccessibleName(elided ? text() : QString());
}
