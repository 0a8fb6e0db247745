#pragma once
// The five speech models: key, list caption, local file name, where it lives and what the
// repository calls it.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

struct TModelInfo {
    QString Key;          // "base", "large-turbo": veltrino-cli's name for the model
    QString Caption;
    QString LocalName;
    bool InWhisperFolder; // shipped beside the recognizer; otherwise in the data folder
    QString RemoteName;   // empty: not downloadable
    QString Sha1;         // lower-case hex, as published with the model files
};

const QList<TModelInfo>& ModelCatalogue();
// The repository's name for a local model file name; empty when there is none.
QString RemoteModelName(const QString& localName);

// The published SHA-1 of a local model file name; empty when none is known.
QString PublishedSha1(const QString& localName);
// The published sum of a downloaded file by its name: a speech model's SHA-1, a speaker model's
// SHA-256 (SpeakerModels.h), or an override's (its kind by its length); empty when none is
// known.
QString PublishedSum(const QString& fileName);
// Sums that replace the catalogue's: a mirror holding other builds of the files (given with
// `veltrino-cli fetch --sha1`), or a test's own bodies (40 hex digits SHA-1, 64 SHA-256). A name
// missing from the table then has no sum, and only the length and magic are checked; nullopt
// restores the catalogue's.
void setPublishedSha1Overrides(std::optional<QHash<QString, QString>> sums);
