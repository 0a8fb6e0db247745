// The steps once the window shows. A file manager's "Open With" starts the window with the files
// and folders on its command line; a package leaves the base model out (its program folder cannot
// be written and the model is 141 MB), so the first start of a packaged copy offers it once.
// Nothing is fetched without the user's word.

#include "gui/app/AppForm.h"

#include "core/app/engine/ConversionEngine.h"
#include "core/app/settings/IniStore.h"
#include "core/app/settings/SettingsKeys.h"
#include "core/models/BaseModel.h"
#include "core/platform/Dialogs.h"
#include "core/services/translation/Translation.h"

void TAppForm::Launched(const QStringList& paths) {
    if (!paths.isEmpty())
        AddDroppedItems(paths);
    OfferBaseModel();
}

bool TAppForm::OfferBaseModel() {
    if (BaseModelPresent(WhisperFolder(), FDataFolder))
        return false;
    // A run never waits on a box; a download already on its way needs no question.
    if (FEngine->IsRunning() || RunningDownloads() > 0)
        return false;
    if (FSettings->ReadString(settings::Section, settings::OfferBaseModel.name,
                              settings::OfferBaseModel.defaultValue) == settings::Off)
        return false;
    const QString target = BaseModelDownloadTarget(FDataFolder);
    // Translation group: Messages
    const int answer = platform::dialogs().captionedMessageDialog(
        BaseModelOfferText(target), platform::DialogKind::Confirmation,
        {translate(QStringLiteral("Yes")), translate(QStringLiteral("No"))},
        translate(QStringLiteral("Download AI Model?")));
    if (answer != platform::IDYES) {
        // Asked once: the model list and "veltrino-cli fetch base" still get it later.
        WriteSetting(settings::OfferBaseModel.name, settings::Off);
        return false;
    }
    DownloadModelFile(target);
    return RunningDownloads() > 0;
}
