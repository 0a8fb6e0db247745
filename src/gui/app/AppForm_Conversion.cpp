// The Convert/STOP button and how the window shows a run. The run itself is the conversion engine's
// (ConversionEngine.h); the window answers its questions about the job settings from the controls
// and turns its reports into the status bar, the progress bar, the report windows and the beep.
// Everything here runs on the interface thread.

#include "gui/app/AppForm.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/FailureReport.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/engine/TimeLeftText.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/settings/JobOptions.h"
#include "core/platform/Dialogs.h"
#include "core/platform/Shell.h"
#include "core/services/translation/Translation.h"
#include "gui/app/ErrorForm.h"
#include "gui/parts/Images.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {
// Looked up when shown: the language is loaded after static initialisation.
// Translation group: Main window
QString StopCaption() {
    return translate(QStringLiteral("STOP"));
}
QString ConvertCaption() {
    return translate(QStringLiteral("Convert"));
}
QString PauseCaption() {
    return translate(QStringLiteral("&Pause"));
}
QString ResumeCaption() {
    return translate(QStringLiteral("&Resume"));
}
} // namespace

void TAppForm::CreateEngine() {
    FEngine = new TConversionEngine(*FJobs, this);
    FEngine->setObjectName(QStringLiteral("ConversionEngine"));
    FEngine->JobSettings = [this] { return CurrentJobSettings(); };
    connect(FEngine, &TConversionEngine::statusText, this, &TAppForm::SetStatusText);
    connect(FEngine, &TConversionEngine::marquee, this, &TAppForm::SetMarquee);
    connect(FEngine, &TConversionEngine::progress, ProgressBar1, &QProgressBar::setValue);
    // A job that went on despite something (a second run on the processor, unreadable word
    // times, a language the recognizer does not know) says so in its result's tooltip; a run
    // never waits on a box.
    connect(FEngine, &TConversionEngine::jobNote, this, &TAppForm::AddRowNote);
    connect(FEngine, &TConversionEngine::timeLeft, this, [this](qint64 fileMs, qint64 runMs) {
        const QString text = TimeLeftText(fileMs, runMs, FEngine->RunTimeLeftIsApproximate(),
                                          FJobs->count() > 1);
        TimeLeftPanel->setText(text);
        TimeLeftPanel->setVisible(FEngine->IsRunning() && !text.isEmpty());
    });
    connect(FEngine, &TConversionEngine::modelFellBack, this, [this] {
        // From code: neither the model setting nor the download question is touched.
        ComboBoxEx1->setCurrentIndex(0);
    });
    connect(FEngine, &TConversionEngine::languageDetected, this,
            [this](int row, const QString& name) { AddRowNote(row, UnknownLanguageText(name)); });
    // The job ends as "Error" with the reason in its report; the run goes on.
    connect(FEngine, &TConversionEngine::startFailed, this, [this](const QString& message) {
        AddRowNote(FEngine->CurrentIndex(), message);
    });
    connect(FEngine, &TConversionEngine::failureReport, this,
            [this](int, const QString& report) { ShowFailureReport(report); });
    connect(FEngine, &TConversionEngine::runFinished, this, &TAppForm::GorevTamamlandi);
    connect(FEngine, &TConversionEngine::pausedChanged, this, [this](bool paused) {
        ButtonPause->setText(paused ? ResumeCaption() : PauseCaption());
        ButtonPause->setAccessibleName(paused ? translate(QStringLiteral("Resume conversion"))
                                              : translate(QStringLiteral("Pause conversion")));
        // The status says so while paused, and what it said before once the run goes on.
        if (paused) {
            FStatusBeforePause = StatusText();
            SetStatusText(translate(QStringLiteral("Paused")) + QStringLiteral(": ") +
                          FStatusBeforePause);
        } else if (FEngine->IsRunning()) {
            SetStatusText(FStatusBeforePause);
        }
    });
}

// Translation group: Messages
QString TAppForm::UnknownLanguageText(const QString& name) {
    return translate(QStringLiteral("The speech recognizer does not know %s. The spoken "
                                    "language will be detected automatically."))
        .replace(QStringLiteral("%s"), name);
}

void TAppForm::AddRowNote(int row, const QString& text) {
    if (row < 0 || row >= FJobs->count())
        return;
    const QString& known = FJobs->note(row);
    FJobs->setNote(row, known.isEmpty() ? text : known + QLatin1Char('\n') + text);
}

