#include "core/models/BaseModel.h"

#include "core/models/ModelCatalogue.h"
#include "core/models/ModelRepository.h"

#include <QFileInfo>

namespace {
const TModelInfo& Base() {
    return ModelCatalogue().at(0);
}
} // namespace

QString BaseModelFile(const QString& whisperFolder, const QString& dataFolder) {
    const QString shipped = whisperFolder + Base().LocalName;
    if (QFileInfo::exists(shipped))
        return shipped;
    return BaseModelDownloadTarget(dataFolder);
}

bool BaseModelPresent(const QString& whisperFolder, const QString& dataFolder) {
    return QFileInfo::exists(BaseModelFile(whisperFolder, dataFolder));
}

QString BaseModelDownloadTarget(const QString& dataFolder) {
    return dataFolder + Base().LocalName;
}

QString BaseModelDownloadUrl() {
    return ModelBaseUrl() + QStringLiteral("/resolve/main/") + Base().LocalName;
}

QString BaseModelMissingText(const QString& target) {
    return QStringLiteral("The %1 model, which every conversion needs, is not installed: download "
                          "it in the Veltrino window (choose it under AI Model) or with "
                          "\"veltrino-cli fetch base\"; it is saved as %2")
        .arg(Base().Caption, target);
}

QString BaseModelOfferText(const QString& target) {
    return QStringLiteral("Every conversion needs the %1 model, which is not installed yet.\r\r"
                          "Download it now? It will be saved as:\r%2")
        .arg(Base().Caption, target);
}
