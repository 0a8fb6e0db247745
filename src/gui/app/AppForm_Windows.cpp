// The about, feedback and language windows, and online help.

#include "gui/app/AppForm.h"

#include "core/platform/Shell.h"
#include "core/services/about/AboutRules.h"
#include "core/services/check/Site.h"
#include "core/services/translation/Translation.h"
#include "gui/services/about/AboutBox.h"
#include "gui/services/feedback/FeedbackForm.h"
#include "gui/services/language/TranslateForm.h"

#include <QCoreApplication>
#include <QUrl>

// Opens the about box with the product name, the version text and this window's icon; exec()
// blocks until the box is closed.
void TAppForm::About1Click() {
    auto* box = new TAboutBox(ProductName(), VersionText(), windowIcon(), this);
    box->exec();
}

// The feedback form gets product name, application name and version text together in one braced
// record, and runs until it is closed.
void TAppForm::SendFeedback1Click() {
    auto* form = new TFeedbackForm({ProductName(), AppName(), VersionText()}, this);
    form->exec();
}

void TAppForm::Help2Click() {
    try {
        // The help address is built from the product name through HelpPath and SiteUrl, then
        // handed to the shell to open.
        platform::shell().openUrl(QUrl(SiteUrl(false, HelpPath(ProductName()))));
    } catch (const std::exception&) {
        // Online help is a convenience; a desktop without a browser must not stop the program.
    }
}

void TAppForm::Language1Click() {
    TLanguageState languages{LanguagesFolder(), LanguageList(), CurrentLanguageName()};
    TRestartTarget restart;
    restart.DataFolder = DataFolder();
    restart.ExecutablePath = QCoreApplication::applicationFilePath();
    // The lambda captures this, so the translate form can set the language file through the main
    // window; it must not be called once the main window is gone.
    restart.SetLanguageFile = [this](const QString& fileName) { SetLanguageFile(fileName); };
    auto* form = new TTranslateForm(std::move(languages), std::move(restart), this);
    form->exec();
}
