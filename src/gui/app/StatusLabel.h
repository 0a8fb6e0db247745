#pragma once
// The status bar's text panel. It shows its text on one line, shortened in the middle to the room
// it has, so a long path never makes the window wider; the whole text stays readable as its tool
// tip and through accessibility.

#include <QLabel>

class TStatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusLabel(QWidget* parent = nullptr);

    // The whole text, as last set.
    const QString& fullText() const { return FFullText; }
    void setFullText(const QString& text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString FFullText;
};
