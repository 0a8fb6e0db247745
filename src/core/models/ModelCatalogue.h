#pragma once
// The five speech models: list caption, local file name, where it lives and what the repository
// calls it.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

struct TModelInfo {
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
// Tests serve bodies of their own: their sums replace the catalogue's (a name missing from the
// table has none, so only the length and magic are checked); nothing restores the catalogue's.
void setPublishedSha1ForTests(std::optional<QHash<QString, QString>> sums);
