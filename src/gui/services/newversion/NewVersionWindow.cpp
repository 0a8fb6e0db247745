/*
 * Shows a small frameless, always-on-top tool window in the primary screen's top right corner,
 * announcing a new version with an icon, a heading, an underlined link and a close button. The
 * constructor lays out the widgets, lets FormCreate place and caption the window, and starts three
 * timers. TimerStart shows and fades the window in once the event loop runs. TimerClose counts
 * FCountdown down each tick and fades out at zero. TimerLink polls the cursor to colour the link.
 * A left click on the link opens LinkTarget's address and closes the window. Closing only hides
 * it. Presses elsewhere drag the window through FDrag.
 */
#include "gui/services/newversion/NewVersionWindow.h"

#include "core/platform/Shell.h"
#include "core/services/check/Site.h"
#include "core/services/translation/Translation.h"
#include "gui/parts/Images.h"
#include "gui/parts/WindowParts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int ClientWidth = 320;
constexpr int ClientHeight = 68;
constexpr int EdgeGap = 5;
constexpr int AnimationMs = 100;
constexpr int CountdownSeconds = 11;
// Not constant so setCloseTickForTests can change it; the constructor reads it once.
int closeTickMs = 1000;

} // namespace

void TNewVer::setCloseTickForTests(int milliseconds) {
    // Zero or negative restores the 1000 ms tick.
    closeTickMs = milliseconds > 0 ? milliseconds : 1000;
}

QString TNewVer::LinkTarget(const QString& downloadUrl) {
    // The address comes from the network, possibly over plain HTTP: only a secure web address
    // goes to the shell, never a plain one someone on the way could have planted, a local file or
    // another scheme's handler.
    const QUrl url(downloadUrl, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        !url.host().isEmpty())
        return downloadUrl;
    return SiteUrl(false, QStringLiteral("/"));
}

TNewVer::TNewVer(const QString& productName, const QString& latestVersion,
                 const QString& downloadUrl, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FDownloadUrl(downloadUrl), FMainWindow(mainWindow) {
    setObjectName(QStringLiteral("TNewVer"));
    // Shown without taking the focus from the main window; a tool window adds no task-bar entry.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The notice never keeps the program running once the main window has gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(ClientWidth, ClientHeight);

    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Panel1);

    Image1 = named(new QLabel(Panel1), "Image1");
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);

    // The texts come from a language file and the site's reply: never read as markup.
    Label1 = named(new QLabel(Panel1), "Label1");
    Label1->setTextFormat(Qt::PlainText);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);

    Label2 = named(new QLabel(Panel1), "Label2");
    Label2->setTextFormat(Qt::PlainText);
    QFont underlined = Label2->font();
    underlined.setUnderline(true);
    Label2->setFont(underlined);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setAutoFillBackground(false);
    Label2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Label2->installEventFilter(this);

    Panel3 = named(new QFrame(Panel1), "Panel3");
    Panel3->setFixedWidth(22);
    Button1 = named(new QToolButton(Panel3), "Button1");
    Button1->setFixedSize(22, 22);
    Button1->setAutoRaise(true);
    Button1->setCursor(Qt::PointingHandCursor);
    QIcon close = NamedImage(QStringLiteral("close"));
    if (close.isNull())
        close = style()->standardIcon(QStyle::SP_TitleBarCloseButton);
    Button1->setIcon(close);
    auto* closeColumn = new QVBoxLayout(Panel3);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    closeColumn->addWidget(Button1);
    closeColumn->addStretch();

    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(0, 2, 0, 2);
    middle->setSpacing(0);
    middle->addWidget(Label1);
    middle->addWidget(Label2, 1);

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    row->addWidget(Image1, 0, Qt::AlignVCenter);
    row->addLayout(middle, 1);
    row->addWidget(Panel3);

    connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);

    TimerStart = named(new QTimer(this), "TimerStart");
    // A 1 ms single use: the window is shown from the event loop after the constructor returns,
    // not inside it.
    TimerStart->setInterval(1);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    TimerClose = named(new QTimer(this), "TimerClose");
    // Read now, so a later setCloseTickForTests leaves this window's tick alone.
    TimerClose->setInterval(closeTickMs);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    TimerLink = named(new QTimer(this), "TimerLink");
    TimerLink->setInterval(100);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);

    FormCreate(productName, latestVersion);
    TimerStart->start();
    // With FCountdown at 11 and 1000 ms ticks, the eleventh tick brings it to zero, about 11
    // seconds after creation.
    TimerClose->start();
    TimerLink->start();
}

