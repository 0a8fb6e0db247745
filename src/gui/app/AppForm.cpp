/*
 * Builds the main window's controls, menus and popup menus and connects each one to the window's
 * slot for it; the slots themselves live in other files. The constructor runs the steps in a fixed
 * order: the interface language first, then the toolbar, job list, settings panel and status bar,
 * then the menus that refer to those controls, then the engine, the review items, and FormCreate
 * last. The output-type buttons and the "Also Write" items come from the OutputFormats table, and
 * the settings switches come from SwitchOptions. Each of these is kept paired with its table entry
 * in FOutputRadios, FAlsoWriteItems or FSwitchItems, so handlers can find the format or key behind
 * a clicked control.
 */
#include "gui/app/AppForm.h"

#include "core/app/output/OutputFormats.h"
#include "core/app/settings/JobOptions.h"

#include "core/app/engine/JobListModel.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/models/ModelCatalogue.h"
#include "gui/app/InterfaceLanguage.h"
#include "gui/app/StatusLabel.h"
#include "gui/parts/BusyFrames.h"
#include "gui/parts/Images.h"
#include "gui/parts/WindowParts.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Makes a bold caption tied to a control, so the caption's "&" mnemonic moves keyboard focus to
// that control.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Its text may come from a language file: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Minimum width in pixels of the settings column; captionsWidth can only widen it.
constexpr int SettingsPanelWidth = 250;

// The width the settings column's captions need: each label, check box and button on its own,
// the output type's buttons two to a row.
int captionsWidth(const QWidget& panel, const QGridLayout& types) {
    // Takes the widest size hint among the labels, the check boxes and the Convert button (found
    // by its object name "Button1"); combo boxes, the spin box, the line edit and the folder
    // button are not measured. findChildren searches the whole tree below the panel.
    int width = 0;
    for (const QWidget* w : panel.findChildren<QWidget*>()) {
        if (qobject_cast<const QRadioButton*>(w))
            continue;
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
            w->objectName() == QLatin1String("Button1"))
            width = std::max(width, w->sizeHint().width());
    }
    // Radio buttons are measured apart because they sit two to a row: the row needs twice the
    // widest one plus the grid's spacing.
    int radio = 0;
    for (const QRadioButton* w : panel.findChildren<QRadioButton*>())
        radio = std::max(radio, w->sizeHint().width());
    // horizontalSpacing() can be negative when neither the layout nor the style gives a spacing;
    // clamping to 0 keeps the sum from shrinking. Example: widest radio 90 and spacing 6 give 186,
    // which beats a widest label of 170.
    const int spacing = std::max(types.horizontalSpacing(), 0);
    return std::max(width, 2 * radio + spacing);
}

} // namespace

TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AppForm"));
    // Tahoma at 8 points is used only where it is installed; otherwise the platform's default font
    // stays.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowIcon(NamedImage(QStringLiteral("veltrino")));
    // First: every control below is made with its text in the interface language.
    LoadInterfaceLanguage();
    // CreatePopupMenus must follow CreateControls, because it uses ListView1 and Button2, which
    // are created here and in the settings panel.
    CreateControls();
    CreateMenus();
    CreatePopupMenus();
    CreateEngine();
    CreateReviewItems();
    // FormCreate runs only after every control, menu and the engine exist, so it can work on any
    // of them.
    FormCreate();
}

TAppForm::~TAppForm() {
    // Runs in the destructor body, before Qt deletes the child widgets, so FormDestroy still finds
    // every control in place.
    FormDestroy();
}

