#include "core/models/SpeakerModels.h"

#include <QFileInfo>

const QList<TSpeakerModelInfo>& SpeakerModelCatalogue() {
    static const QList<TSpeakerModelInfo> models{
        {QStringLiteral("speakers/segmentation-3.0.onnx"),
         QStringLiteral("https://huggingface.co/csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/"
                        "resolve/9403a6902bb58e3d5ae8c7e77c3422de279db2e0/model.onnx"),
         5992913,
         QStringLiteral("220ad67ca923bef2fa91f2390c786097bf305bceb5e261d4af67b38e938e1079"),
         QStringLiteral("MIT (pyannote segmentation-3.0)")},
        // The release tag is spelt so on the host.
        {QStringLiteral("speakers/wespeaker-en-voxceleb-campplus.onnx"),
         QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/"
                        "speaker-recongition-models/wespeaker_en_voxceleb_CAM%2B%2B.onnx"),
         29292684,
         QStringLiteral("c46fad10b5f81e1aa4a60c162714208577093655076c5450f8c469e522ec54ef"),
         QStringLiteral("CC-BY-4.0 (WeSpeaker, VoxCeleb CAM++), as reported; to be confirmed")},
    };
    return models;
}

QString SpeakerSegmentationFile(const QString& dataFolder) {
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

qint64 SpeakerDownloadSize(const QList<TSpeakerModelInfo>& models) {
    qint64 size = 0;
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
