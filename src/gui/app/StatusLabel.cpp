#include "gui/app/StatusLabel.h"

#include "core/platform/ToolTipText.h"

#include <QEvent>
#include <QFontMetrics>

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent) {
    // Text from files and the recognizer is shown as it is, never as markup.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TStatusLabel::setFullText(const QString& text) {
    FFullText = text;
    setToolTip(PlainTextToolTip(text));
    setAccessibleName(text);
    elide();
}

QSize TStatusLabel::minimumSizeHint() const {
    // No width of its own: the window decides, the text adapts.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize TStatusLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

void TStatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void TStatusLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void TStatusLabel::elide() {
    // indent() is -1 unless set: no indent, not a room two pixels wider than the label (which a
    // font that fills its width to the pixel, such as Noto Sans, showed cut).
    const int room = contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
    // A line break would grow the bar; one line only.
    QString line = FFullText;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(line, Qt::ElideMiddle, std::max(room, 0));
    if (text() != shown)
        QLabel::setText(shown);
}
