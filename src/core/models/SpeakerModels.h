#pragma once
// The two models speaker labels need (a segmentation model that finds where voices speak and an
// embedding model that tells voices apart), as sherpa-onnx's releases publish them. They are
// downloaded into the data folder's "speakers" folder when the user turns speaker labels on; files
// placed there by hand serve the same.
//
// The sizes and SHA-256 sums below are those published for the files and agree across public
// sources; they were not measured on the build machine, which cannot reach the hosts.

#include <QList>
#include <QString>

struct TSpeakerModelInfo {
    QString LocalName; // in the data folder, "speakers/segmentation-3.0.onnx"
    QString Url;       // https, pinned to a revision where the host allows it
    qint64 Size = 0;   // bytes
    QString Sha256;    // lower-case hex
    QString Credit;    // who made the weights and under which licence, shown before a download
};

// Segmentation first, then embedding.
const QList<TSpeakerModelInfo>& SpeakerModelCatalogue();
// The data folder's files of the two models (the folder ends with "/").
QString SpeakerSegmentationFile(const QString& dataFolder);
QString SpeakerEmbeddingFile(const QString& dataFolder);
// The models missing from the data folder, in catalogue order.
QList<TSpeakerModelInfo> MissingSpeakerModels(const QString& dataFolder);
// Where a speaker model is downloaded from: its published address, or, when the user has chosen a
// mirror of the model repository, the mirror's "resolve/main/" and the model's file name
// ("segmentation-3.0.onnx") — a mirror holds the speaker models beside the speech models, so one
// setting serves a network that cannot reach the public hosts.
QString SpeakerModelDownloadUrl(const TSpeakerModelInfo& model);
// The models' credits, one line each, as the user is shown them before downloading: the
// embedding model's licence (CC BY 4.0) asks for its makers to be named.
QString SpeakerModelCredits();
// The bytes a download of those models takes.
qint64 SpeakerDownloadSize(const QList<TSpeakerModelInfo>& models);
// The published SHA-256 of a data-folder file name ("segmentation-3.0.onnx"); empty when it is
// not one of the speaker models.
QString PublishedSpeakerSha256(const QString& fileName);
