/*
 * Locates, names and describes the base model, which is the first entry of the model catalogue.
 * Its file is looked up in the whisper folder first and the data folder second, and a download
 * always targets the data folder. Its address is built from the repository base URL. The two texts
 * name the model by its catalogue caption and show the path where it is saved.
 */
#include "core/models/BaseModel.h"

#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"
#include "core/services/translation/Translation.h"

#include <QFileInfo>

namespace {
// The base model is taken to be entry 0 of the catalogue, so every function here depends on that
// order.
const TModelInfo& Base() {
    return ModelCatalogue().at(0);
}
} // namespace

QString BaseModelFile(const QString& whisperFolder, const QString& dataFolder) {
    const QString shipped = whisperFolder + Base().LocalName;
    if (QFileInfo::exists(shipped))
        return shipped;
    // When neither file exists this still answers the data-folder path, which is why
    // BaseModelPresent checks existence again.
    return BaseModelDownloadTarget(dataFolder);
}

bool BaseModelPresent(const QString& whisperFolder, const QString& dataFolder) {
    return QFileInfo::exists(BaseModelFile(whisperFolder, dataFolder));
}

QString BaseModelDownloadTarget(const QString& dataFolder) {
    return dataFolder + Base().LocalName;
}

QString BaseModelDownloadUrl() {
    // The address is the repository base URL, then "/resolve/main/", then the model's local file
    // name.
    return ModelBaseUrl() + QStringLiteral("/resolve/main/") + Base().LocalName;
}

QString BaseModelMissingText(const QString& target) {
    return QStringLiteral("The %1 model, which every conversion needs, is not installed: download "
                          "it in the Veltrino window (choose it under AI Model) or with "
                          "\"veltrino-cli fetch base\"; it is saved as %2")
        .arg(Base().Caption, target);
}

// Translation group: Messages
QString BaseModelOfferText(const QString& target) {
    // A language file holds one line per text: the breaks stay outside the translated texts.
    return translate(QStringLiteral("Every conversion needs the %1 model, which is not installed "
                                    "yet."))
               .arg(Base().Caption) +
           QStringLiteral("\r\r") +
           translate(QStringLiteral("Download it now? It will be saved as:")) + QLatin1Char('\r') +
           target;
}
