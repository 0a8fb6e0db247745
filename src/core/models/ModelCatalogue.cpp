/*
 * Holds the fixed table of speech models and looks up each model's repository name and published
 * sum by its local file name. The table is built once on first use and lives for the whole
 * program. A process-wide override table, guarded by a mutex, can stand in for the published sums.
 * While it is set, it is the only source of sums.
 */
#include "core/models/ModelCatalogue.h"

#include "core/models/SpeakerModels.h"

#include <mutex>

const QList<TModelInfo>& ModelCatalogue() {
    // A function-local static is built once, even when the first calls come from several threads.
    // The reference stays valid until exit. The base entry has an empty remote name, so
    // RemoteModelName and ModelDownloadUrl give nothing for it.
    static const QList<TModelInfo> models{
        // SHA-1 sums as the recognizer's project publishes them for these files.
        {QStringLiteral("base"), QStringLiteral("Base (141 MB)"), QStringLiteral("ggml-base.bin"), true, QString(),
         QStringLiteral("465707469ff3a37a2b9b8d8f89f2f99de7299dac")},
        {QStringLiteral("small"), QStringLiteral("Small (465 MB)"), QStringLiteral("ggml-small.bin"), false,
         QStringLiteral("ggml-small.bin"),
         QStringLiteral("55356645c2b361a969dfd0ef2c5a50d530afd8d5")},
        {QStringLiteral("medium"), QStringLiteral("Medium (1462 MB)"), QStringLiteral("ggml-medium.bin"), false,
         QStringLiteral("ggml-medium.bin"),
         QStringLiteral("fd9727b6e1217c2f614f9b698455c4ffd82463b4")},
        {QStringLiteral("large"), QStringLiteral("Large (2952 MB)"), QStringLiteral("ggml-large.bin"), false,
         QStringLiteral("ggml-large-v3.bin"),
         QStringLiteral("ad82bf6a9043ceed055076d0fd39f5f186ff8062")},
        {QStringLiteral("large-turbo"), QStringLiteral("Large Turbo (1625 MB)"), QStringLiteral("ggml-large-turbo.bin"), false,
         QStringLiteral("ggml-large-v3-turbo.bin"),
         QStringLiteral("4af2b29d7ec73d781377bfd1758ca957a807e941")},
    };
    return models;
}

QString RemoteModelName(const QString& localName) {
    // A linear scan in which the first match wins; an unknown name falls through to an empty
    // string.
    for (const TModelInfo& model : ModelCatalogue())
        if (model.LocalName == localName)
            return model.RemoteName;
    return {};
}

namespace {
std::mutex sumsLock;
std::optional<QHash<QString, QString>> sumsOverride;
} // namespace

QString PublishedSha1(const QString& localName) {
    {
        const std::lock_guard guard(sumsLock);
        // While an override is set, a name it lacks yields an empty sum even when the catalogue
        // knows one. QHash::value returns a default-constructed QString for a missing key.
        if (sumsOverride)
            return sumsOverride->value(localName);
    }
    for (const TModelInfo& model : ModelCatalogue())
        if (model.LocalName == localName)
            return model.Sha1;
    return {};
}

QString PublishedSum(const QString& fileName) {
    {
        const std::lock_guard guard(sumsLock);
        if (sumsOverride)
            return sumsOverride->value(fileName);
    }
    // The speaker table is asked first by bare file name; only when it has no sum does the speech
    // catalogue's SHA-1 follow. For example, "ggml-small.bin" is not a speaker file, so its
    // catalogue SHA-1 is returned.
    const QString speakerSum = PublishedSpeakerSha256(fileName);
    return speakerSum.isEmpty() ? PublishedSha1(fileName) : speakerSum;
}

void setPublishedSha1Overrides(std::optional<QHash<QString, QString>> sums) {
    const std::lock_guard guard(sumsLock);
    // Passing nullopt clears the override, and the catalogue's sums apply again from the next
    // lookup.
    sumsOverride = std::move(sums);
}
