#include "core/platform/Curl.h"

#include <QFile>
#include <QLibrary>

#include <mutex>

namespace platform {
namespace {
std::once_flag globalInit;
std::mutex caLock;
QString caFile;

TCurlApi openCurl() {
    // The library's file name carries its interface version (libcurl.so.4), as the linker
    // would have recorded it. It stays open for the rest of the process.
    QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load())
        return {};
    TCurlApi api;
    const auto take = [&library](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.resolve(name));
        return entry != nullptr;
    };
    const bool complete =
        take(api.GlobalInit, "curl_global_init") && take(api.EasyInit, "curl_easy_init") &&
        take(api.EasyCleanup, "curl_easy_cleanup") && take(api.EasySetopt, "curl_easy_setopt") &&
        take(api.EasyGetinfo, "curl_easy_getinfo") && take(api.EasyPerform, "curl_easy_perform") &&
        take(api.EasyStrerror, "curl_easy_strerror") &&
        take(api.SlistAppend, "curl_slist_append") && take(api.SlistFreeAll, "curl_slist_free_all");
    return complete ? api : TCurlApi{};
}
} // namespace

const TCurlApi& Curl() {
    static const TCurlApi api = openCurl();
    return api;
}

void setExtraCaFile(const QString& file) {
    const std::lock_guard guard(caLock);
    caFile = file;
}

QString extraCaFile() {
    const std::lock_guard guard(caLock);
    return caFile;
}

CurlList CurlListAppend(CurlList list, const char* line) {
    curl_slist* const longer = Curl().SlistAppend(list.get(), line);
    if (longer == nullptr)
        return {};
    list.release();
    return CurlList(longer);
}

CurlHandle NewCurlHandle() {
    if (Curl().EasyInit == nullptr)
        return {};
    std::call_once(globalInit, [] { Curl().GlobalInit(CURL_GLOBAL_DEFAULT); });
    CurlHandle handle(Curl().EasyInit());
    if (!handle)
        return handle;
    CURL* h = handle.get();
    CurlSetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    CurlSetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    CurlSetopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    CurlSetopt(h, CURLOPT_NOSIGNAL, 1L);
    CurlSetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    CurlSetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    const QString extra = extraCaFile();
    if (!extra.isEmpty()) {
        // Trusted in addition to the system store: a CA blob would replace it, so the extra
        // authority is given as the file and the system folder stays the path.
        CurlSetopt(h, CURLOPT_CAINFO, QFile::encodeName(extra).constData());
        CurlSetopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    return handle;
}

} // namespace platform
