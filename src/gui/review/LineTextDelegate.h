#pragma once
// How the review's lines are drawn and edited in place. The text column draws the word being heard
// marked, and edits in a box of its own: Enter takes the text, Shift+Enter starts the cue's next
// line, Escape gives up; the window's own keys (split at the cursor, join, save...) pass through
// to the window while the box is open.

#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>

class TLineTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TLineTextEditor(QWidget* parent = nullptr);
    // The text with its line breaks as "\n".
    QString text() const;
    void setPassedKeys(QList<QKeySequence> keys) { FPassed = std::move(keys); }

Q_SIGNALS:
    void takeRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QKeySequence> FPassed;
};

class TLineTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The keys the text box leaves to the window.
    void setPassedKeys(QList<QKeySequence> keys) { FPassed = std::move(keys); }
    // The text box open now, and its row; nullptr when none is.
    TLineTextEditor* openEditor() const { return FEditor.data(); }
    int openRow() const { return FEditor ? FEditorRow : -1; }
    // Closes the open box, taking its text or not.
    void finishEditing(bool take);

private:
    QList<QKeySequence> FPassed;
    mutable QPointer<TLineTextEditor> FEditor;
    mutable int FEditorRow = -1;
};
