/*
 * Describes the two speaker models: each entry gives a path relative to the data folder, a source
 * address, a byte size, a SHA-256 and a credit line. The helpers build full paths, list which
 * files are absent, join the credits and add up download sizes. They also choose each file's
 * address, which is the entry's own unless a mirror is in use, and find a sum by bare file name.
 */
#include "core/models/SpeakerModels.h"

#include "core/models/ModelRepository.h"

#include <QFileInfo>

const QList<TSpeakerModelInfo>& SpeakerModelCatalogue() {
    // Order matters: SpeakerSegmentationFile reads entry 0 and SpeakerEmbeddingFile reads entry 1.
    static const QList<TSpeakerModelInfo> models{
        {QStringLiteral("speakers/segmentation-3.0.onnx"),
         QStringLiteral("https://huggingface.co/csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/"
                        "resolve/9403a6902bb58e3d5ae8c7e77c3422de279db2e0/model.onnx"),
         5992913,
         QStringLiteral("220ad67ca923bef2fa91f2390c786097bf305bceb5e261d4af67b38e938e1079"),
         QStringLiteral("pyannote segmentation-3.0 by Alexis Plaquet and Herv\u00e9 Bredin "
                        "(pyannote.audio), MIT licence; exported to ONNX by sherpa-onnx")},
        // The release tag is spelt so on the host.
        {QStringLiteral("speakers/wespeaker-en-voxceleb-campplus.onnx"),
         QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/"
                        "speaker-recongition-models/wespeaker_en_voxceleb_CAM%2B%2B.onnx"),
         29292684,
         QStringLiteral("c46fad10b5f81e1aa4a60c162714208577093655076c5450f8c469e522ec54ef"),
         // WeSpeaker's models trained on VoxCeleb take the dataset's licence (the project's
         // list of pretrained models says so).
         QStringLiteral("WeSpeaker CAM++ trained on VoxCeleb, by the WeSpeaker project "
                        "(wenet-e2e), CC BY 4.0 (creativecommons.org/licenses/by/4.0); "
                        "exported to ONNX with metadata by sherpa-onnx")},
    };
    return models;
}

QString SpeakerSegmentationFile(const QString& dataFolder) {
    // Plain concatenation, so dataFolder must already end with a separator before "speakers/..."
    // is appended.
    return dataFolder + SpeakerModelCatalogue().at(0).LocalName;
}

QString SpeakerEmbeddingFile(const QString& dataFolder) {
    return dataFolder + SpeakerModelCatalogue().at(1).LocalName;
}

QList<TSpeakerModelInfo> MissingSpeakerModels(const QString& dataFolder) {
    QList<TSpeakerModelInfo> missing;
    for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
        if (!QFileInfo(dataFolder + model.LocalName).isFile())
            missing.append(model);
    return missing;
}

QString SpeakerModelCredits() {
    QStringList lines;
    for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
        lines.append(model.Credit);
    return lines.join(QLatin1Char('\n'));
}

QString SpeakerModelDownloadUrl(const TSpeakerModelInfo& model) {
    // With a mirror, the folder is dropped: "speakers/segmentation-3.0.onnx" is fetched as base +
    // "/resolve/main/segmentation-3.0.onnx".
    if (!ModelMirrorChosen())
        return model.Url;
    return ModelBaseUrl() + QStringLiteral("/resolve/main/") +
           QFileInfo(model.LocalName).fileName();
}

qint64 SpeakerDownloadSize(const QList<TSpeakerModelInfo>& models) {
    qint64 size = 0;
    // When both files are missing, the total is 5992913 + 29292684 = 35285597 bytes.
    for (const TSpeakerModelInfo& model : models)
        size += model.Size;
    return size;
}

QString PublishedSpeakerSha256(const QString& fileName) {
    for (const TSpeakerModelInfo& model : SpeakerModelCatalogue())
        if (QFileInfo(model.LocalName).fileName() == fileName)
            return model.Sha256;
    return {};
}
