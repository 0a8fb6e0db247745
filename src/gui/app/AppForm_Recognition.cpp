// The recognition options window: opened over the main window without blocking it, saved on OK.

#include "gui/app/AppForm.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/JobOptions.h"
#include "core/models/SpeakerModels.h"
#include "core/platform/Dialogs.h"
#include "core/services/translation/Translation.h"
#include "gui/app/RecognitionOptionsForm.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

void TAppForm::RecognitionOptions1Click() {
    // One window at a time: a second request brings the open one forward.
    for (auto* open : findChildren<TRecognitionOptionsForm*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
    TJobSettings options;
    ReadJobOptions(Settings(), options);
    auto* form = new TRecognitionOptionsForm(options, ComboBoxEx1->currentText(), this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel, Escape and the close button save nothing.
    connect(form, &QDialog::accepted, this, [this, form] {
        const TJobSettings chosen = form->Options();
        for (const auto& [key, value] : RecognitionWindowValues(chosen))
            WriteSetting(key, value);
        // Queued: the question comes once the options window has closed.
        if (chosen.SpeakerLabels)
            QMetaObject::invokeMethod(this, [this] { OfferSpeakerModels(); }, Qt::QueuedConnection);
    });
    // Window-modal and returning at once: no nested event loop for tests or the conversion's
    // signals to run inside.
    form->open();
}

bool TAppForm::OfferSpeakerModels() {
    const QList<TSpeakerModelInfo> missing = MissingSpeakerModels(FDataFolder);
    // A run never waits on a box; a download on its way needs no question.
    if (missing.isEmpty() || FEngine->IsRunning() || RunningDownloads() > 0)
        return false;
    const QString megabytes =
        QLocale().toString(double(SpeakerDownloadSize(missing)) / 1e6, 'f', 1);
    const int answer = platform::dialogs().captionedMessageDialog(
        translate(QStringLiteral("Speaker labels need two speaker models (%s MB), downloaded "
                                 "once. Download them now?"))
                .replace(QStringLiteral("%s"), megabytes) +
            // The makers and licences, as their licences ask: names, not to be translated.
            QStringLiteral("\n\n") + SpeakerModelCredits(),
        platform::DialogKind::Confirmation, {QStringLiteral("Yes"), QStringLiteral("No")},
        translate(QStringLiteral("Download Speaker Models?")));
    if (answer != platform::IDYES)
        return false;
    for (const TSpeakerModelInfo& model : missing)
        DownloadFileTo(SpeakerModelDownloadUrl(model), FDataFolder + model.LocalName);
    return RunningDownloads() > 0;
}
