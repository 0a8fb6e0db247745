/*
 * A failure report window that shows a report in an editable text box, underlines the web
 * addresses in it and opens one when it is left-clicked. FindLinks is the single rule for what an
 * address is: the highlighter uses it to format each paragraph, and LinkPressed uses it to map a
 * press point to an address. A link press pushes a busy cursor that the one-second timer, or the
 * destructor, pops; FBusyShown keeps each push paired with exactly one pop. Escape in the text box
 * and the OK button both close the window, and WA_DeleteOnClose then frees it.
 */
#include "gui/app/ErrorForm.h"

#include "core/platform/Dialogs.h"
#include "core/platform/Shell.h"
#include "core/services/translation/Translation.h"
#include "gui/parts/Images.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Underlines the addresses as they stand in the text, also after the user edits it.
class TLinkHighlighter final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Called once per text block; FindLinks gives offsets relative to that block's text, which is
    // what setFormat expects.
    void highlightBlock(const QString& text) override {
        QTextCharFormat link;
        link.setForeground(QColor(0, 0, 238));
        link.setFontUnderline(true);
        for (const auto& [start, length] : TFormError::FindLinks(text))
            setFormat(static_cast<int>(start), static_cast<int>(length), link);
    }
};

QUrl urlOf(const QString& link) {
    if (link.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + link, QUrl::TolerantMode);
    return QUrl(link, QUrl::TolerantMode);
}

} // namespace

TFormError::TFormError(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormError"));
    // Closing deletes the dialog, so a caller must not keep its pointer after the window is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Translation group: Error report window
    setWindowTitle(translate(QStringLiteral("ERROR")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Not modal: several reports can stay open while the main window remains usable.
    setModal(false);
    // Tahoma only when the system has it; otherwise the font is inherited.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(414, 313);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(0, 0, 0, 0);
    upper->setSpacing(0);
    auto* strip = new QLabel(this);
    strip->setObjectName(QStringLiteral("ErrorImage"));
    strip->setFixedWidth(38);
    strip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    strip->setContentsMargins(0, 4, 0, 0);
    strip->setPixmap(NamedImage(QStringLiteral("error64")).pixmap(32, 32));
    upper->addWidget(strip);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Looks like a report, stays editable so the user can cut it down before copying.
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setBackgroundRole(QPalette::Window);
    Memo1->viewport()->setAutoFillBackground(false);
    // Key presses reach the text box itself and mouse presses reach its viewport, so both get this
    // filter; eventFilter tells them apart by the watched object.
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    // The highlighter is parented to the document and is freed with it.
    new TLinkHighlighter(Memo1->document());
    upper->addWidget(Memo1, 1);
    outer->addLayout(upper, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ButtonBar"));
    // A fixed height of 53 with 14-pixel margins above and below leaves 25 pixels for the button.
    bar->setFixedHeight(53);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(14, 14, 14, 14);
    barLayout->addStretch(1);
    Button1 = new QPushButton(translate(QStringLiteral("OK")), bar);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    barLayout->addWidget(Button1);
    outer->addWidget(bar);
    connect(Button1, &QPushButton::clicked, this, &TFormError::Button1Click);

    TimerURLclick = new QTimer(this);
    TimerURLclick->setObjectName(QStringLiteral("TimerURLclick"));
    // Repeating, but TimerURLclickTimer stops it at its first timeout; start() on a later click
    // restarts the full second.
    TimerURLclick->setInterval(1000);
    TimerURLclick->setSingleShot(false);
    connect(TimerURLclick, &QTimer::timeout, this, &TFormError::TimerURLclickTimer);

    // Centres on the parent's frame: a frame centred at (500, 400) with this 414 by 313 window
    // moves it to (293, 244).
    if (parent) {
        const QRect frame = parent->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

TFormError::~TFormError() {
    // Closed within a second of a link click: the busy cursor still has to go.
    if (FBusyShown)
        platform::dialogs().popBusyCursor();
}

void TFormError::SetReport(const QString& report) {
    QString text = report;
    // CR LF must be replaced before a lone CR; in the other order "a\r\nb" would become "a\n\nb",
    // an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo1->setPlainText(text);
}

QList<QPair<qsizetype, qsizetype>> TFormError::FindLinks(const QString& text) {
    // The lookbehind rejects a start right after a word character, dot, @, slash, colon, backslash
    // or hyphen, so an address inside a longer token is not taken; a match runs until whitespace,
    // angle brackets or quotes. The pattern is static, so it is compiled only once.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w.@/:\\-])(?:https?://|www\.)[^\s<>"']+)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<qsizetype, qsizetype>> links;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringView link = m.capturedView();
        // Punctuation that ends a sentence is not part of the address.
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]}").contains(link.back()))
            link.chop(1);
        const bool bare = link.compare(QStringLiteral("www."), Qt::CaseInsensitive) == 0 ||
                          link.endsWith(QStringLiteral("://"));
        if (!bare)
            links.append({m.capturedStart(), link.size()});
    }
    return links;
}

void TFormError::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormError::FormShow() {
    // Links are found by the highlighter as the text changes; the selection is kept as it was.
    const QTextCursor selection = Memo1->textCursor();
    // Marks every character as changed, so the whole text is processed again before it is first
    // seen.
    Memo1->document()->markContentsDirty(0, Memo1->document()->characterCount());
    Memo1->setTextCursor(selection);
}

bool TFormError::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape closes the window the same way OK does; returning true keeps the text box from
        // handling the key.
        Button1->click();
        return true;
    }
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press on a link is consumed, so the caret does not move and no selection starts
        // there; every other press goes on to the text box.
        if (mouse->button() == Qt::LeftButton && LinkPressed(mouse->position().toPoint()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormError::LinkPressed(const QPoint& viewportPos) {
    // Only the paragraph under the press is searched; block.position() turns FindLinks' block
    // offsets into document positions.
    const QTextBlock block = Memo1->cursorForPosition(viewportPos).block();
    for (const auto& [start, length] : FindLinks(block.text())) {
        // The press must fall on the link's characters, not beside them on the same line.
        QTextCursor select(block);
        select.setPosition(block.position() + static_cast<int>(start));
        const QRect first = Memo1->cursorRect(select);
        select.setPosition(block.position() + static_cast<int>(start + length),
                           QTextCursor::KeepAnchor);
        const QRect last = Memo1->cursorRect(select);
        // The press counts when it falls from the left edge of the link's first character up to,
        // but not including, the caret position after its last one, and within the first
        // character's line; with lines not wrapped, a link never spans two lines.
        if (viewportPos.x() < first.left() || viewportPos.x() >= last.left() ||
            viewportPos.y() < first.top() || viewportPos.y() >= first.bottom())
            continue;
        Memo1->setTextCursor(select);
        const QString link = select.selectedText();
        // Repeated clicks within the second push the cursor only once, so one pop balances them.
        if (!FBusyShown) {
            platform::dialogs().pushBusyCursor();
            FBusyShown = true;
        }
        // Restarting the timer keeps the busy cursor for a second after the last link click.
        TimerURLclick->start();
        platform::shell().openUrl(urlOf(link));
        return true;
    }
    return false;
}

void TFormError::TimerURLclickTimer() {
    // Stopping at the first timeout makes the repeating timer fire only once per click.
    TimerURLclick->stop();
    if (FBusyShown) {
        FBusyShown = false;
        platform::dialogs().popBusyCursor();
    }
}

void TFormError::Button1Click() {
    // With WA_DeleteOnClose set, this close also deletes the window.
    close();
}