TJobSettings TAppForm::CurrentJobSettings() const {
    TJobSettings settings;
    // The options the window keeps only in settings.ini (the recognition options window writes
    // its choices straight to the store); the menu's items are read from their marks below.
    ReadJobOptions(*FSettings, settings);
    settings.Formats = {FOutputRadios.first().Format->Key};
    for (const TOutputRadio& choice : FOutputRadios)
        if (choice.Radio->isChecked())
            settings.Formats = {choice.Format->Key};
    for (const TAlsoWriteItem& item : FAlsoWriteItems)
        if (item.Action->isChecked() && !settings.Formats.contains(item.Format->Key))
            settings.Formats.append(item.Format->Key);
    // The box's value: its text may be in the locale's own digits.
    settings.LineLength = SpinEdit1->value();
    settings.AutoDetect = CheckBoxAutoDetect->isChecked();
    settings.LanguageItem = ComboBoxLang->currentText();
    settings.ModelIndex = ComboBoxEx1->currentIndex();
    settings.UseSourceFolder = CheckBoxSource->isChecked();
    settings.Destination = Edit1->text();
    settings.Encoding = UTF8BOM1->isChecked() ? TOutputEncoding::Utf8Bom
                        : UTF81->isChecked()  ? TOutputEncoding::Utf8
                                              : TOutputEncoding::Ansi;
    settings.ShowErrorDetails = ShowErrorDetails1->isChecked();
    // All the cores the process may use; on up to 4 that is the recognizer's own choice, so the
    // command line stays the plain one there.
    settings.Threads = ThreadsArgumentFor(UsableProcessorCount());
    for (const TSwitchItem& item : FSwitchItems)
        settings.*item.Option->Member = item.Action->isChecked();
    return settings;
}

bool TAppForm::IsRunning() const {
    return FEngine->IsRunning();
}

int TAppForm::CurrentIndex() const {
    return FEngine->CurrentIndex();
}

double TAppForm::AudioDuration() const {
    return FEngine->AudioDuration();
}
const QStringList& TAppForm::ConsoleLines() const {
    return FEngine->ConsoleLines();
}
const QString& TAppForm::TempOutputFile() const {
    return FEngine->TempOutputFile();
}
const QString& TAppForm::FinalOutputFile() const {
    return FEngine->FinalOutputFile();
}
const QString& TAppForm::ModelFile() const {
    return FEngine->ModelFile();
}
const QString& TAppForm::WorkFolder() const {
    return FEngine->workFolder();
}

void TAppForm::SetMarquee(bool on) {
    if (on) {
        ProgressBar1->setRange(0, 0);
    } else {
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(0);
    }
}

bool TAppForm::CheckOutputFolder() {
    const QString folder = Edit1->text();
    QString problem;
    if (folder.trimmed().isEmpty())
        problem = translate(translate(
            QStringLiteral("Please choose an output folder, or check \"Use Source Folder\".")));
    else if (!QDir::isAbsolutePath(folder))
        problem = platform::joinParts(
            translate(QStringLiteral("The output folder must be a full path:")), folder);
    else if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        problem = platform::joinParts(
            translate(QStringLiteral("The output folder cannot be created:")), folder);
    if (problem.isEmpty())
        return true;
    platform::dialogs().messageBox(problem, translate(QStringLiteral("WARNING")),
                                   platform::MB_ICONWARNING);
    return false;
}

void TAppForm::Button1Click() {
    if (IsRunning()) {
        FEngine->Stop();
        return;
    }
    if (FJobs->count() == 0) {
        platform::dialogs().messageBox(translate(QStringLiteral("Please add files!")),
                                       translate(QStringLiteral("WARNING")),
                                       platform::MB_ICONWARNING);
        return;
    }
    // A destination that cannot hold the outputs is refused before anything changes.
    if (!CheckBoxSource->isChecked() && !CheckOutputFolder())
        return;
    platform::dialogs().pushBusyCursor();
    FBusyCursorShown = true;
    Button1->setText(StopCaption());
    Button1->setIcon(NamedImage(QStringLiteral("stop")));
    ProgressBar1->show();
    ButtonPause->show();
    FEngine->Start();
}

void TAppForm::ButtonPauseClick() {
    if (FEngine->IsPaused())
        FEngine->Resume();
    else
        FEngine->Pause();
}

void TAppForm::DosyayiWhisperIleIsle(int index) {
    FEngine->ProcessJob(index);
}

void TAppForm::WhisperIleDonustur(const QString& Infile, const QString& Outfile) {
    FEngine->ConvertFile(Infile, Outfile);
}

void TAppForm::DosCommand1NewLine(const QString& ANewLine) {
    FEngine->HandleLine(ANewLine);
}

void TAppForm::DosCommand1Terminated() {
    FEngine->JobTerminated();
}

QString TAppForm::BosRamMiktari() const {
    return FreeMemoryText();
}

QString TAppForm::BosDiskMiktari(const QString& DrivePath) const {
    return FreeDiskText(DrivePath);
}

void TAppForm::ShowFailureReport(const QString& report) {
    auto* window = new TFormError(this);
    window->SetReport(report);
    window->show();
}

void TAppForm::GorevTamamlandi() {
    // The engine has ended the run and said so in the status text.
    Button1->setText(ConvertCaption());
    Button1->setIcon(NamedImage(QStringLiteral("tick_button")));
    ButtonPause->hide();
    SetMarquee(false);
    ProgressBar1->hide();
    if (FBusyCursorShown) {
        FBusyCursorShown = false;
        platform::dialogs().popBusyCursor();
    }
    platform::shell().beep();
}
