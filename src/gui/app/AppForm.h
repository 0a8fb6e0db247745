#pragma once
// The main window. Its methods are spread over several files by concern:
//   AppForm.cpp            the controls, menus and layout
//   AppForm_Settings.cpp   start-up, restoring and saving the settings, reset, exit
//   AppForm_JobList.cpp    adding, scanning, dropping and the list's commands, output folder
//   AppForm_Conversion.cpp the Convert/STOP run, the recognizer's command line and output
//   AppForm_Models.cpp     the model list and the model chosen for a job
//   AppForm_Download.cpp   the model download
//   AppForm_Launch.cpp     the steps once the window shows: files from the command line, and
//                          the offer to download a missing base model
//   AppForm_Update.cpp     the update check's timer and switch
//   AppForm_Windows.cpp    about, feedback, online help and the language window
//   AppForm_Recognition.cpp the recognition options window
//   AppForm_Review.cpp     the ways into the review window
//
// The window's own operations keep their Turkish names:
//   WhisperIleDonustur     "convert with Whisper": runs the recognizer on one file
//   DosyayiWhisperIleIsle  "process the file with Whisper": status text and output name of a job
//   GorevTamamlandi        "task finished": the end of a run
//   AiModelFilenameBul     "find the AI model's file name"
//   KlasorYukle            "load a folder": scans it and adds its audio files
//   Ekle                   "add": adds one file to the job list
//   BosRamMiktari          "free memory amount", for the failure report
//   BosDiskMiktari         "free disk amount", for the failure report
//   (the about window's HighDPIImageYukle: "load the high-resolution image")

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class TStatusLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TConversionEngine;
namespace settings {
struct Key;
}
class TIniStore;
struct TJobSettings;
struct TOutputFormat;
struct TSwitchOption;
class TJobListModel;
class TNewVer;
class TReviewWindow;
struct TUpdateResults;

class TAppForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TAppForm(QWidget* parent = nullptr);
    ~TAppForm() override;

    // Identity and folders, set once at start.
    const QString& CompanyName() const { return FCompanyName; }
    const QString& ProductName() const { return FProductName; }
    const QString& VersionText() const { return FVersionText; }
    const QString& AppName() const { return FAppName; }
    const QString& DataFolder() const { return FDataFolder; }
    const QString& WorkFolder() const;
    TIniStore& Settings() { return *FSettings; }

    // Status bar's first panel.
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // Language window: does nothing here, the interface language is chosen again at start.
    void SetLanguageFile(const QString& fileName);

    // Writes one setting and the file back; a failed write is reported once per session.
    void WriteSetting(const QString& key, const QString& value);

    // --- Job list (AppForm_JobList.cpp)
    void Ekle(const QString& isim);
    void KlasorYukle(const QString& klasor);
    void ChangeMyFolder(const QString& foldername);
    TJobListModel& Jobs() { return *FJobs; }
    // The files and folders of a drop, after the drop itself has returned to its source; also
    // those named on the command line at start ("Open With"), by the same rules.
    void AddDroppedItems(const QStringList& paths);
    // The folder the folder dialogs start from; set by every folder load and folder choice.
    const QString& LastFolder() const { return FLastFolder; }
    // The audio files of the last folder load, in scan order.
    const QStringList& FoundFiles() const { return FFoundFiles; }

    // --- Models (AppForm_Models.cpp, AppForm_Download.cpp)
    // Fetches the model file named by its full local path in the background.
    void DownloadModelFile(const QString& modelPath);
    // --- Once the window shows (AppForm_Launch.cpp)
    // The files and folders named on the command line go into the job list as a drop's would
    // (none: nothing changes), then OfferBaseModel.
    void Launched(const QStringList& paths);
    // When the base model is missing, asks once whether to download it into the data folder,
    // saying where it goes; a "No" is remembered. Never while a run goes on. True when a
    // download was started.
    bool OfferBaseModel();
    // With speaker labels just turned on and their models missing: the download's size and the
    // question whether to fetch them now (not while a run or a download goes on). Whether a
    // download started.
    bool OfferSpeakerModels();
    // Downloads one file from url to path (its folder made), unless it is there or on its way.
    void DownloadFileTo(const QString& url, const QString& path);

    // --- Conversion (AppForm_Conversion.cpp, AppForm_Models.cpp)
    // The run is the conversion engine's (ConversionEngine.h); these are the window's names for
    // its steps. Rule for changing the job list during a run: the running job's row is tracked by
    // its identity (TJobListModel::rowId/rowOf), never by a stored position. Removing other rows
    // or adding rows is allowed at any time; removing the running row (or clearing the list) ends
    // the run cleanly: the recognizer is stopped, nothing is written into any row, the job's
    // temporary files are removed and the button returns to "Convert".
    QString AiModelFilenameBul() const;
    void DosyayiWhisperIleIsle(int index);
    void WhisperIleDonustur(const QString& Infile, const QString& Outfile);
    void DosCommand1NewLine(const QString& ANewLine);
    void DosCommand1Terminated();
    void GorevTamamlandi();
    bool IsRunning() const;
    int CurrentIndex() const;
    double AudioDuration() const;
    const QStringList& ConsoleLines() const;
    const QString& TempOutputFile() const;
    const QString& FinalOutputFile() const;
    const QString& ModelFile() const;
    TConversionEngine& Engine() { return *FEngine; }
    // The job settings as the controls show them now.
    TJobSettings CurrentJobSettings() const;
    // Adds a line to a row's note (its result's tooltip).
    void AddRowNote(int row, const QString& text);
    // What the window says of a spoken language the recognizer does not know.
    static QString UnknownLanguageText(const QString& languageName);
    QString WhisperFolder() const;
    // The failure report's machine facts.
    QString BosRamMiktari() const;
    QString BosDiskMiktari(const QString& DrivePath) const;

    // --- Model download (AppForm_Download.cpp)
    // Interface thread, when a download thread has ended (Sender: the thread).
    void DownloaderThreadTerminate(QObject* Sender);
    // Download threads that have not ended yet.
    int RunningDownloads() const;

