#pragma once
// The "Recognition Options" window: the options table's switches placed here (skip silence,
// translate to English, speaker labels), the number of speakers and the prompt. It only shows and hands back the options; the main window
// reads and saves them (AppForm_Recognition.cpp).

#include "core/app/settings/JobSettings.h"

#include <QDialog>
#include <QList>

struct TSwitchOption;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TRecognitionOptionsForm : public QDialog {
    Q_OBJECT
public:
    // modelCaption: the main window's chosen model, for the note on translating with Large Turbo.
    TRecognitionOptionsForm(const TJobSettings& options, QString modelCaption,
                            QWidget* parent = nullptr);

    // The options as the controls show them now, the prompt on one line (the record's other
    // fields as they were given).
    TJobSettings Options() const;

public Q_SLOTS:
    void CheckBoxTranslateClick(bool checked);

private:
    void CreateControls();
    void SetTexts();

public:
    QCheckBox* CheckBoxSkipSilence = nullptr;
    QCheckBox* CheckBoxTranslate = nullptr;
    QCheckBox* CheckBoxSpeakerLabels = nullptr;
    QLabel* LabelSpeakerCount = nullptr;
    QComboBox* ComboSpeakerCount = nullptr; // "Automatic", then 2 to 10
    QLabel* LabelPrompt = nullptr;
    QLineEdit* EditPrompt = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    struct TSwitchBox {
        QCheckBox* Box = nullptr;
        const TSwitchOption* Option = nullptr;
    };
    QList<TSwitchBox> FSwitches;
    TJobSettings FOptions;
    QString FModelCaption;
    // The note on Large Turbo is shown once per opening of the window.
    bool FTranslateNoteShown = false;
};
