/*
 * Resolves where models are downloaded from, using three bases under one mutex in order of
 * precedence: a test's override, the user's mirror, then the build constant. setModelBaseUrl
 * checks and trims the mirror before storing it. ModelDownloadUrl appends "/resolve/main/" and the
 * catalogue's remote name to whichever base wins.
 */
#include "core/models/ModelRepository.h"

#include "core/models/ModelCatalogue.h"

#include <QUrl>

#include <mutex>

namespace {
std::mutex baseLock;
QString baseOverride;
QString baseChosen; // the user's mirror
} // namespace

QString DefaultModelBaseUrl() {
    return QStringLiteral(VELTRINO_MODEL_BASE_URL);
}

bool IsUsableRepositoryAddress(const QString& address) {
    // StrictMode rejects loosely formed input instead of repairing it. Only https with a host and
    // no query, fragment or credentials passes.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.query().isEmpty() && url.fragment().isEmpty() && url.userInfo().isEmpty();
}

bool setModelBaseUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    // An empty address is accepted and clears the mirror. A refused address also stores empty, so
    // the build's base is used.
    const bool usable = trimmed.isEmpty() || IsUsableRepositoryAddress(trimmed);
    QString base = usable ? trimmed : QString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const std::lock_guard guard(baseLock);
    baseChosen = base;
    return usable;
}

QString ModelBaseUrl() {
    const std::lock_guard guard(baseLock);
    if (!baseOverride.isEmpty())
        return baseOverride;
    return baseChosen.isEmpty() ? DefaultModelBaseUrl() : baseChosen;
}

bool ModelMirrorChosen() {
    const std::lock_guard guard(baseLock);
    return !baseOverride.isEmpty() || !baseChosen.isEmpty();
}

void setModelBaseUrlForTests(const QString& baseUrl) {
    const std::lock_guard guard(baseLock);
    baseOverride = baseUrl;
}

QString ModelDownloadUrl(const QString& localName) {
    const QString remote = RemoteModelName(localName);
    // Names with no remote counterpart, such as the base model, produce no address at all.
    if (remote.isEmpty())
        return {};
    return ModelBaseUrl() + QStringLiteral("/resolve/main/") + remote;
}