public Q_SLOTS:
    // Settings
    // A button of the output choice (index in FOutputRadios) was clicked.
    void OutputTypeClick(int index);
    void ANSI1Click();
    void UTF81Click();
    void UTF8BOM1Click();
    void Edit1Change(const QString& text);
    void CheckBoxSourceClick();
    void SpinEdit1Change(int value);
    void CheckBoxAutoDetectClick();
    void ComboBoxLangChange(int index);
    void ShowErrorDetails1Click();
    // An item of "Settings -> Also Write" was checked or unchecked: the checked ones are saved.
    void AlsoWriteClick();
    void RecognitionOptions1Click(); // AppForm_Recognition.cpp
    void ResettoDefaults1Click();
    void Exit1Click();

    // Job list
    void AddFiles1Click();
    void AddFolders1Click();
    void Delete1Click();
    void DeleteAll1Click();
    void Clear1Click();
    void Open1Click();
    void CopyFilename1Click();
    void ShowinExplorer1Click();
    void Properties1Click();
    void AttachText1Click();
    void RemoveText1Click();
    void Button2Click();
    void ChangeDirectory1Click();
    void ShowinExplorer2Click();

    // Conversion and models
    void Button1Click();
    void ButtonPauseClick();
    void ComboBoxEx1Change(int index);
    void CancelDownload1Click();

    // Services
    void TimerCheckerTimer();
    void UpdateNotifications1Click();
    void About1Click();
    void SendFeedback1Click();
    void Help2Click();
    void Language1Click();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreatePopupMenus();
    QWidget* CreateSettingsPanel();
    void FormCreate();
    void FormDestroy();
    void RestoreSettings();
    void OpenSettingsStore();
    void ReportSettingsWriteError(const QString& reason);
    void SetEncodingSetting(int index);
    // Says in the status bar, at once, when the chosen language will be detected instead.
    void TellUnknownLanguage();
    // A checkable Settings menu item for an option, whose mark is saved under its key as ON/OFF.
    QAction* AddSwitchItem(QMenu* menu, const TSwitchOption& option);
    // The menu item of the option with that key, nullptr when it is not in the menu.
    QAction* SwitchItem(const settings::Key& key) const;
    int SelectedRow() const;

