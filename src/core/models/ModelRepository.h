#pragma once
// Where the downloadable models come from: the repository's base address (a build setting) with
// "/resolve/main/" and the repository's file name appended.

#include <QString>

// The base address: a test's, else the user's mirror, else the build's (VELTRINO_MODEL_BASE_URL).
QString ModelBaseUrl();
QString DefaultModelBaseUrl();
// A mirror must be an https address with a host, and nothing after its path.
bool IsUsableRepositoryAddress(const QString& address);
// The user's mirror (the "ModelRepository" setting); empty means the build's address. An address
// that is not usable is refused: false, and the build's address is used.
bool setModelBaseUrl(const QString& address);
// Whether a repository other than the build's is in use (the user's mirror or a test's).
bool ModelMirrorChosen();
// Tests point the repository at their own local server; an empty address restores the default.
void setModelBaseUrlForTests(const QString& baseUrl);

// The download address of a local model file name ("ggml-large.bin"); empty for the shipped base
// model and for any name the catalogue does not know.
QString ModelDownloadUrl(const QString& localName);
