#pragma once
// Where veltrino-cli finds what the window finds: its identity from the version block, the
// "whisper" folder beside the executable and the data folder of downloaded models.

#include "core/services/versioninfo/Identity.h"

#include <QString>

struct TProgramPlace {
    TAppIdentity Identity;
    QString WhisperFolder; // ends with "/"
    QString DataFolder;    // ends with "/"
};

// Reads the version block of the running executable (the build's names when it cannot) and
// chooses the data folder as the window does: the program's folder when writable, else the
// per-user application-data folder.
TProgramPlace LocateProgram();
