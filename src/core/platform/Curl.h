#pragma once
// Shared set-up of libcurl handles: one global initialisation, and the TLS rules every request of
// the application follows (the server's certificate and host name are verified against the
// system's trust store, TLS 1.2 at the least).
//
// libcurl is opened on its first use, not when the program starts: it brings two dozen libraries
// of its own (TLS, Kerberos, LDAP, SSH, ...) whose loading was the largest part of the time
// before the window's first paint, and no request is made before then. Every call into libcurl
// goes through the functions here; the header is used for its types and constants only.

#include <QString>

#include <curl/curl.h>

#include <memory>
#include <type_traits>

namespace platform {

// The entry points of the opened libcurl; all null when it could not be opened.
struct TCurlApi {
    CURLcode (*GlobalInit)(long flags) = nullptr;
    CURL* (*EasyInit)() = nullptr;
    void (*EasyCleanup)(CURL* handle) = nullptr;
    CURLcode (*EasySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*EasyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    CURLcode (*EasyPerform)(CURL* handle) = nullptr;
    const char* (*EasyStrerror)(CURLcode code) = nullptr;
    curl_slist* (*SlistAppend)(curl_slist* list, const char* text) = nullptr;
    void (*SlistFreeAll)(curl_slist* list) = nullptr;
};
// Any thread: opens libcurl the first time (thread-safe) and gives its entry points.
const TCurlApi& Curl();

// A handle of its own for each request; freed with the pointer.
struct CurlDeleter {
    void operator()(CURL* handle) const { Curl().EasyCleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Initialises libcurl once per process (thread-safe) and returns a new handle with the TLS rules
// applied; null when libcurl cannot make one (or cannot be opened at all).
CurlHandle NewCurlHandle();

// curl_easy_setopt with the value's type kept: a long, a curl_off_t, a pointer or a callback, as
// the option wants. A plain int would be read as a long by libcurl: it is refused here.
template <class T> CURLcode CurlSetopt(CURL* handle, CURLoption option, T value) {
    static_assert(!std::is_integral_v<T> || std::is_same_v<T, long> ||
                      std::is_same_v<T, curl_off_t>,
                  "libcurl options take long or curl_off_t numbers");
    return Curl().EasySetopt(handle, option, value);
}
// curl_easy_getinfo into the variable of the info's type.
template <class T> CURLcode CurlGetinfo(CURL* handle, CURLINFO info, T* value) {
    return Curl().EasyGetinfo(handle, info, value);
}
inline CURLcode CurlPerform(CURL* handle) {
    return Curl().EasyPerform(handle);
}
inline const char* CurlErrorText(CURLcode code) {
    return Curl().EasyStrerror(code);
}

// A header list; freed with the pointer.
struct CurlListDeleter {
    void operator()(curl_slist* list) const { Curl().SlistFreeAll(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
// Appends a line to the list (which it takes over) and gives the list back; null when out of
// memory, the old list then freed.
CurlList CurlListAppend(CurlList list, const char* line);

// An extra certificate authority file trusted besides the system's; tests use it to trust their
// own local server. Empty: the system's store alone.
void setExtraCaFile(const QString& caFile);
QString extraCaFile();

} // namespace platform
