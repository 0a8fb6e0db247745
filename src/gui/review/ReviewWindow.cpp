// The review window's controls, menus, keys and layout.

#include "gui/review/ReviewWindow.h"

#include "core/app/output/OutputFormats.h"
#include "core/app/review/ReviewChecks.h"
#include "core/app/review/WaveformPeaks.h"
#include "core/platform/AudioPlayer.h"
#include "gui/parts/Images.h"
#include "gui/parts/WindowParts.h"
#include "gui/review/LineTextDelegate.h"
#include "gui/review/WaveformView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// How long a passing message stays in the status bar.
constexpr int kStatusMs = 6000;

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // File names and reasons from outside: never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The members are built in the order the header declares them, and each helper is a child of this
// window, so Qt frees them with it. The session is built from the source and the journal folder,
// which is empty when no journal is kept.
TReviewWindow::TReviewWindow(TReviewSource source, const TReviewPlaces& places, QWidget* parent)
    : QMainWindow(parent), FPlaces(places),
      FSession(new TReviewSession(std::move(source), places.JournalFolder, this)),
      FUndo(new QUndoStack(this)), FPlayer(platform::createAudioPlayer(this)),
      FPeaks(new TPeaksLoader(this)), FChecks(new TCheckListModel(this)),
      FDelegate(new TLineTextDelegate(this)) {
    setObjectName(QStringLiteral("ReviewWindow"));
    // Qt::Window makes this a top-level window even when it is given a parent.
    setWindowFlag(Qt::Window);
    // Closing frees the window, and with it the session, the player and the undo stack, which are
    // all its children.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(NamedImage(QStringLiteral("veltrino")));
    // The controls must exist before the menus, because CreateMenus attaches PlayPause1 to
    // LinesView and Waveform and passes the menu keys to the delegate.
    CreateControls();
    CreateMenus();
    UpdateTitle();
    resize(900, 640);

    // Every edit the lines model accepts, whether typed into a line or proposed through Propose,
    // comes back here and becomes a command on the undo stack.
    FSession->Lines().Submit = [this](const TSegmentEdit& edit) { Push(edit); };
    // A refusal carries its reason, which lands in the status bar; ShowStatus ignores an empty
    // reason.
    connect(&FSession->Lines(), &TReviewLinesModel::refused, this, &TReviewWindow::ShowStatus);
    // After any change the checks are rescheduled and the selection is put back on the first
    // changed row (see AfterEdit).
    connect(&FSession->Lines(), &TReviewLinesModel::linesChanged, this, &TReviewWindow::AfterEdit);
    connect(FSession, &TReviewSession::journalFailed, this, [this](const QString& reason) {
        // Translation group: Review window
        ShowStatus(translate(QStringLiteral("Edits cannot be kept for a crash: %1")).arg(reason));
    });
    // Saving, or undoing back to the saved state, makes the stack clean; UpdateTitle then clears
    // the modified marker.
    connect(FUndo, &QUndoStack::cleanChanged, this, &TReviewWindow::UpdateTitle);
    // The checks run once here so the panel has findings before the first edit; later runs go
    // through FChecksDue.
    RunChecks();
    // Selecting the first line gives the row commands a current row from the start. An empty
    // transcript leaves it at -1.
    if (!FSession->Lines().lines().isEmpty())
        SelectRow(0);
    // Playback and the waveform's peaks start last, once the controls and connections are in
    // place.
    StartPlayback();
    StartPeaks();
}

// takeCentralWidget detaches the central widget, so the views inside it are deleted here, before
// the session and its lines model.
TReviewWindow::~TReviewWindow() {
    // The views go before the lines they show (the session is an older child of the window).
    delete takeCentralWidget();
    // Children that signal as they go (the undo stack says it is clean) must not reach this
    // window's slots once only its QWidget part is left.
    FUndo->disconnect(this);
    FPlayer->disconnect(this);
    FPeaks->disconnect(this);
    FSession->disconnect(this);
    // The lines model is a separate object from the session, and its refused and linesChanged
    // signals are wired to this window directly, so it needs its own disconnect.
    FSession->Lines().disconnect(this);
}

