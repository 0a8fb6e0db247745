// Start-up, restoring every control from settings.ini, the save handlers, reset and exit.

#include "gui/app/AppForm.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/models/ModelRepository.h"

#include "core/app/settings/Folders.h"
#include "core/app/output/OutputFormats.h"
#include "core/app/recognizer/SpokenLanguages.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/JobOptions.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/platform/Dialogs.h"
#include "core/platform/Exception.h"
#include "core/platform/Paths.h"
#include "core/platform/Shell.h"
#include "core/services/check/UpdateCheck.h"
#include "core/services/translation/Translation.h"
#include "core/services/versioninfo/Identity.h"
#include "gui/parts/WindowParts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

// libcurl looks at a cancelled request about once a second at the least.
constexpr int CheckerStopWaitMs = 2500;
TAppIdentity readIdentity() {
    try {
        return ReadAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const Exception& e) {
        // The executable always carries its block; should it not, say so and go on with the
        // names the build was made with, so the window still opens with working settings.
        platform::dialogs().showException(e.message());
        return FallbackAppIdentity();
    }
}
} // namespace

void TAppForm::FormCreate() {
    const TAppIdentity identity = readIdentity();
    FCompanyName = identity.CompanyName;
    FProductName = identity.ProductName;
    FVersionText = identity.VersionText;
    FAppName = FCompanyName + QStringLiteral(" - ") + FProductName;
    setWindowTitle(FAppName);

    FDataFolder = ChooseDataFolder(platform::programFolder(), platform::appDataFolder(),
                                   FCompanyName, FProductName);
    OpenSettingsStore();
    FEngine->setDataFolder(FDataFolder);
    FEngine->setWhisperFolder(WhisperFolder());
    FEngine->setWorkFolder(PrepareWorkFolder(platform::privateTempFolder()));
    RestoreSettings();
    FFoundFiles.clear();
    TimerChecker->start();
}

void TAppForm::OpenSettingsStore() {
    const QString fileName = FDataFolder + settings::FileName;
    try {
        FSettings = std::make_unique<TIniStore>(fileName);
    } catch (const EIniStoreError&) {
        // An unreadable settings file is dropped without a word; the defaults take over.
        QFile::remove(fileName);
        try {
            FSettings = std::make_unique<TIniStore>(fileName);
        } catch (const EIniStoreError& e) {
            // Still there and still unreadable (a folder of that name, another user's file): the
            // program runs on the defaults and says once that its settings are not kept.
            FSettings = std::make_unique<TIniStore>(TIniStore::Empty(fileName));
            ReportSettingsWriteError(e.message());
        }
    }
    FSettings->OnWriteError = [this](const QString& reason) { ReportSettingsWriteError(reason); };
}

// Translation group: Main window: status line
void TAppForm::ReportSettingsWriteError(const QString& reason) {
    if (FSettingsWriteReported)
        return;
    FSettingsWriteReported = true;
    SetStatusText(translate(QStringLiteral("Settings could not be saved: %1")).arg(reason));
}

void TAppForm::WriteSetting(const QString& key, const QString& value) {
    if (!FSettingsClosed)
        FSettings->WriteString(settings::Section, key, value);
}

