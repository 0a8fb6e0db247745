#pragma once
// The base model, the fall-back of every conversion. A build from source ships it in the
// "whisper" folder beside the recognizer; a package leaves it out (141 MB), since its program
// folder cannot be written. It is then downloaded once, on the user's word, into the data folder
// where the larger models go, and found there.

#include <QString>

// The file a conversion uses: the whisper folder's when it is there, else the data folder's,
// which may be missing too (it is then where a download puts it). Both folders end with "/".
QString BaseModelFile(const QString& whisperFolder, const QString& dataFolder);
bool BaseModelPresent(const QString& whisperFolder, const QString& dataFolder);
// Where a download of the base model goes: the data folder.
QString BaseModelDownloadTarget(const QString& dataFolder);
// The repository's file of the base model (a mirror's when one is set). Kept apart from
// ModelDownloadUrl, which answers nothing for the base model: the model list's download of a
// name never fetches it into the whisper folder.
QString BaseModelDownloadUrl();

// The line a conversion without the base model ends with: what is missing, the two ways of
// getting it and where it goes.
QString BaseModelMissingText(const QString& target);
// The window's question at start when the base model is missing.
QString BaseModelOfferText(const QString& target);
