/*
 * Edits and draws the review list's text column. TLineTextDelegate gives the text column a
 * TLineTextEditor, while the time columns keep the default editors under accessible names. It
 * loads and stores the model's EditRole as plain text with "\n" breaks. It remembers the open
 * editor and its row in a QPointer, so the window can close it through finishEditing. The editor
 * turns Enter into takeRequested, which the delegate answers by committing and closing, and it
 * lets the window's listed shortcuts through. paint draws the row as usual and then draws the text
 * itself, with the word given by WordStartRole and WordLengthRole marked.
 */
#include "gui/review/LineTextDelegate.h"

#include "core/app/review/ReviewLinesModel.h"
#include "core/services/translation/Translation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>

TLineTextEditor::TLineTextEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("LineTextEditor"));
    // Translation group: Review window
    setAccessibleName(translate(QStringLiteral("Line text")));
    // Tab moves the focus on instead of typing a tab into the cue.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars: updateEditorGeometry sizes the box to the stored text's lines instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(1);
}

QString TLineTextEditor::text() const {
    // Any line or paragraph separator left in the plain text becomes "\n", so the model only ever
    // receives "\n" breaks.
    return toPlainText()
        .replace(QChar::LineSeparator, QLatin1Char('\n'))
        .replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

bool TLineTextEditor::event(QEvent* event) {
    // ShortcutOverride comes before the key press. Ignoring it for a passed key, and returning
    // true so QPlainTextEdit does not accept it, lets the window's shortcut fire instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence& passed : FPassed) {
            // Only exact matches pass. With Ctrl+S passed, Ctrl+Shift+S still goes to the editor.
            if (passed.matches(pressed) == QKeySequence::ExactMatch) {
                // Not taken here: the window's shortcut gets the key.
                event->ignore();
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}

void TLineTextEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Modifiers are compared exactly, so only Shift alone inserts the break.
    if (enter && event->modifiers() == Qt::ShiftModifier) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    // Keypad Enter carries KeypadModifier, which is masked off so it also takes the text.
    // Ctrl+Enter or Alt+Enter falls through to the default handling.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit takeRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QWidget* TLineTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    if (index.column() != TReviewLinesModel::ColumnText) {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Any column other than the start column is named "End time".
        editor->setAccessibleName(index.column() == TReviewLinesModel::ColumnStart
                                      ? translate(QStringLiteral("Start time"))
                                      : translate(QStringLiteral("End time")));
        return editor;
    }
    auto* editor = new TLineTextEditor(parent);
    editor->setPassedKeys(FPassed);
    // createEditor is const, but the connection needs a non-const delegate to emit its own
    // commitData and closeEditor signals.
    auto* self = const_cast<TLineTextDelegate*>(this);
    connect(editor, &TLineTextEditor::takeRequested, self, [self, editor] {
        // Commit comes before close, since closing ends the editor and its text. NoHint keeps the
        // view from moving to another cell.
        emit self->commitData(editor);
        emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    });
    // Only the latest editor is kept. The QPointer clears itself when the view deletes the editor,
    // so openEditor() and openRow() go back to nullptr and -1 without finishEditing.
    FEditor = editor;
    FEditorRow = index.row();
    return editor;
}

void TLineTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* text = qobject_cast<TLineTextEditor*>(editor)) {
        text->setPlainText(index.data(Qt::EditRole).toString());
        // The cursor starts after the existing text.
        text->moveCursor(QTextCursor::End);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TLineTextDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    if (auto* text = qobject_cast<TLineTextEditor*>(editor)) {
        // Written through text() so the breaks reach the model as "\n".
        model->setData(index, text->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TLineTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    if (auto* text = qobject_cast<TLineTextEditor*>(editor)) {
        // Room for a two-line cue, over the rows below when it needs it.
        const int lines = std::max(2, int(index.data(Qt::EditRole).toString().count(QLatin1Char('\n'))) + 1);
        QRect area = option.rect;
        area.setHeight(std::max(area.height(), lines * option.fontMetrics.lineSpacing() + 6));
        text->setGeometry(area);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

void TLineTextDelegate::finishEditing(bool take) {
    TLineTextEditor* editor = FEditor.data();
    // Returns at once when no box is open or the view has already deleted it, so a second call
    // does nothing.
    if (!editor)
        return;
    if (take)
        emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Cleared right away so openRow() is -1 even before the view deletes the editor.
    FEditor = nullptr;
}

void TLineTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const qlonglong wordStart = index.data(TReviewLinesModel::WordStartRole).toLongLong();
    // Other columns, and rows with a negative word start (no word being heard), are drawn the
    // usual way.
    if (index.column() != TReviewLinesModel::ColumnText || wordStart < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row as usual without its text, then the text with the word being heard marked.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString shown = opt.text;
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QString text = index.data(Qt::EditRole).toString();
    // Each line break is shown as three characters (" \u21B5 ").
    const qsizetype breaksBefore = text.left(wordStart).count(QLatin1Char('\n'));
    const qsizetype start = wordStart + 2 * breaksBefore;
    const qsizetype length = index.data(TReviewLinesModel::WordLengthRole).toLongLong();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    QTextLayout layout(shown, opt.font);
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 214, 64));
    marked.setForeground(QColor(0, 0, 0));
    marked.setFontWeight(QFont::Bold);
    // A single formatted range: the word in bold black on a fixed background colour.
    layout.setFormats({{int(start), int(length), marked}});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A practically unbounded width keeps the text on one line; the clip rectangle cuts off what
    // does not fit.
    line.setLineWidth(1e6);
    layout.endLayout();
    painter->save();
    painter->setClipRect(area);
    // The pen for the unmarked text follows the selection, so the text stays readable on the
    // highlight.
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                          : QPalette::Text));
    // The line is centred vertically in the text area.
    const qreal top = area.top() + (area.height() - line.height()) / 2;
    layout.draw(painter, QPointF(area.left(), top));
    painter->restore();
}