void TAppForm::CreateControls() {
    ToolBar1 = named(new QToolBar(this), "ToolBar1");
    ToolBar1->setIconSize(QSize(64, 64));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setMovable(false);
    // Adds one image-and-text button to the toolbar and returns its action, which also carries the
    // object name. The callers connect the action to a slot that a menu item shares.
    const auto toolButton = [this](const char* name, const QString& image, const QString& text,
                                   const QString& hint) {
        QAction* action = named(ToolBar1->addAction(NamedImage(image), text), name);
        // A tool tip only: a status tip would cover the status text while the pointer rests.
        action->setToolTip(hint);
        return action;
    };
    // Translation group: Main window
    ToolButton3 = toolButton("ToolButton3", QStringLiteral("add-files"),
                             translate(QStringLiteral("Add Files")),
                             translate(QStringLiteral("Select audio files")));
    ToolButton1 = toolButton("ToolButton1", QStringLiteral("add-folders"),
                             translate(QStringLiteral("Add Folders")),
                             translate(QStringLiteral("Select audio folders")));
    // Separates the two ways of adding files from the service buttons.
    ToolBar1->addSeparator();
    ToolButton7 =
        toolButton("ToolButton7", QStringLiteral("feedback"), translate(QStringLiteral("Feedback")),
                   translate(QStringLiteral("Send feedback")));
    ToolButton2 =
        toolButton("ToolButton2", QStringLiteral("about"), translate(QStringLiteral("About")),
                   translate(QStringLiteral("Show aboutbox")));
    ToolButton4 =
        toolButton("ToolButton4", QStringLiteral("help"), translate(QStringLiteral("Help")),
                   translate(QStringLiteral("Online help")));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(6, 6, 6, 6);

    // The model is a child of the window, so Qt deletes it along with the window; the list view
    // only shows it.
    FJobs = new TJobListModel(this);
    FJobs->setRowDecoration(NamedImage(QStringLiteral("file-sound")));
    ListView1 = named(new QTreeView(central), "ListView1");
    ListView1->setAccessibleName(translate(QStringLiteral("Job list")));
    ListView1->setModel(FJobs);
    // Rows have no children, so the branch indent is dropped.
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setIconSize(QSize(16, 16));
    // The right-click signal is connected to PopupMenu1 in CreatePopupMenus.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Draws thin grid lines between cells in the palette's midlight colour, so they follow the
    // theme.
    ListView1->setStyleSheet(
        QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(midlight); "
                       "border-right: 1px solid palette(midlight); }"));
    QHeaderView* header = ListView1->header();
    // The file column takes all spare width and the result column stays fixed at 150 px. With
    // stretchLastSection left on, the result column would take the spare width instead.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(TJobListModel::ColumnFile, QHeaderView::Stretch);
    header->setSectionResizeMode(TJobListModel::ColumnResult, QHeaderView::Fixed);
    header->resizeSection(TJobListModel::ColumnResult, 150);
    // Stretch factor 1 gives the list all the width the fixed-width settings panel does not use.
    columns->addWidget(ListView1, 1);
    columns->addWidget(CreateSettingsPanel());
    setCentralWidget(central);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusPanel = named(new TStatusLabel(StatusBar1), "StatusPanel");
    // Stretch 1 lets the status text take the bar's free width; the permanent widgets keep to the
    // right.
    StatusBar1->addWidget(StatusPanel, 1);
    TimeLeftPanel = named(new QLabel(StatusBar1), "TimeLeftPanel");
    TimeLeftPanel->setTextFormat(Qt::PlainText);
    TimeLeftPanel->setAccessibleName(translate(QStringLiteral("Time left")));
    // Hidden until a run shows its estimate.
    TimeLeftPanel->hide();
    StatusBar1->addPermanentWidget(TimeLeftPanel);
    ProgressBar1 = named(new QProgressBar(StatusBar1), "ProgressBar1");
    ProgressBar1->setAccessibleName(translate(QStringLiteral("Progress")));
    // The bar counts percent, 0 to 100.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(16);
    ProgressBar1->setMinimumWidth(260);
    ProgressBar1->hide();
    // Busy during most of every job: its animation is painted at a rate the recognizer can spare.
    ProgressBar1->installEventFilter(new TBusyFrames(ProgressBar1));
    StatusBar1->addPermanentWidget(ProgressBar1, 2);
    CancelDownload1 = named(new QToolButton(StatusBar1), "CancelDownload1");
    CancelDownload1->setText(translate(QStringLiteral("Cancel")));
    CancelDownload1->setToolTip(
        translate(QStringLiteral("Cancel the download; it can be resumed later")));
    CancelDownload1->setAccessibleName(translate(QStringLiteral("Cancel download")));
    // Shown only while a model downloads.
    CancelDownload1->hide();
    connect(CancelDownload1, &QToolButton::clicked, this, &TAppForm::CancelDownload1Click);
    StatusBar1->addPermanentWidget(CancelDownload1);
    setStatusBar(StatusBar1);

    TimerChecker = named(new QTimer(this), "TimerChecker");
    // Ticks once a second once it is started; nothing here starts it.
    TimerChecker->setInterval(1000);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);

    // Lets dragEnterEvent and dropEvent receive files dropped anywhere on the window.
    setAcceptDrops(true);
    // Each toolbar action reuses the slot of the matching menu item, so both paths behave the
    // same.
    connect(ToolButton3, &QAction::triggered, this, &TAppForm::AddFiles1Click);
    connect(ToolButton1, &QAction::triggered, this, &TAppForm::AddFolders1Click);
    connect(ToolButton7, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(ToolButton2, &QAction::triggered, this, &TAppForm::About1Click);
    connect(ToolButton4, &QAction::triggered, this, &TAppForm::Help2Click);
}