// Absolute paths let the same file, named by different relative paths, compare equal when looking
// for a window that already has it open.
QStringList TReviewWindow::Files() const {
    QStringList files;
    for (const TReviewFile& file : FSession->Source().Files)
        files.append(QFileInfo(file.Path).absoluteFilePath());
    return files;
}

// Modified means the undo stack is away from its clean index. Undoing back to the saved point
// counts as unmodified again.
bool TReviewWindow::IsModified() const {
    return !FUndo->isClean();
}

// Files a.srt and b.vtt give "a.srt, b.vtt[*] - Review". Qt shows its modified marker in place of
// "[*]" only while windowModified is true.
void TReviewWindow::UpdateTitle() {
    QStringList names;
    for (const TReviewFile& file : FSession->Source().Files)
        names.append(QFileInfo(file.Path).fileName());
    setWindowTitle(names.join(QStringLiteral(", ")) + QStringLiteral("[*] - Review"));
    setWindowModified(IsModified());
}

// A signal with no text leaves the current message alone. Each message clears itself after
// kStatusMs.
void TReviewWindow::ShowStatus(const QString& text) {
    if (!text.isEmpty())
        statusBar()->showMessage(text, kStatusMs);
}

// Layout from top to bottom: an optional problems note, then a horizontal splitter. Its left side
// is a vertical splitter holding the waveform above the player bar, the find bar and the lines.
// Its right side is the checks panel.
void TReviewWindow::CreateControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 6, 6, 6);

    // The note is made only when some files could not be read; otherwise ProblemsNote stays null.
    if (!FSession->Source().Problems.isEmpty()) {
        ProblemsNote = named(
            plainLabel(FSession->Source().Problems.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                           translate(QStringLiteral("That file is left as it is.")),
                       central),
            "ProblemsNote");
        ProblemsNote->setWordWrap(true);
        ProblemsNote->setAccessibleName(translate(QStringLiteral("Files that could not be read")));
        column->addWidget(ProblemsNote);
    }

    auto* workArea = new QSplitter(Qt::Vertical, central);
    // The waveform and the tree share one lines model, so both always show the same lines.
    Waveform = named(new TWaveformView(FSession->Lines(), workArea), "Waveform");
    Waveform->setAccessibleName(translate(QStringLiteral("Waveform")));
    Waveform->setAccessibleDescription(
        translate(QStringLiteral("The sound with the lines on it; drag a line's edge to move it")));
    workArea->addWidget(Waveform);

    auto* middle = new QWidget(workArea);
    auto* middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->addWidget(CreatePlayerBar());
    middleColumn->addWidget(CreateFindBar());

    LinesView = named(new QTreeView(middle), "LinesView");
    LinesView->setAccessibleName(translate(QStringLiteral("Lines")));
    LinesView->setModel(&FSession->Lines());
    LinesView->setItemDelegate(FDelegate);
    LinesView->setRootIsDecorated(false);
    LinesView->setUniformRowHeights(true);
    LinesView->setAllColumnsShowFocus(true);
    LinesView->setSelectionMode(QAbstractItemView::SingleSelection);
    LinesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing opens on a double click, on the platform's edit key, or on a click on the row that
    // is already selected.
    LinesView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    QHeaderView* header = LinesView->header();
    // The last column, the text, takes all the width left after the fixed number and time columns.
    header->setStretchLastSection(true);
    header->resizeSection(TReviewLinesModel::ColumnNumber, 56);
    header->resizeSection(TReviewLinesModel::ColumnStart, 110);
    header->resizeSection(TReviewLinesModel::ColumnEnd, 110);
    middleColumn->addWidget(LinesView, 1);
    workArea->addWidget(middle);
    // Extra height is shared 1:3 between the waveform and the player, find and lines area. Extra
    // width is shared 4:1 between that area and the checks.
    workArea->setStretchFactor(0, 1);
    workArea->setStretchFactor(1, 3);

    auto* sideways = new QSplitter(Qt::Horizontal, central);
    sideways->addWidget(workArea);
    sideways->addWidget(CreateChecksPanel());
    sideways->setStretchFactor(0, 4);
    sideways->setStretchFactor(1, 1);
    column->addWidget(sideways, 1);
    setCentralWidget(central);

    // Enter on a line opens its text for editing.
    connect(LinesView, &QTreeView::activated, this, [this](const QModelIndex& index) {
        // Whatever column was activated, the editor opens on the text column.
        LinesView->edit(index.siblingAtColumn(TReviewLinesModel::ColumnText));
    });
    // A new current row goes to the playback side, where FFollowing tells a move made by the user
    // from one made by the playhead.
    connect(LinesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { CurrentRowChanged(current.row()); });
    connect(Waveform, &TWaveformView::seekRequested, this, &TReviewWindow::Seek);
    connect(Waveform, &TWaveformView::lineStepRequested, this, [this](int step) {
        // The step is clamped to the rows. With 10 rows and row 9 current, a step of +1 stays on
        // row 9; with no current row (-1), +1 goes to row 0.
        SelectRow(std::clamp(CurrentRow() + step, 0, FSession->Lines().rowCount() - 1));
    });
    connect(Waveform, &TWaveformView::boundaryMoved, this, [this](int row, bool start, qint64 ms) {
        const TTranscriptSegment& line = FSession->Lines().lines().at(row);
        // Only the dragged edge takes the new time; the other edge keeps the line's value.
        // TimesEdit and the model decide whether the result is accepted.
        Propose(TimesEdit(FSession->Lines().lines(), row, start ? ms : line.StartMs,
                          start ? line.EndMs : ms,
                          start ? translate(QStringLiteral("Move start of"))
                                : translate(QStringLiteral("Move end of"))));
    });
}

