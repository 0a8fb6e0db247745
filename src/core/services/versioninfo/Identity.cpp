/*
 * Builds the identity from the program file's version data and version text; the fallback instead
 * uses names fixed at build time and a fixed version text.
 */
#include "core/services/versioninfo/Identity.h"

#include "core/services/versioninfo/VersionInfo.h"

TAppIdentity ReadAppIdentity(const QString& executablePath) {
    const TEXEVersionData data = GetEXEVersionData(executablePath);
    return {data.CompanyName, data.ProductName, VersionText(executablePath)};
}

TAppIdentity FallbackAppIdentity() {
    return {QStringLiteral(VELTRINO_COMPANY), QStringLiteral(VELTRINO_PRODUCT),
            QStringLiteral("65535.65535")};
}