QWidget* TAppForm::CreateSettingsPanel() {
    auto* panel = named(new QWidget(this), "SettingsPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(4);

    // One button for each format of the output choice, two to a row, in table order.
    auto* types = new QGridLayout;
    // index is the number of buttons made so far, so skipped formats leave no gaps. For example,
    // the third format taken gets index 2: it goes to row 1, column 0, and is named RadioButton3.
    for (const TOutputFormat& format : OutputFormats()) {
        if (!format.InOutputChoice)
            continue;
        const int index = int(FOutputRadios.size());
        const QString name = QStringLiteral("RadioButton%1").arg(index + 1);
        auto* radio = new QRadioButton(format.Caption, panel);
        radio->setObjectName(name);
        types->addWidget(radio, index / 2, index % 2);
        // The lambda captures index, so OutputTypeClick receives the button's position in
        // FOutputRadios, not its position in the full format table.
        connect(radio, &QRadioButton::clicked, this, [this, index] { OutputTypeClick(index); });
        FOutputRadios.append({radio, &format});
    }
    // The table must put at least one format in the output choice, because first() needs a
    // non-empty list.
    FOutputRadios.first().Radio->setChecked(true);
    // value() returns an empty pair when fewer buttons exist, so RadioButton2 to RadioButton4 can
    // be nullptr.
    RadioButton1 = FOutputRadios.value(0).Radio;
    RadioButton2 = FOutputRadios.value(1).Radio;
    RadioButton3 = FOutputRadios.value(2).Radio;
    RadioButton4 = FOutputRadios.value(3).Radio;
    // The caption's mnemonic focuses the first output button.
    layout->addWidget(buddyLabel(translate(QStringLiteral("&Output Type:")), RadioButton1, panel));
    layout->addLayout(types);

    CheckBoxAutoDetect =
        named(new QCheckBox(translate(QStringLiteral("Auto Detect")), panel), "CheckBoxAutoDetect");
    CheckBoxAutoDetect->setChecked(true);
    ComboBoxLang = named(new QComboBox(panel), "ComboBoxLang");
    ComboBoxLang->setAccessibleName(translate(QStringLiteral("Spoken language")));
    ComboBoxLang->addItems(SpokenLanguageItems());
    ComboBoxLang->setMaxVisibleItems(20);
    // Styles that open the list as a menu around the current item ignore the row count; the
    // plain list popup keeps it in every style.
    ComboBoxLang->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    ComboBoxLang->setCurrentIndex(DefaultSpokenLanguageIndex);
    layout->addSpacing(6);
    layout->addWidget(buddyLabel(translate(QStringLiteral("&Language:")), ComboBoxLang, panel));
    layout->addWidget(CheckBoxAutoDetect);
    layout->addWidget(ComboBoxLang);
    // clicked and activated fire only on the user's own action, not when code sets the check mark
    // or the index, so restoring a value does not run these handlers.
    connect(CheckBoxAutoDetect, &QCheckBox::clicked, this, &TAppForm::CheckBoxAutoDetectClick);
    connect(ComboBoxLang, &QComboBox::activated, this, &TAppForm::ComboBoxLangChange);

    SpinEdit1 = named(new QSpinBox(panel), "SpinEdit1");
    // Any int is accepted; the field sets no bounds of its own beyond the int range.
    SpinEdit1->setRange(INT_MIN, INT_MAX);
    SpinEdit1->setValue(settings::DefaultLineLength);
    SpinEdit1->setAccessibleName(translate(QStringLiteral("Maximum line length")));
    layout->addSpacing(6);
    layout->addWidget(
        buddyLabel(translate(QStringLiteral("&Maximum Line Length:")), SpinEdit1, panel));
    layout->addWidget(SpinEdit1);
    // valueChanged, unlike clicked and activated, also fires when code calls setValue.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &TAppForm::SpinEdit1Change);

    ComboBoxEx1 = named(new QComboBox(panel), "ComboBoxEx1");
    ComboBoxEx1->setAccessibleName(translate(QStringLiteral("AI model")));
    ComboBoxEx1->setIconSize(QSize(16, 16));
    // One row per catalogue entry, in catalogue order. The icon shows whether the model's file
    // belongs in the Whisper folder.
    for (const TModelInfo& model : ModelCatalogue())
        ComboBoxEx1->addItem(NamedImage(model.InWhisperFolder ? QStringLiteral("database_lightning")
                                                              : QStringLiteral("diamond32")),
                             model.Caption);
    // Starts with no model shown; a model is selected only when code or the user sets one.
    ComboBoxEx1->setCurrentIndex(-1);
    layout->addSpacing(6);
    layout->addWidget(buddyLabel(translate(QStringLiteral("&AI Model:")), ComboBoxEx1, panel));
    layout->addWidget(ComboBoxEx1);
    connect(ComboBoxEx1, &QComboBox::activated, this, &TAppForm::ComboBoxEx1Change);

    CheckBoxSource = named(new QCheckBox(translate(QStringLiteral("Use Source Folder")), panel),
                           "CheckBoxSource");
    Edit1 = named(new QLineEdit(panel), "Edit1");
    Edit1->setAccessibleName(translate(QStringLiteral("Destination folder")));
    // A drop on the field adds to the job list like a drop anywhere else on the window.
    Edit1->setAcceptDrops(false);
    Button2 = named(new QToolButton(panel), "Button2");
    Button2->setIcon(NamedImage(QStringLiteral("folder32")));
    Button2->setToolTip(translate(QStringLiteral("Change Destination Folder")));
    Button2->setAccessibleName(translate(QStringLiteral("Change Destination Folder")));
    // A click on the button runs Button2Click, and its arrow opens PopupMenu2, which
    // CreatePopupMenus attaches.
    Button2->setPopupMode(QToolButton::MenuButtonPopup);
    layout->addSpacing(6);
    layout->addWidget(buddyLabel(translate(QStringLiteral("Output &Folder:")), Edit1, panel));
    layout->addWidget(CheckBoxSource);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Edit1, 1);
    folderRow->addWidget(Button2);
    layout->addLayout(folderRow);
    connect(CheckBoxSource, &QCheckBox::clicked, this, &TAppForm::CheckBoxSourceClick);
    // textChanged also fires when code fills the field, not only when the user types.
    connect(Edit1, &QLineEdit::textChanged, this, &TAppForm::Edit1Change);
    connect(Button2, &QToolButton::clicked, this, &TAppForm::Button2Click);

    // The stretch pushes the Convert row to the bottom of the column.
    layout->addStretch(1);
    Button1 = named(new QPushButton(translate(QStringLiteral("Convert")), panel), "Button1");
    Button1->setIcon(NamedImage(QStringLiteral("tick_button")));
    Button1->setIconSize(QSize(32, 32));
    Button1->setMinimumHeight(56);
    QFont big = Button1->font();
    // The button's font is one and a half times the panel's size and bold; the button's height is
    // set by its 56 px minimum.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    Button1->setFont(big);
    // Pause/Resume: shown beside the button while a run goes on; reached with Tab and Alt+P/R.
    ButtonPause = named(new QPushButton(translate(QStringLiteral("&Pause")), panel), "ButtonPause");
    ButtonPause->setAccessibleName(translate(QStringLiteral("Pause conversion")));
    ButtonPause->setToolTip(
        translate(QStringLiteral("Hold the conversion without losing its work")));
    ButtonPause->setMinimumHeight(56);
    ButtonPause->hide();
    auto* runRow = new QHBoxLayout;
    // Convert takes the row's width, and Pause, while shown, sits beside it at its natural width.
    runRow->addWidget(Button1, 1);
    runRow->addWidget(ButtonPause);
    layout->addLayout(runRow);
    connect(Button1, &QPushButton::clicked, this, &TAppForm::Button1Click);
    connect(ButtonPause, &QPushButton::clicked, this, &TAppForm::ButtonPauseClick);
    // 250 pixels wide, wider only where a language's captions need the room.
    panel->setFixedWidth(std::max(SettingsPanelWidth, captionsWidth(*panel, *types) +
                                                          layout->contentsMargins().left()));
    return panel;
}

void TAppForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    // slot is generic, so any parameterless member slot of the window can be passed; the action
    // gets its object name and its connection here.
    const auto item = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* action = named(menu->addAction(text), name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    // Translation group: Main window: menu bar
    QMenu* file = named(bar->addMenu(translate(QStringLiteral("&File"))), "File1");
    // Translation group: Main window: File menu
    Clear1 = item(file, "Clear1", translate(QStringLiteral("Clear")), &TAppForm::Clear1Click);
    file->addSeparator();
    AddFiles1 = item(file, "AddFiles1", translate(QStringLiteral("Add Files...")),
                     &TAppForm::AddFiles1Click);
    AddFolders1 = item(file, "AddFolders1", translate(QStringLiteral("Add Folders...")),
                       &TAppForm::AddFolders1Click);
    file->addSeparator();
    Exit1 = item(file, "Exit1", translate(QStringLiteral("Exit")), &TAppForm::Exit1Click);

    // Translation group: Main window: menu bar
    QMenu* settingsMenu = named(bar->addMenu(translate(QStringLiteral("&Settings"))), "Settings1");
    // Translation group: Main window: Settings menu
    QMenu* encoding =
        named(settingsMenu->addMenu(translate(QStringLiteral("Encoding"))), "Encoding1");
    // Encoding names are shown as written, not translated.
    ANSI1 = item(encoding, "ANSI1", QStringLiteral("ANSI"), &TAppForm::ANSI1Click);
    UTF81 = item(encoding, "UTF81", QStringLiteral("UTF-8"), &TAppForm::UTF81Click);
    UTF8BOM1 = item(encoding, "UTF8BOM1", QStringLiteral("UTF-8-BOM"), &TAppForm::UTF8BOM1Click);
    // A QActionGroup is exclusive by default, so checking one encoding unchecks the others.
    EncodingGroup = new QActionGroup(this);
    for (QAction* a : {ANSI1, UTF81, UTF8BOM1}) {
        a->setCheckable(true);
        EncodingGroup->addAction(a);
    }
    // UTF-8 with BOM is the encoding checked at start.
    UTF8BOM1->setChecked(true);
    // Formats beside the output type's, from the same recognition; reached from the keyboard
    // through the menu's mnemonics.
    AlsoWrite1 =
        named(settingsMenu->addMenu(translate(QStringLiteral("Also &Write"))), "AlsoWrite1");
    AlsoWrite1->setAccessibleName(translate(QStringLiteral("Also write these formats")));
    // Every format in the table gets an item here, including those left out of the output choice.
    // The object name joins "AlsoWrite" with the format's setting value.
    for (const TOutputFormat& format : OutputFormats()) {
        // The leading "&" makes the caption's first letter the item's mnemonic.
        QAction* action = AlsoWrite1->addAction(QLatin1Char('&') + format.Caption);
        action->setObjectName(QStringLiteral("AlsoWrite") + format.SettingValue);
        action->setCheckable(true);
        action->setToolTip(
            translate(QStringLiteral("Also write %1 (%2)")).arg(format.Caption, format.Extension));
        connect(action, &QAction::triggered, this, &TAppForm::AlsoWriteClick);
        // Keeps the address of the table entry, so the entries must stay in place for as long as
        // the window lives.
        FAlsoWriteItems.append({action, &format});
    }
    ShowErrorDetails1 =
        named(settingsMenu->addAction(translate(QStringLiteral("Show Error Details"))),
              "ShowErrorDetails1");
    // Qt flips the mark before the handler runs; the handler saves the new state.
    ShowErrorDetails1->setCheckable(true);
    ShowErrorDetails1->setChecked(true);
    connect(ShowErrorDetails1, &QAction::triggered, this, &TAppForm::ShowErrorDetails1Click);
    settingsMenu->addSeparator();
    // Only options placed in the Settings menu get an item; the others have no entry in
    // FSwitchItems.
    for (const TSwitchOption& option : SwitchOptions())
        if (option.Place == TOptionPlace::SettingsMenu)
            FSwitchItems.append({AddSwitchItem(settingsMenu, option), &option});
    // SwitchItem returns nullptr for a key whose option is not in the menu, so any of these four
    // can be null.
    WordTimedLyrics1 = SwitchItem(settings::WordTimedLyrics);
    TwoLineSubtitles1 = SwitchItem(settings::TwoLineSubtitles);
    IncludeMedia1 = SwitchItem(settings::IncludeMedia);
    UseGpu1 = SwitchItem(settings::UseGpu);
    RecognitionOptions1 = item(settingsMenu, "RecognitionOptions1",
                               translate(QStringLiteral("Recognition Options...")),
                               &TAppForm::RecognitionOptions1Click);
    settingsMenu->addSeparator();
    ResettoDefaults1 =
        item(settingsMenu, "ResettoDefaults1", translate(QStringLiteral("Reset to Defaults...")),
             &TAppForm::ResettoDefaults1Click);

    // Translation group: Main window: menu bar
    QMenu* help = named(bar->addMenu(translate(QStringLiteral("&Help"))), "Help1");
    // Translation group: Main window: Help menu
    Help2 = item(help, "Help2", translate(QStringLiteral("Online Help")), &TAppForm::Help2Click);
    // F1 reaches online help even while the menus are closed.
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    help->addSeparator();
    UpdateNotifications1 =
        item(help, "UpdateNotifications1", translate(QStringLiteral("Update Notifications")),
             &TAppForm::UpdateNotifications1Click);
    // Starts checked and disabled.
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    help->addSeparator();
    Language1 = item(help, "Language1", translate(QStringLiteral("Language...")),
                     &TAppForm::Language1Click);
    // The language item is kept but hidden.
    Language1->setVisible(false);
    SendFeedback1 = item(help, "SendFeedback1", translate(QStringLiteral("Send &Feedback...")),
                         &TAppForm::SendFeedback1Click);
    About1 = item(help, "About1", translate(QStringLiteral("&About...")), &TAppForm::About1Click);
}