QWidget* TReviewWindow::CreatePlayerBar() {
    auto* bar = named(new QWidget(this), "PlayerBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 2);
    PlayButton = named(new QToolButton(bar), "PlayButton");
    PlayButton->setText(translate(QStringLiteral("Play")));
    PlayButton->setAccessibleName(translate(QStringLiteral("Play")));
    PlayButton->setToolTip(translate(QStringLiteral("Play or pause (Space)")));
    PlayButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PlayLineButton = named(new QToolButton(bar), "PlayLineButton");
    PlayLineButton->setText(translate(QStringLiteral("Play Line")));
    PlayLineButton->setAccessibleName(translate(QStringLiteral("Play the current line")));
    PlayLineButton->setToolTip(translate(QStringLiteral("Play the current line (Ctrl+P)")));
    PositionSlider = named(new QSlider(Qt::Horizontal, bar), "PositionSlider");
    PositionSlider->setAccessibleName(translate(QStringLiteral("Position")));
    // The range is empty (0 to 0) until a length is set, so the slider cannot be dragged before
    // then.
    PositionSlider->setRange(0, 0);
    PositionLabel = named(plainLabel(QString(), bar), "PositionLabel");
    PositionLabel->setAccessibleName(translate(QStringLiteral("Position and length")));
    // The minimum width fits the widest time text, so the bar does not shift as the position text
    // changes.
    PositionLabel->setMinimumWidth(PositionLabel->fontMetrics().horizontalAdvance(
        QStringLiteral("00:00:00.0 / 00:00:00.0 ")));
    SpeedBox = named(new QComboBox(bar), "SpeedBox");
    SpeedBox->setAccessibleName(translate(QStringLiteral("Playback speed")));
    // Each entry keeps its rate as item data (1.25 shows as "1.25×"). SetSpeed reads that data,
    // not the text.
    for (const double rate : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0})
        SpeedBox->addItem(QString::number(rate) + QStringLiteral("\u00D7"), rate);
    // Index 2 is 1.0 in the list above.
    SpeedBox->setCurrentIndex(2);
    auto* speedLabel = plainLabel(translate(QStringLiteral("&Speed:")), bar);
    // Through the buddy, the label's Alt+S mnemonic moves focus to SpeedBox.
    speedLabel->setBuddy(SpeedBox);
    PlaybackNote = named(plainLabel(QString(), bar), "PlaybackNote");
    PlaybackNote->setAccessibleName(translate(QStringLiteral("Playback")));
    PlaybackNote->setWordWrap(true);
    PlaybackNote->hide();
    row->addWidget(PlayButton);
    row->addWidget(PlayLineButton);
    row->addWidget(PositionSlider, 1);
    row->addWidget(PositionLabel);
    row->addWidget(speedLabel);
    row->addWidget(SpeedBox);
    row->addWidget(PlaybackNote, 2);

    connect(PlayButton, &QToolButton::clicked, this, &TReviewWindow::PlayPause);
    connect(PlayLineButton, &QToolButton::clicked, this, &TReviewWindow::PlayCurrentLine);
    // sliderMoved fires only while the user drags. Moving the slider from the playhead therefore
    // never seeks.
    connect(PositionSlider, &QSlider::sliderMoved, this, [this](int ms) { Seek(ms); });
    // activated fires only on the user's choice, not on setCurrentIndex.
    connect(SpeedBox, &QComboBox::activated, this,
            [this](int index) { SetSpeed(SpeedBox->itemData(index).toDouble()); });
    return bar;
}