void TAppForm::RestoreSettings() {
    // Every default comes from the key table; the output folder's is computed at start.
    const auto read = [this](const settings::Key& key) {
        return FSettings->ReadString(settings::Section, key.name, key.defaultValue);
    };
    Edit1->setText(FSettings->ReadString(settings::Section, settings::Destination.name,
                                         platform::desktopFolder()));
    if (read(settings::UseSourceFolder) == settings::On) {
        CheckBoxSource->setChecked(true);
        CheckBoxSourceClick();
    }
    SpinEdit1->setValue(settings::lineLengthFrom(read(settings::MaximumLineLength)));
    const QString outputType = read(settings::OutputType);
    for (const TOutputRadio& choice : FOutputRadios)
        if (outputType == choice.Format->SettingValue)
            choice.Radio->setChecked(true);
    const QStringList alsoWrite = read(settings::AlsoWrite).split(QLatin1Char(','));
    for (const TAlsoWriteItem& item : FAlsoWriteItems)
        item.Action->setChecked(alsoWrite.contains(item.Format->SettingValue));
    const QString encoding = read(settings::Encoding);
    const QList<QAction*> encodings{ANSI1, UTF81, UTF8BOM1};
    for (qsizetype i = 0; i < encodings.size(); ++i)
        if (encoding == settings::Encodings[i])
            encodings[i]->setChecked(true);
    if (read(settings::ShowErrorDetails) == settings::Off)
        ShowErrorDetails1->setChecked(false);
    // A value other than ON/OFF leaves the item at its default.
    TJobSettings options;
    ReadJobOptions(*FSettings, options);
    for (const TSwitchItem& item : FSwitchItems)
        item.Action->setChecked(options.*item.Option->Member);
    if (read(settings::LanguageAutoDetect) == settings::Off)
        CheckBoxAutoDetect->setChecked(false);
    const int language =
        ComboBoxLang->findText(read(settings::Language), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (language >= 0)
        ComboBoxLang->setCurrentIndex(language);
    const int model =
        ComboBoxEx1->findText(read(settings::AIModel), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (model >= 0)
        ComboBoxEx1->setCurrentIndex(model);
    if (ComboBoxEx1->currentIndex() < 0 && ComboBoxEx1->count() > 0)
        ComboBoxEx1->setCurrentIndex(0);
    const QString repository = read(settings::ModelRepository);
    if (!setModelBaseUrl(repository))
        platform::dialogs().messageBox(
            platform::joinParts(
                // Translation group: Messages
                translate(QStringLiteral("The model repository must be an https address; the "
                                         "default address is used instead of:")),
                repository),
            translate(QStringLiteral("WARNING")), platform::MB_ICONWARNING);
}

void TAppForm::OutputTypeClick(int index) {
    WriteSetting(settings::OutputType.name, FOutputRadios.at(index).Format->SettingValue);
}

void TAppForm::AlsoWriteClick() {
    // The action is checkable, so its mark already shows the new state.
    QStringList values;
    for (const TAlsoWriteItem& item : FAlsoWriteItems)
        if (item.Action->isChecked())
            values.append(item.Format->SettingValue);
    WriteSetting(settings::AlsoWrite.name, values.join(QLatin1Char(',')));
}

void TAppForm::SetEncodingSetting(int index) {
    const QList<QAction*> encodings{ANSI1, UTF81, UTF8BOM1};
    encodings[index]->setChecked(true);
    WriteSetting(settings::Encoding.name, settings::Encodings[index]);
}

void TAppForm::ANSI1Click() {
    SetEncodingSetting(0);
}
void TAppForm::UTF81Click() {
    SetEncodingSetting(1);
}
void TAppForm::UTF8BOM1Click() {
    SetEncodingSetting(2);
}

void TAppForm::Edit1Change(const QString& text) {
    WriteSetting(settings::Destination.name, text);
}

void TAppForm::CheckBoxSourceClick() {
    const bool useSource = CheckBoxSource->isChecked();
    Edit1->setVisible(!useSource);
    Button2->setVisible(!useSource);
    WriteSetting(settings::UseSourceFolder.name, useSource ? settings::On : settings::Off);
}

void TAppForm::SpinEdit1Change(int value) {
    WriteSetting(settings::MaximumLineLength.name, QString::number(value));
}

void TAppForm::CheckBoxAutoDetectClick() {
    WriteSetting(settings::LanguageAutoDetect.name,
                 CheckBoxAutoDetect->isChecked() ? settings::On : settings::Off);
    TellUnknownLanguage();
}

void TAppForm::ComboBoxLangChange(int) {
    WriteSetting(settings::Language.name, ComboBoxLang->currentText());
    TellUnknownLanguage();
}

void TAppForm::TellUnknownLanguage() {
    const QString item = ComboBoxLang->currentText();
    if (CheckBoxAutoDetect->isChecked() || !RecognizerLanguageCode(item).isEmpty())
        return;
    SetStatusText(UnknownLanguageText(item.left(item.indexOf(QLatin1Char('['))).trimmed()));
}

void TAppForm::ShowErrorDetails1Click() {
    // The action is checkable, so its mark already shows the new state.
    WriteSetting(settings::ShowErrorDetails.name,
                 ShowErrorDetails1->isChecked() ? settings::On : settings::Off);
}

void TAppForm::ResettoDefaults1Click() {
    if (!AskRestartApplication())
        return;
    // Nothing may write the store from here on (an event handled below included), so the new
    // copy starts from the defaults.
    FSettingsClosed = true;
    QFile::remove(FDataFolder + settings::FileName);
    QCoreApplication::processEvents();
    platform::shell().startDetached(QCoreApplication::applicationFilePath(), {});
    QCoreApplication::quit();
}

void TAppForm::Exit1Click() {
    close();
}

void TAppForm::closeEvent(QCloseEvent* event) {
    if (!CloseReviewWindows()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

void TAppForm::FormDestroy() {
    // A check still talking to the site must not outlive the program's statics.
    TChecker::StopRunning(CheckerStopWaitMs);
    RemoveWorkFolder(FEngine->workFolder());
}

// Stores nothing on purpose: every start chooses the interface language again from the user's
// system language, also after the language window's restart.
void TAppForm::SetLanguageFile(const QString&) {}
