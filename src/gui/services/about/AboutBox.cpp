/*
 * Shows a fixed-size about dialog: a black panel with a logo picture, the program's icon, the
 * product name and version, an OK button, an Info button that drops down a menu of site pages and
 * the license, and a link to the site, all over a background drawn by FRain. FRain paints through
 * TCanvasPainter into FCanvas, a backing image at the device pixel ratio, and a timer steps it.
 * paintEvent only copies the touched areas of that image to the window. A double-click on the icon
 * starts a second timer that slides the panel away from a hidden picture. A screen or scale change
 * rebuilds the canvas and renders the pictures again. Presses on the panel and its pictures move
 * the window through FDrag.
 */
#include "gui/services/about/AboutBox.h"

#include "core/platform/Dialogs.h"
#include "core/platform/Paths.h"
#include "core/platform/Shell.h"
#include "core/platform/TickCount.h"
#include "core/services/about/AboutRules.h"
#include "core/services/check/Site.h"
#include "core/services/translation/Translation.h"
#include "gui/parts/WindowParts.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int ClientWidth = 446;
constexpr int ClientHeight = 374;
constexpr int RainIntervalMs = 50;
constexpr int EggStepPixels = 5;
constexpr int EggBaseIntervalMs = 5;

// The Info button's last drop-down, shared by every about window of the process.
TDropDownMemory& dropDownMemory() {
    // A function-local static, created on first use and shared by every about window in the
    // process.
    static TDropDownMemory memory;
    return memory;
}

// Renders a picture of our own stretched to the size, sharp on the window's screen.
QPixmap renderPicture(const QString& resource, const QSize& size, qreal ratio) {
    // The pixmap has the physical size and carries the ratio, so it lays out at the logical size.
    // For example, 344 by 105 at ratio 2 is stored as 688 by 210. The transparent fill lets areas
    // the picture leaves empty show what lies behind.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

void openPage(bool secure, const QString& path) {
    platform::shell().openUrl(QUrl(SiteUrl(secure, path)));
}

} // namespace

// Draws the rain onto the window's backing image and collects the cells it touched.
class TAboutBox::TCanvasPainter final : public IRainCanvas {
public:
    // The painter stays open on FCanvas for this object's whole life. Each erased or drawn cell,
    // in logical coordinates, is added to Dirty.
    TCanvasPainter(TAboutBox& box) : FBox(box), FPainter(&box.FCanvas) {}

    void EraseCell(int x, int y) override {
        const QRect cell(x, y, TRain::CharWidth, TRain::CharHeight);
        FPainter.fillRect(cell, Qt::black);
        FDirty += cell;
    }
    void DrawChar(QChar c, int x, int y, const TRainColour& colour) override {
        // Glyph renders each character and colour pair once and caches it.
        FPainter.drawImage(QPoint(x, y), FBox.Glyph(c, colour));
        FDirty += QRect(x, y, TRain::CharWidth, TRain::CharHeight);
    }
    const QRegion& Dirty() const { return FDirty; }

private:
    TAboutBox& FBox;
    QPainter FPainter;
    QRegion FDirty;
};