QWidget* TReviewWindow::CreateFindBar() {
    FindBar = named(new QWidget(this), "FindBar");
    auto* row = new QHBoxLayout(FindBar);
    row->setContentsMargins(0, 2, 0, 2);
    FindEdit = named(new QLineEdit(FindBar), "FindEdit");
    FindEdit->setAccessibleName(translate(QStringLiteral("Find")));
    FindEdit->setPlaceholderText(translate(QStringLiteral("Find")));
    ReplaceEdit = named(new QLineEdit(FindBar), "ReplaceEdit");
    ReplaceEdit->setAccessibleName(translate(QStringLiteral("Replace with")));
    ReplaceEdit->setPlaceholderText(translate(QStringLiteral("Replace with")));
    MatchCase =
        named(new QCheckBox(translate(QStringLiteral("Match &case")), FindBar), "MatchCase");
    FindNextButton =
        named(new QPushButton(translate(QStringLiteral("Find &Next")), FindBar), "FindNextButton");
    ReplaceButton =
        named(new QPushButton(translate(QStringLiteral("&Replace")), FindBar), "ReplaceButton");
    ReplaceAllButton = named(new QPushButton(translate(QStringLiteral("Replace &All")), FindBar),
                             "ReplaceAllButton");
    auto* close = named(new QToolButton(FindBar), "CloseFindButton");
    close->setText(QStringLiteral("\u00D7"));
    close->setAccessibleName(translate(QStringLiteral("Close find and replace")));
    // The two text fields share the spare width; the boxes and buttons keep their natural size.
    for (QWidget* w : std::initializer_list<QWidget*>{FindEdit, ReplaceEdit})
        row->addWidget(w, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{MatchCase, FindNextButton, ReplaceButton,
                                                      ReplaceAllButton, close})
        row->addWidget(w);
    // The bar stays hidden until ShowFind.
    FindBar->hide();

    connect(FindEdit, &QLineEdit::returnPressed, this, &TReviewWindow::FindNext);
    // Enter in the Replace field replaces in the current line, then moves on (see ReplaceCurrent).
    connect(ReplaceEdit, &QLineEdit::returnPressed, this, &TReviewWindow::ReplaceCurrent);
    connect(FindNextButton, &QPushButton::clicked, this, &TReviewWindow::FindNext);
    connect(ReplaceButton, &QPushButton::clicked, this, &TReviewWindow::ReplaceCurrent);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &TReviewWindow::ReplaceAllLines);
    // Closing hands focus back to the lines, where Space and the line keys act again.
    connect(close, &QToolButton::clicked, this, [this] {
        FindBar->hide();
        LinesView->setFocus();
    });
    auto* escape = new QAction(FindBar);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Escape closes the bar only while focus is inside it. It goes through the close button, so
    // both paths hide the bar and move focus the same way.
    connect(escape, &QAction::triggered, close, &QToolButton::click);
    FindBar->addAction(escape);
    return FindBar;
}

