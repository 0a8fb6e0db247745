#include "cli/ProgramPlace.h"

#include "core/app/settings/Folders.h"
#include "core/platform/Exception.h"
#include "core/platform/Paths.h"

#include <QCoreApplication>

TProgramPlace LocateProgram() {
    TProgramPlace place;
    try {
        place.Identity = ReadAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const Exception&) {
        // The executable always carries its block; without it the names of the build still
        // lead to the same data folder.
        place.Identity = FallbackAppIdentity();
    }
    place.WhisperFolder = platform::programFolder() + QStringLiteral("whisper/");
    place.DataFolder = platform::withTrailingSeparator(
        ChooseDataFolder(platform::programFolder(), platform::appDataFolder(),
                         place.Identity.CompanyName, place.Identity.ProductName));
    return place;
}
