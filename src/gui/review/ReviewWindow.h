#pragma once
// The review window: a transcript's lines beside its sound. It plays the file, shows the lines on
// its waveform, follows the playhead line by line and word by word, and lets the user correct
// words and times, join and split lines, find and replace, and check the lines against the
// subtitle rules. Every edit can be undone, is kept in the journal as it is made, and is written
// back to the files on Save. The rules live in the core (core/app/review); this is their face.
//
// Its methods are spread over files by concern:
//   ReviewWindow.cpp        the controls, menus, keys and layout
//   ReviewWindow_Edit.cpp   edits, undo, the checks, find and replace
//   ReviewWindow_Play.cpp   the player, the playhead, the waveform's peaks
//   ReviewWindow_Files.cpp  saving, exporting, closing, restoring a journal

#include "core/app/review/ReviewSession.h"

#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class QTreeView;
class QUndoStack;
class TCheckListModel;
class TLineTextDelegate;
class TPeaksLoader;
class TWaveformView;
namespace platform {
class IAudioPlayer;
}

// Where a review keeps its journal and its waveform cache, and what it checks against.
struct TReviewPlaces {
    QString JournalFolder; // "" keeps no journal
    QString PeaksFolder;   // "" keeps no waveform cache
    QString Ffmpeg;        // "" when there is none
    int LineLength = 0;    // <= 0: the cue layout's default
};

class TReviewWindow : public QMainWindow {
    Q_OBJECT
public:
    TReviewWindow(TReviewSource source, const TReviewPlaces& places, QWidget* parent = nullptr);
    ~TReviewWindow() override;

    // Asks whether to restore the edits an earlier review of the same files left unsaved; call
    // once the window is shown.
    void OfferRestore();

    TReviewSession& Session() { return *FSession; }
    QUndoStack& UndoStack() { return *FUndo; }
    platform::IAudioPlayer& Player() { return *FPlayer; }
    // The files this window writes, to find it again for the same files.
    QStringList Files() const;
    bool IsModified() const;

    // The line with the keyboard focus; -1 when none.
    int CurrentRow() const;
    void SelectRow(int row);
    // The text box open on a line, if any (tests type into it).
    class TLineTextEditor* OpenTextEditor() const;
    // Why there is no playback ("" when the sound plays).
    const QString& PlaybackProblem() const { return FPlaybackProblem; }

    // --- Commands (the menus' and keys' targets)
    bool Save();
    void ExportAs(const struct TOutputFormat& format);
    void PlayPause();
    void PlayCurrentLine();
    void MoveStart(qint64 deltaMs);
    void MoveEnd(qint64 deltaMs);
    void JoinWithNextLine();
    void SplitCurrentLine();
    void FindNext();
    void ReplaceCurrent();
    void ReplaceAllLines();
    void ShowFind(bool replace);
    void SetSpeed(double rate);

public:
    // Controls, named as their object names.
    QTreeView* LinesView = nullptr;
    TWaveformView* Waveform = nullptr;
    QToolButton* PlayButton = nullptr;
    QToolButton* PlayLineButton = nullptr;
    QSlider* PositionSlider = nullptr;
    QLabel* PositionLabel = nullptr;
    QComboBox* SpeedBox = nullptr;
    QLabel* PlaybackNote = nullptr; // why there is no playback
    QLabel* ChecksTitle = nullptr;
    QListView* ChecksView = nullptr;
    QWidget* FindBar = nullptr;
    QLineEdit* FindEdit = nullptr;
    QLineEdit* ReplaceEdit = nullptr;
    QCheckBox* MatchCase = nullptr;
    QPushButton* FindNextButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QLabel* ProblemsNote = nullptr; // files left as they are

    QAction* Save1 = nullptr;
    QMenu* Export1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* JoinLines1 = nullptr;
    QAction* SplitLine1 = nullptr;
    QAction* StartEarlier1 = nullptr;
    QAction* StartLater1 = nullptr;
    QAction* EndEarlier1 = nullptr;
    QAction* EndLater1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* FindNext1 = nullptr;
    QAction* PlayPause1 = nullptr;
    QAction* PlayLine1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* WholeFile1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // --- ReviewWindow.cpp
    void CreateControls();
    QWidget* CreatePlayerBar();
    QWidget* CreateFindBar();
    QWidget* CreateChecksPanel();
    void CreateMenus();
    void UpdateTitle();
    void ShowStatus(const QString& text);

    // --- ReviewWindow_Edit.cpp
    void Push(const TSegmentEdit& edit);
    void AfterEdit(qsizetype first);
    void Propose(const TEditOutcome& outcome);
    void RunChecks();
    void ShowFinding(const QModelIndex& index);
    // Takes the text of an open text box before another edit.
    void FinishEditing();

    // --- ReviewWindow_Play.cpp
    void StartPlayback();
    void StartPeaks();
    void PlayerReady(qint64 durationMs);
    void PlayerFailed(const QString& reason);
    void PlayingChanged(bool playing);
    void Tick();
    void ShowPosition(qint64 ms);
    void Seek(qint64 ms);
    void CurrentRowChanged(int row);
    void FollowPlayhead(qint64 ms);

    // --- ReviewWindow_Files.cpp
    bool AskToSaveBeforeClosing();

    TReviewPlaces FPlaces;
    TReviewSession* FSession;        // child
    QUndoStack* FUndo;               // child
    platform::IAudioPlayer* FPlayer; // child
    TPeaksLoader* FPeaks;            // child
    TCheckListModel* FChecks;        // child
    TLineTextDelegate* FDelegate;    // child
    QTimer* FTick = nullptr;         // while playing: the playhead
    QTimer* FChecksDue = nullptr;    // coalesces the checks after edits
    QString FPlaybackProblem;
    bool FPlayable = false;
    qint64 FStopAtMs = -1;   // playing a line: where to stop
    bool FFollowing = false; // the selection moves with the playhead, not by the user
};