TNewVer::~TNewVer() = default;

void TNewVer::FormCreate(const QString& productName, const QString& latestVersion) {
    const QIcon icon = QApplication::windowIcon().isNull() ? NamedImage(QStringLiteral("veltrino"))
                                                           : QApplication::windowIcon();
    Image1->setPixmap(icon.pixmap(48, 48));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A 1024 by 768 area stands in when there is no primary screen.
    const QRect desk = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // On a 1920-wide screen at x 0: x = 1920 - 320 - 5 = 1595, y = 5.
    move(desk.x() + desk.width() - width() - EdgeGap, desk.y() + EdgeGap);
    // Translation group: Update notice window
    Label1->setText(translate(QStringLiteral("UPDATE AVAILABLE")));
    Label2->setText(translate(QStringLiteral("Click to download")) + QLatin1Char(' ') +
                    productName + QLatin1Char(' ') + latestVersion);
}

void TNewVer::TimerStartTimer() {
    // Stopped first, so the show and fade-in happen once.
    TimerStart->stop();
    // Fades in over the same 100 ms the platform's animated show takes.
    setWindowOpacity(0.0);
    show();
    FAnimation = new QPropertyAnimation(this, "windowOpacity", this);
    FAnimation->setDuration(AnimationMs);
    FAnimation->setStartValue(0.0);
    FAnimation->setEndValue(1.0);
    FAnimation->start(QAbstractAnimation::DeleteWhenStopped);
    // The QPointer is null once the main window is destroyed; otherwise it gets the focus back.
    if (FMainWindow) {
        FMainWindow->activateWindow();
        FMainWindow->setFocus();
    }
}

void TNewVer::TimerCloseTimer() {
    // Pre-decrement: the notice stays until the count reaches zero.
    if (--FCountdown > 0)
        return;
    // Stopped so AnimateOut runs once.
    TimerClose->stop();
    AnimateOut();
}

void TNewVer::AnimateOut() {
    // A window never shown or already hidden closes at once, with no fade.
    if (!isVisible()) {
        close();
        return;
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(AnimationMs);
    // Starts from the present opacity, so a fade-out during the fade-in does not jump to full
    // first.
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    // The window is closed only when the fade ends, so it hides at opacity zero.
    connect(fade, &QPropertyAnimation::finished, this, [this] { close(); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::TimerLinkTimer() {
    // Polled every 100 ms from the cursor position, because eventFilter swallows the label's mouse
    // moves.
    const QPoint local = Label2->mapFromGlobal(QCursor::pos());
    SetLinkHover(Label2->rect().contains(local));
}

void TNewVer::SetLinkHover(bool hover) {
    QPalette palette = Label2->palette();
    const QPalette& colours = QApplication::palette();
    // Both colours come from the application palette, not the label's own, so repeated calls
    // always give the same two colours.
    palette.setColor(QPalette::WindowText, hover ? colours.color(QPalette::Highlight)
                                                 : colours.color(QPalette::WindowText));
    Label2->setPalette(palette);
}

void TNewVer::Label2Click() {
    // The address is checked at click time; closing afterwards only hides the notice.
    platform::shell().openUrl(QUrl(LinkTarget(FDownloadUrl)));
    close();
}

void TNewVer::Button1Click() {
    close();
}

void TNewVer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TNewVer::FormShow() {
    // A tool window has no task-bar button of its own: nothing more to hide here.
}

void TNewVer::closeEvent(QCloseEvent* event) {
    FormClose();
    // No delete-on-close is set, so accepting only hides the window.
    event->accept(); // hides; the window lives until the program ends
}

void TNewVer::FormClose() {}

void TNewVer::mousePressEvent(QMouseEvent* event) {
    // The window itself takes presses outside the link, which drag it through FDrag.
    FDrag.Press(*event);
}

void TNewVer::mouseMoveEvent(QMouseEvent* event) {
    FDrag.Move(*this, *event);
}

void TNewVer::mouseReleaseEvent(QMouseEvent*) {
    FDrag.Release();
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Label2)
        return QWidget::eventFilter(watched, event);
    // The link takes its own mouse events: pressing on it never starts a drag.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release counts as a click only for the left button inside the label, so pressing on
        // the link and releasing outside it does nothing.
        if (mouse->button() == Qt::LeftButton &&
            Label2->rect().contains(mouse->position().toPoint()))
            Label2Click();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