public:
    // Controls, named as the object names they carry.
    QToolBar* ToolBar1 = nullptr;
    QAction* ToolButton3 = nullptr; // Add Files
    QAction* ToolButton1 = nullptr; // Add Folders
    QAction* ToolButton7 = nullptr; // Feedback
    QAction* ToolButton2 = nullptr; // About
    QAction* ToolButton4 = nullptr; // Help
    QTreeView* ListView1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QCheckBox* CheckBoxAutoDetect = nullptr;
    QComboBox* ComboBoxLang = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QComboBox* ComboBoxEx1 = nullptr;
    QCheckBox* CheckBoxSource = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* ButtonPause = nullptr; // Pause/Resume, while a run goes on
    QLabel* TimeLeftPanel = nullptr; // the estimate of the time left, while a run goes on
    QProgressBar* ProgressBar1 = nullptr;
    QToolButton* CancelDownload1 = nullptr; // beside the bar while a model downloads
    QStatusBar* StatusBar1 = nullptr;
    TStatusLabel* StatusPanel = nullptr;
    QTimer* TimerChecker = nullptr;

    // Menus
    QAction* Clear1 = nullptr;
    QAction* AddFiles1 = nullptr;
    QAction* AddFolders1 = nullptr;
    QAction* Exit1 = nullptr;
    QActionGroup* EncodingGroup = nullptr;
    QAction* ANSI1 = nullptr;
    QAction* UTF81 = nullptr;
    QAction* UTF8BOM1 = nullptr;
    QAction* ShowErrorDetails1 = nullptr;
    QMenu* AlsoWrite1 = nullptr;
    QAction* WordTimedLyrics1 = nullptr;
    QAction* TwoLineSubtitles1 = nullptr;
    QAction* IncludeMedia1 = nullptr;
    QAction* UseGpu1 = nullptr;
    QAction* RecognitionOptions1 = nullptr;
    QAction* ResettoDefaults1 = nullptr;
    QAction* Help2 = nullptr; // Online Help, F1
    QAction* UpdateNotifications1 = nullptr;
    QAction* Language1 = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;

    // Job list context menu and the folder button's menu
    QMenu* PopupMenu1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* DeleteAll1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* CopyFilename1 = nullptr;
    QAction* ShowinExplorer1 = nullptr;
    QAction* Properties1 = nullptr;
    QAction* AttachText1 = nullptr;
    QAction* RemoveText1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* ChangeDirectory1 = nullptr;
    QAction* ShowinExplorer2 = nullptr;

private:
    QString FCompanyName;
    QString FProductName;
    QString FVersionText;
    QString FAppName;
    QString FDataFolder;
    std::unique_ptr<TIniStore> FSettings;
    bool FSettingsWriteReported = false;
    bool FSettingsClosed = false;
    bool FRestoring = false;

    TJobListModel* FJobs = nullptr;
    // The output choice's buttons and the formats they stand for, in table order.
    struct TOutputRadio {
        QRadioButton* Radio = nullptr;
        const TOutputFormat* Format = nullptr;
    };
    QList<TOutputRadio> FOutputRadios;
    // The Settings menu's items of the options table.
    struct TSwitchItem {
        QAction* Action = nullptr;
        const TSwitchOption* Option = nullptr;
    };
    QList<TSwitchItem> FSwitchItems;
    // "Settings -> Also Write": a checkable item per format, written from the same recognition
    // as the output type's, in table order.
    struct TAlsoWriteItem {
        QAction* Action = nullptr;
        const TOutputFormat* Format = nullptr;
    };
    QList<TAlsoWriteItem> FAlsoWriteItems;
    QString FLastFolder;
    QStringList FFoundFiles;

    // --- Conversion (AppForm_Conversion.cpp)
    TConversionEngine* FEngine = nullptr; // child of the window
    bool FBusyCursorShown = false;
    QString FStatusBeforePause;
    void CreateEngine();
    void ShowFailureReport(const QString& report);
    void SetMarquee(bool on);
    bool CheckOutputFolder();
    // --- Update check (AppForm_Update.cpp)
public:
    // The results of this run's check; null before the timer's first tick.
    const TUpdateResults* UpdateCheck() const { return FUpdateCheck.get(); }
    // The update notice, once the check has asked for it.
    TNewVer* NewVersionWindow() const { return FNewVer.get(); }

private:
    // Frees the notice where its class is known, so this header needs only its name.
    struct TNewVerDeleter {
        void operator()(TNewVer* window) const;
    };
    std::shared_ptr<TUpdateResults> FUpdateCheck;
    std::unique_ptr<TNewVer, TNewVerDeleter> FNewVer;

    // --- Review (AppForm_Review.cpp)
public:
    // Opens a review of the files, playing audio ("" for none); a window already open for the
    // same files comes forward instead. nullptr, after a message naming the line, when none of
    // the files can be read.
    TReviewWindow* OpenReview(const QStringList& files, const QString& audio);
    // Reviews a finished row's outputs; false when the row has none to review.
    bool ReviewRow(int row);
    QAction* Review1 = nullptr;        // the job list's context menu
    QAction* OpenForReview1 = nullptr; // File menu
public Q_SLOTS:
    void Review1Click();
    void OpenForReview1Click();

private:
    void CreateReviewItems();
    // Closes every review window, each asking about its unsaved edits; false when one stays.
    bool CloseReviewWindows();

    // --- Model download (AppForm_Download.cpp). Declared last so that it goes first when the
    // window is destroyed: running downloads are stopped while the controls still exist.
    class TDownloads;
    struct TDownloadsDeleter {
        void operator()(TDownloads* downloads) const;
    };
    std::unique_ptr<TDownloads, TDownloadsDeleter> FDownloads;
};