QAction* TAppForm::AddSwitchItem(QMenu* menu, const TSwitchOption& option) {
    QAction* action = menu->addAction(translate(option.Caption));
    action->setObjectName(option.ObjectName);
    action->setCheckable(true);
    // The first mark reflects the key's default; a default other than ON leaves it unchecked.
    action->setChecked(option.Key->defaultValue == settings::On);
    // Qt flips the mark before the handler runs; the handler saves the new state.
    connect(action, &QAction::triggered, this, [this, action, name = option.Key->name] {
        WriteSetting(name, action->isChecked() ? settings::On : settings::Off);
    });
    return action;
}

// Matches by the key object's address, not by its name, so only the key object the option points
// to is found.
QAction* TAppForm::SwitchItem(const settings::Key& key) const {
    for (const TSwitchItem& item : FSwitchItems)
        if (item.Option->Key == &key)
            return item.Action;
    return nullptr;
}

void TAppForm::CreatePopupMenus() {
    const auto item = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* action = named(menu->addAction(text), name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    // Translation group: Main window: job list menu
    Delete1 =
        item(PopupMenu1, "Delete1", translate(QStringLiteral("Delete")), &TAppForm::Delete1Click);
    DeleteAll1 = item(PopupMenu1, "DeleteAll1", translate(QStringLiteral("Delete All")),
                      &TAppForm::DeleteAll1Click);
    PopupMenu1->addSeparator();
    Open1 = item(PopupMenu1, "Open1", translate(QStringLiteral("Open")), &TAppForm::Open1Click);
    CopyFilename1 = item(PopupMenu1, "CopyFilename1", translate(QStringLiteral("Copy Filename")),
                         &TAppForm::CopyFilename1Click);
    ShowinExplorer1 =
        item(PopupMenu1, "ShowinExplorer1", translate(QStringLiteral("Show in Explorer")),
             &TAppForm::ShowinExplorer1Click);
    Properties1 = item(PopupMenu1, "Properties1", translate(QStringLiteral("Properties")),
                       &TAppForm::Properties1Click);
    PopupMenu1->addSeparator();
    AttachText1 = item(PopupMenu1, "AttachText1", translate(QStringLiteral("Attach Text...")),
                       &TAppForm::AttachText1Click);
    RemoveText1 = item(PopupMenu1, "RemoveText1", translate(QStringLiteral("Remove Text")),
                       &TAppForm::RemoveText1Click);
    // Only a row that has a text offers to remove it.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        // With several rows selected, the lowest one decides.
        const int row = SelectedRow();
        RemoveText1->setEnabled(row >= 0 && !FJobs->textFile(row).isEmpty());
        AttachText1->setEnabled(row >= 0);
    });
    // pos arrives in viewport coordinates and is mapped to the screen for popup().
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    });

    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
    // Translation group: Main window: output folder menu
    ChangeDirectory1 = item(PopupMenu2, "ChangeDirectory1",
                            translate(QStringLiteral("Change Destination Folder...")),
                            &TAppForm::ChangeDirectory1Click);
    ShowinExplorer2 =
        item(PopupMenu2, "ShowinExplorer2", translate(QStringLiteral("Show in Explorer")),
             &TAppForm::ShowinExplorer2Click);
    // Attaching the menu here gives Button2 its drop-down arrow's contents.
    Button2->setMenu(PopupMenu2);
}

void TAppForm::SetStatusText(const QString& text) {
    // The label keeps the full text, and StatusText reads it back from there, not from what is
    // shown.
    StatusPanel->setFullText(text);
}
QString TAppForm::StatusText() const {
    return StatusPanel->fullText();
}

int TAppForm::SelectedRow() const {
    // selectedRows() comes in no guaranteed order, so the loop takes the smallest row. Example:
    // rows 5, 2 and 7 give 2, and no selection gives -1.
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}
