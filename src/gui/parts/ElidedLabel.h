#pragma once
// A one-line caption in a place of fixed size. Where a language's text is wider than the label,
// it is drawn elided at its end and the whole text becomes the tooltip; text() always holds the
// whole text, as set, and it is never read as markup.

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    // Sets the whole text (QLabel::setText is not virtual: set it through this class).
    void setText(const QString& text);
    // Whether the text is drawn shortened now.
    bool IsElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateToolTip();
    QString ShownText() const;
};
