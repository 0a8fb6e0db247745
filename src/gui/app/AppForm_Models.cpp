// The model list and the model chosen for a job.

#include "gui/app/AppForm.h"

#include "core/app/settings/SettingsKeys.h"
#include "core/models/BaseModel.h"
#include "core/models/ModelCatalogue.h"
#include "core/platform/Dialogs.h"
#include "core/platform/Paths.h"
#include "core/services/translation/Translation.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>

QString TAppForm::WhisperFolder() const {
    return platform::programFolder() + QStringLiteral("whisper/");
}

// Combo index 0, or any index outside the catalogue (including -1 when nothing is chosen), falls
// back to the base model file; index 2, for instance, gives FDataFolder plus the third catalogue
// entry's LocalName.
QString TAppForm::AiModelFilenameBul() const {
    const int index = ComboBoxEx1->currentIndex();
    const QList<TModelInfo>& models = ModelCatalogue();
    if (index >= 1 && index < models.size())
        return FDataFolder + models.at(index).LocalName;
    return BaseModelFile(WhisperFolder(), FDataFolder);
}

void TAppForm::ComboBoxEx1Change(int) {
    const QString model = AiModelFilenameBul();
    const QString caption = ComboBoxEx1->currentText();
    // The choice is saved before the file check, so it is kept even when the user declines the
    // download.
    WriteSetting(settings::AIModel.name, caption);
    if (QFileInfo::exists(model))
        return;
    const int answer = platform::dialogs().captionedMessageDialog(
        // Translation group: Messages
        translate(QStringLiteral("Download AI Model?")) + QStringLiteral("\r\r") + caption,
        platform::DialogKind::Confirmation,
        {translate(QStringLiteral("Yes")), translate(QStringLiteral("No"))},
        translate(QStringLiteral("Confirmation")));
    // The download goes to the same path the existence check looked at; a No answer leaves nothing
    // recorded, so the question returns on the next change.
    if (answer == platform::IDYES)
        DownloadModelFile(model);
}