// CreateControls must run before FormCreate, which sets the captions and pictures on those
// controls. WA_DeleteOnClose makes closing delete the dialog. The default FMenuPopper runs the
// menu modally, and DropDownMenu always goes through it.
TAboutBox::TAboutBox(const QString& productName, const QString& versionText, const QIcon& appIcon,
                     QWidget* parent)
    : QDialog(parent), FProductName(productName), FVersionText(versionText) {
    setObjectName(QStringLiteral("AboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(tahoma(11));
    setFixedSize(ClientWidth, ClientHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    CentreOnScreenWhenShown(*this);
    FMenuPopper = [](QMenu* menu, const QPoint& at) { menu->exec(at); };
    CreateControls();
    FormCreate(appIcon);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::CreateControls() {
    // The hidden picture's panel starts hidden and later sits under Panel1.
    PanelEgg = named(new QFrame(this), "PanelEgg");
    PanelEgg->setGeometry(0, 0, 324, 220);
    PanelEgg->setStyleSheet(QStringLiteral("background: black;"));
    PanelEgg->hide();
    ImageEgg = named(new QLabel(PanelEgg), "ImageEgg");
    ImageEgg->setGeometry(2, 0, 320, 220);
    ImageEgg->setScaledContents(true);

    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setGeometry(48, 42, 350, 291);
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    Panel1->setPalette(black);

    Image2 = named(new QLabel(Panel1), "Image2");
    Image2->setGeometry(2, 0, 346, 105);
    Image2->setScaledContents(true);

    IconFrame = named(new QFrame(Panel1), "IconFrame");
    IconFrame->setGeometry(10, 123, 34, 34);
    IconFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    VirtualImage1 = named(new QLabel(IconFrame), "VirtualImage1");
    VirtualImage1->setGeometry(1, 1, 32, 32);
    VirtualImage1->setScaledContents(true);

    // The product's name and version come from the executable's version block: shown as they
    // stand, never read as markup.
    Label2 = named(new QLabel(Panel1), "Label2");
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setFont(tahoma(16));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const QString buttonStyle =
        QStringLiteral("QPushButton { color: white; background: #141c1d; border: 1px solid #1f6f78;"
                       " border-radius: 3px; padding: 0 8px; }"
                       "QPushButton:hover { background: #1f3a3d; border-color: #5cc3cc; }"
                       "QPushButton:pressed { background: #1f6f78; }"
                       "QPushButton:focus { border-color: #5cc3cc; }");
    BitBtn1 = named(new QPushButton(Panel1), "BitBtn1");
    BitBtn1->setGeometry(49, 226, 122, 33);
    BitBtn2 = named(new QPushButton(Panel1), "BitBtn2");
    BitBtn2->setGeometry(177, 226, 122, 33);
    BitBtn2->setIcon(QIcon(QStringLiteral(":/windows/arrow.svg")));
    BitBtn2->setIconSize(QSize(16, 16));
    // The arrow belongs to the right of the caption, where a drop-down arrow is expected.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        button->setFont(tahoma(16));
        button->setStyleSheet(buttonStyle);
        button->setCursor(Qt::PointingHandCursor);
    }
    // The default button takes Enter, which closes the dialog.
    BitBtn1->setDefault(true);

    Label5 = named(new QLabel(Panel1), "Label5");
    Label5->setTextFormat(Qt::PlainText);
    QFont link = tahoma(13);
    link.setUnderline(true);
    Label5->setFont(link);
    Label5->setStyleSheet(QStringLiteral("color: lime;"));
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The link sits along the panel's bottom: 291 - 22 gives y 269, 20 pixels tall.
    Label5->setGeometry(0, 291 - 22, 350, 20);
    Label5->setCursor(Qt::PointingHandCursor);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    Credits1 = named(PopupMenu1->addAction(QString()), "Credits1");
    Howtouninstall1 = named(PopupMenu1->addAction(QString()), "Howtouninstall1");
    LicensePrivacyPolicy1 = named(PopupMenu1->addAction(QString()), "LicensePrivacyPolicy1");

    tmTimer = named(new QTimer(this), "tmTimer");
    tmTimer->setInterval(RainIntervalMs);
    TimerEgg = named(new QTimer(this), "TimerEgg");
    TimerEgg->setInterval(EggBaseIntervalMs);

    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);
    connect(Credits1, &QAction::triggered, this, &TAboutBox::Credits1Click);
    connect(Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    connect(LicensePrivacyPolicy1, &QAction::triggered, this,
            &TAboutBox::LicensePrivacyPolicy1Click);

    // Every picture and label of the panel drags the window like its background does; the icon and
    // the hidden picture also take their double-clicks here, and the link its click.
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image2),
                       static_cast<QWidget*>(VirtualImage1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(ImageEgg), static_cast<QWidget*>(Label5)})
        w->installEventFilter(this);
}

void TAboutBox::FormCreate(const QIcon& appIcon) {
    FRain.SetAlphabet(QStringLiteral("kes"));
    StartRain();
    // Translation group: About window
    QString caption = translate(QStringLiteral("About %s"));
    // The translated caption marks the product with %s and is replaced once by hand. For example,
    // "About %s" with the product X gives "About X". A translation without %s keeps its text.
    const qsizetype at = caption.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        caption.replace(at, 2, FProductName);
    setWindowTitle(caption);
    Label2->setText(FProductName + QLatin1Char(' ') + FVersionText);
    BitBtn1->setText(translate(QStringLiteral("OK")));
    BitBtn2->setText(translate(QStringLiteral("Info")));
    // Runs after the captions are set, because the widths depend on them.
    FitButtons();
    Credits1->setText(translate(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(translate(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(translate(QStringLiteral("License...")));
    const QIcon icon = appIcon.isNull() ? QIcon(QStringLiteral(":/images/veltrino.svg")) : appIcon;
    VirtualImage1->setPixmap(icon.pixmap(QSize(32, 32), devicePixelRatioF()));
    const QString root = SiteUrl(true, QStringLiteral("/"));
    // The link shows only the site's host, and the tooltip gives the full address.
    Label5->setText(QUrl(root).host());
    Label5->setToolTip(root);
    HighDPIImageYukle();
    // Centres the hidden picture's panel in the window.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

void TAboutBox::FitButtons() {
    // The buttons share the panel's width right of the icon: 122 pixels each in English, at most
    // what the panel holds in a language with longer captions.
    constexpr int Left = 49, Gap = 6, Right = 5, Width = 122;
    // With Panel1 350 wide, the most is (350 - 49 - 6 - 5) / 2 = 145. Both buttons get the widest
    // of 122 and their two captions' hints, capped at 145, so they keep equal widths.
    const int most = (Panel1->width() - Left - Gap - Right) / 2;
    const int width =
        std::min(most, std::max({Width, BitBtn1->sizeHint().width(), BitBtn2->sizeHint().width()}));
    BitBtn1->setGeometry(Left, BitBtn1->y(), width, BitBtn1->height());
    BitBtn2->setGeometry(Left + width + Gap, BitBtn2->y(), width, BitBtn2->height());
}

// Renders both pictures at the current ratio. DpiChanged calls this again.
void TAboutBox::HighDPIImageYukle() {
    const qreal ratio = devicePixelRatioF();
    Image2->setPixmap(
        renderPicture(QStringLiteral(":/windows/kestrane-logo.svg"), {344, 105}, ratio));
    ImageEgg->setPixmap(renderPicture(QStringLiteral(":/windows/cat.svg"), {320, 214}, ratio));
}

// --- Rain

void TAboutBox::PrepareCanvas() {
    // The canvas holds physical pixels. The glyph cache is emptied because its images were made at
    // the old ratio.
    const qreal ratio = devicePixelRatioF();
    FCanvas = QImage(size() * ratio, QImage::Format_RGB32);
    FCanvas.setDevicePixelRatio(ratio);
    FGlyphs.clear();
}

// Resets the rain's tick and takes the window's outer frame size as its field. It then rebuilds
// the canvas, starts the rain afresh and restarts the timer.
void TAboutBox::StartRain() {
    FRain.ResetTick();
    const QSize outer = frameGeometry().size();
    FBitmapWidth = outer.width();
    FBitmapHeight = outer.height();
    PrepareCanvas();
    InitRain();
    tmTimer->start(RainIntervalMs);
}

void TAboutBox::InitRain() {
    // The canvas is rebuilt only when the size or ratio no longer matches. A black fill and a full
    // repaint start the rain over.
    if (FCanvas.size() != size() * devicePixelRatioF())
        PrepareCanvas();
    FCanvas.fill(Qt::black);
    FRain.InitRain(FBitmapWidth, FBitmapHeight);
    update();
}

QImage TAboutBox::Glyph(QChar c, const TRainColour& colour) {
    // The character code fills the high 32 bits and the opaque RGB value from qRgb fills the low
    // 32 bits. For example, 'k' in pure green gives (0x6B << 32) | 0xFF00FF00.
    const quint64 key =
        (quint64(c.unicode()) << 32) | quint64(qRgb(colour.Red, colour.Green, colour.Blue));
    auto found = FGlyphs.constFind(key);
    if (found != FGlyphs.cend())
        return *found;
    const qreal ratio = FCanvas.devicePixelRatio();
    // The glyph is made at the canvas's ratio, so it draws one-to-one into FCanvas.
    QImage glyph(QSize(TRain::CharWidth, TRain::CharHeight) * ratio, QImage::Format_RGB32);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::black);
    QPainter painter(&glyph);
    painter.setFont(tahoma(TRain::CharHeight));
    painter.setPen(QColor(colour.Red, colour.Green, colour.Blue));
    painter.drawText(QRect(0, 0, TRain::CharWidth, TRain::CharHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString(c));
    painter.end();
    return *FGlyphs.insert(key, glyph);
}

void TAboutBox::RainStep() {
    QRegion dirty;
    {
        // The braces end the painter on FCanvas before the touched region is used.
        TCanvasPainter painter(*this);
        FRain.RainStep(painter);
        dirty = painter.Dirty();
    }
    // The panels cover the rain; repainting under them would cost without showing anything.
    dirty -= CoveredByPanels();
    if (!dirty.isEmpty())
        update(dirty);
}

QRegion TAboutBox::CoveredByPanels() const {
    // Only visible panels count, so the hidden picture's panel adds nothing until it is shown.
    QRegion covered;
    if (Panel1->isVisible())
        covered += Panel1->geometry();
    if (PanelEgg->isVisible())
        covered += PanelEgg->geometry();
    return covered;
}

void TAboutBox::tmTimerTimer() {
    RainStep();
}

void TAboutBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // WA_OpaquePaintEvent means nothing is cleared first, so every pixel comes from the canvas.
    // Each rectangle's source is scaled by the ratio: the rectangle (10, 10, 8, 12) at 1.5 reads
    // (15, 15, 12, 18).
    for (const QRect& r : event->region())
        painter.drawImage(r, FCanvas,
                          QRectF(QPointF(r.topLeft()) * FCanvas.devicePixelRatio(),
                                 QSizeF(r.size()) * FCanvas.devicePixelRatio()));
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The size is fixed, so this mainly runs for the first layout. It resets the canvas and the
    // rain.
    InitRain();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window handle and its screen are known only once shown. UniqueConnection keeps repeated
    // shows from connecting twice.
    if (QWindow* window = windowHandle()) {
        connect(window, &QWindow::screenChanged, this, &TAboutBox::ScreenChanged,
                Qt::UniqueConnection);
        WatchScreen(window->screen());
    }
}

// A scale change on the same screen needs the same work as a move to another screen.
void TAboutBox::WatchScreen(QScreen* screen) {
    // The old screen's connections are dropped first, so only the current screen's scale changes
    // arrive here.
    if (FWatchedScreen)
        disconnect(FWatchedScreen, nullptr, this, nullptr);
    FWatchedScreen = screen;
    if (!screen)
        return;
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TAboutBox::DpiChanged);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &TAboutBox::DpiChanged);
}

void TAboutBox::ScreenChanged(QScreen* screen) {
    WatchScreen(screen);
    DpiChanged();
}

void TAboutBox::DpiChanged() {
    // Both the rain and the pictures depend on the ratio, so both are rebuilt.
    StartRain();
    HighDPIImageYukle();
}

// --- Dragging

void TAboutBox::FormMouseDown(const QMouseEvent& event) {
    FDrag.Press(event);
}

void TAboutBox::FormMouseMove(const QMouseEvent& event) {
    FDrag.Move(*this, event);
}

void TAboutBox::FormMouseUp() {
    FDrag.Release();
}

void TAboutBox::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(*event);
}
void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(*event);
}
void TAboutBox::mouseReleaseEvent(QMouseEvent*) {
    FormMouseUp();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // A press on the link returns true, so the panel beneath never sees it. A release inside the
    // link opens the site.
    if (watched == Label5) {
        // The link is a link, not a handle: its press is kept from the panel beneath, which
        // would start a drag, and its release opens the site.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            Label5->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            Label5Click();
        return QDialog::eventFilter(watched, event);
    }
    // For the other watched widgets, this calls the drag and double-click handlers and then
    // returns the base class's answer, so the widget still gets the event.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        FormMouseDown(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        FormMouseMove(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        FormMouseUp();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == VirtualImage1)
            Image1DblClick();
        else if (watched == ImageEgg)
            ImageEggDblClick();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// --- Hidden picture

void TAboutBox::Image1DblClick() {
    // Ignored while the panel is sliding. The picture is shown under Panel1 so that it is revealed
    // as the panel moves right. EggTimerInterval chooses the interval from the primary screen's
    // scale and the window's scale.
    if (TimerEgg->isActive())
        return;
    PanelEgg->show();
    PanelEgg->stackUnder(Panel1);
    // The system's scale is the primary screen's; the application's ratio would be the largest
    // of all screens.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const qreal screenDpi = 96.0 * (primary ? primary->devicePixelRatio() : 1.0);
    const qreal windowDpi = 96.0 * devicePixelRatioF();
    TimerEgg->start(EggTimerInterval(screenDpi, windowDpi));
}

void TAboutBox::TimerEggTimer() {
    // The panel moves 5 pixels a tick and stops once its left edge passes the window's right edge.
    // From x 48 in a 446-wide window, that takes 80 ticks, reaching x 448.
    Panel1->move(Panel1->x() + EggStepPixels, Panel1->y());
    if (Panel1->x() > width())
        TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick() {
    // Ignored while sliding. The panel is brought back to (446 - 350) / 2 = 48, its place in
    // CreateControls.
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

// --- Buttons, menu and links

void TAboutBox::BitBtn1Click() {
    close();
}

void TAboutBox::BitBtn2Click() {
    DropDownMenu(BitBtn2, PopupMenu1);
}

void TAboutBox::DropDownMenu(QPushButton* button, QMenu* menu) {
    TDropDownMemory& memory = dropDownMemory();
    // The shared memory decides, from the button, the menu and the tick count, whether this click
    // is swallowed. exec blocks until the menu closes, so MenuClosed records the moment it closed.
    if (memory.SwallowClick(button, menu, platform::GetTickCount()))
        return;
    // The menu drops from the button's bottom-left corner.
    FMenuPopper(menu, button->mapToGlobal(QPoint(0, button->height())));
    memory.MenuClosed(button, menu, platform::GetTickCount());
}

void TAboutBox::Label5Click() {
    openPage(true, QStringLiteral("/"));
}

void TAboutBox::Credits1Click() {
    openPage(true, QStringLiteral("/blog/credits-and-acknowledgements/"));
}

void TAboutBox::Howtouninstall1Click() {
    openPage(false, QStringLiteral("/blog/how-to-uninstall-kestrane-software/"));
}

void TAboutBox::LicensePrivacyPolicy1Click() {
    const QString path = platform::programFolder() + QStringLiteral("license.txt");
    // Shows an error when license.txt is not a file in the program folder.
    if (QFileInfo(path).isFile())
        platform::shell().openInTextEditor(path);
    else
        // Translation group: Messages
        platform::dialogs().messageBox(translate(QStringLiteral("File not found!")),
                                       translate(QStringLiteral("License")),
                                       platform::MB_ICONERROR);
}