QWidget* TReviewWindow::CreateChecksPanel() {
    auto* panel = named(new QWidget(this), "ChecksPanel");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    ChecksView = named(new QListView(panel), "ChecksView");
    ChecksView->setAccessibleName(translate(QStringLiteral("Checks")));
    ChecksView->setModel(FChecks);
    ChecksView->setUniformItemSizes(true);
    ChecksView->setWordWrap(false);
    ChecksView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Wide enough for a finding ("Line 120: 48 characters on one line (at most 42)").
    panel->setMinimumWidth(panel->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
    ChecksTitle = named(plainLabel(translate(QStringLiteral("C&hecks")), panel), "ChecksTitle");
    ChecksTitle->setBuddy(ChecksView);
    // A language's longer title takes a second line rather than widening the panel.
    ChecksTitle->setWordWrap(true);
    column->addWidget(ChecksTitle);
    column->addWidget(ChecksView, 1);
    // Both signals are connected, so a mouse click and Enter on a finding both select its line.
    connect(ChecksView, &QListView::clicked, this, &TReviewWindow::ShowFinding);
    connect(ChecksView, &QListView::activated, this, &TReviewWindow::ShowFinding);

    // A single-shot timer with zero delay: edits made in one pass of the event loop restart it,
    // and RunChecks runs once when control returns to the loop.
    FChecksDue = new QTimer(this);
    FChecksDue->setSingleShot(true);
    FChecksDue->setInterval(0);
    connect(FChecksDue, &QTimer::timeout, this, &TReviewWindow::RunChecks);
    return panel;
}

// Translation group: Review window
void TReviewWindow::CreateMenus() {
    QMenuBar* bar = menuBar();
    // Adds an action to the menu, names it, sets its keys and connects triggered to slot, which
    // may be a member pointer or a lambda. This window is the receiver.
    const auto item = [this](QMenu* menu, const char* name, const QString& text,
                             const QKeySequence& keys, auto slot) {
        QAction* action = named(menu->addAction(text), name);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    QMenu* file = named(bar->addMenu(translate(QStringLiteral("&File"))), "ReviewFile1");
    // Translation group: Review window: File menu
    Save1 = item(file, "Save1", translate(QStringLiteral("&Save")), QKeySequence::Save,
                 [this] { Save(); });
    Export1 = named(file->addMenu(translate(QStringLiteral("&Export"))), "Export1");
    // Formats without a writer are skipped. Each remaining format gets an "Export_" plus key
    // action that calls ExportAs with it.
    for (const TOutputFormat& format : OutputFormats()) {
        if (!format.Write)
            continue;
        QAction* action = Export1->addAction(format.Caption + QStringLiteral("..."));
        action->setObjectName(QStringLiteral("Export_") + format.Key);
        connect(action, &QAction::triggered, this, [this, &format] { ExportAs(format); });
    }
    file->addSeparator();
    Close1 = item(file, "Close1", translate(QStringLiteral("&Close")), QKeySequence::Close,
                  [this] { close(); });

    // Translation group: Review window
    QMenu* edit = named(bar->addMenu(translate(QStringLiteral("&Edit"))), "ReviewEdit1");
    // Translation group: Review window: Edit menu
    Undo1 = named(FUndo->createUndoAction(this, translate(QStringLiteral("&Undo"))), "Undo1");
    Undo1->setShortcut(QKeySequence::Undo);
    Redo1 = named(FUndo->createRedoAction(this, translate(QStringLiteral("&Redo"))), "Redo1");
    Redo1->setShortcut(QKeySequence::Redo);
    edit->addAction(Undo1);
    edit->addAction(Redo1);
    edit->addSeparator();
    JoinLines1 = item(edit, "JoinLines1", translate(QStringLiteral("&Join with Next Line")),
                      QKeySequence(Qt::CTRL | Qt::Key_J), &TReviewWindow::JoinWithNextLine);
    SplitLine1 = item(edit, "SplitLine1", translate(QStringLiteral("S&plit Line at Cursor")),
                      QKeySequence(Qt::CTRL | Qt::Key_Return), &TReviewWindow::SplitCurrentLine);
    edit->addSeparator();
    // The four nudges move one edge of the current line by 100 ms each way; TimesEdit judges the
    // new time.
    StartEarlier1 = item(edit, "StartEarlier1", translate(QStringLiteral("Start 0.1 s Earlier")),
                         QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { MoveStart(-100); });
    StartLater1 = item(edit, "StartLater1", translate(QStringLiteral("Start 0.1 s Later")),
                       QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { MoveStart(100); });
    EndEarlier1 =
        item(edit, "EndEarlier1", translate(QStringLiteral("End 0.1 s Earlier")),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left), [this] { MoveEnd(-100); });
    EndLater1 = item(edit, "EndLater1", translate(QStringLiteral("End 0.1 s Later")),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), [this] { MoveEnd(100); });
    edit->addSeparator();
    Find1 = item(edit, "Find1", translate(QStringLiteral("&Find...")), QKeySequence::Find,
                 [this] { ShowFind(false); });
    Replace1 = item(edit, "Replace1", translate(QStringLiteral("R&eplace...")),
                    QKeySequence(Qt::CTRL | Qt::Key_H), [this] { ShowFind(true); });
    FindNext1 = item(edit, "FindNext1", translate(QStringLiteral("Find &Next")),
                     QKeySequence::FindNext, &TReviewWindow::FindNext);

    // Translation group: Review window
    QMenu* play = named(bar->addMenu(translate(QStringLiteral("&Play"))), "ReviewPlay1");
    // Translation group: Review window: Play menu
    PlayPause1 = item(play, "PlayPause1", translate(QStringLiteral("&Play or Pause")),
                      QKeySequence(Qt::Key_Space), &TReviewWindow::PlayPause);
    // Space plays and pauses on the lines and the waveform; on a button it presses the button,
    // in a text it is a blank.
    PlayPause1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With WidgetWithChildrenShortcut the action fires only when it sits on the focused widget or
    // one of its parents, so it is also added to the lines and the waveform.
    LinesView->addAction(PlayPause1);
    Waveform->addAction(PlayPause1);
    PlayLine1 = item(play, "PlayLine1", translate(QStringLiteral("Play &Current Line")),
                     QKeySequence(Qt::CTRL | Qt::Key_P), &TReviewWindow::PlayCurrentLine);
    play->addSeparator();
    ZoomIn1 = item(play, "ZoomIn1", translate(QStringLiteral("Zoom &In")), QKeySequence::ZoomIn,
                   [this] { Waveform->zoomIn(); });
    ZoomOut1 = item(play, "ZoomOut1", translate(QStringLiteral("Zoom &Out")), QKeySequence::ZoomOut,
                    [this] { Waveform->zoomOut(); });
    WholeFile1 = item(play, "WholeFile1", translate(QStringLiteral("&Whole File")),
                      QKeySequence(Qt::CTRL | Qt::Key_0), [this] { Waveform->showWholeFile(); });

    // The keys of these commands reach the window while a line's text is being typed.
    FDelegate->setPassedKeys({Save1->shortcut(), Close1->shortcut(), JoinLines1->shortcut(),
                              SplitLine1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                              PlayLine1->shortcut(), Find1->shortcut(), Replace1->shortcut(),
                              FindNext1->shortcut()});
    // The keypad Enter is a second key for splitting. It is carried by a menu-less action on the
    // window and is also among the delegate's passed keys.
    auto* splitOnKeypad = new QAction(this);
    splitOnKeypad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter));
    connect(splitOnKeypad, &QAction::triggered, this, &TReviewWindow::SplitCurrentLine);
    addAction(splitOnKeypad);
}
