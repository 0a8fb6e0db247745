/*
 * Computes SHA-1 or SHA-256 through libcrypto's digest interface, resolved at run time with
 * QLibrary rather than linked. crypto() loads the library once into a static table. A failed load
 * or any missing symbol leaves the table empty, and every later hash call throws. Each TSha1 owns
 * one digest context released by its Free deleter. reset() initialises it for the chosen kind, and
 * hex() finalises a copy, so the running digest stays usable.
 */
#include "core/models/Sha1.h"

#include <QByteArray>
#include <QLibrary>

#include <openssl/evp.h>

#include <stdexcept>
#include <type_traits>

namespace {

// libcrypto is opened with the first hash, not at start: the window has no use for it before a
// download. Its file name carries its interface version (libcrypto.so.3).
struct TCryptoApi {
    EVP_MD_CTX* (*ContextNew)() = nullptr;
    void (*ContextFree)(EVP_MD_CTX* context) = nullptr;
    int (*ContextCopy)(EVP_MD_CTX* out, const EVP_MD_CTX* in) = nullptr;
    const EVP_MD* (*Sha1)() = nullptr;
    const EVP_MD* (*Sha256)() = nullptr;
    int (*DigestInit)(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) = nullptr;
    int (*DigestUpdate)(EVP_MD_CTX* context, const void* data, size_t count) = nullptr;
    int (*DigestFinal)(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size) = nullptr;
};

TCryptoApi openCrypto() {
    // Version 3 makes QLibrary look for libcrypto.so.3 on Unix.
    QLibrary library(QStringLiteral("crypto"), 3);
    if (!library.load())
        return {};
    TCryptoApi api;
    // The resolved pointer is cast to the exact type of the field it fills, and the lambda reports
    // whether the symbol was found.
    const auto take = [&library](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.resolve(name));
        return entry != nullptr;
    };
    // The && chain stops at the first missing symbol.
    const bool complete =
        take(api.ContextNew, "EVP_MD_CTX_new") && take(api.ContextFree, "EVP_MD_CTX_free") &&
        take(api.ContextCopy, "EVP_MD_CTX_copy_ex") && take(api.Sha1, "EVP_sha1") &&
        take(api.Sha256, "EVP_sha256") &&
        take(api.DigestInit, "EVP_DigestInit_ex") && take(api.DigestUpdate, "EVP_DigestUpdate") &&
        take(api.DigestFinal, "EVP_DigestFinal_ex");
    // A partly filled table is discarded, so a null ContextNew reliably marks failure.
    return complete ? api : TCryptoApi{};
}

// Any thread: opens libcrypto once; throws when it cannot.
const TCryptoApi& crypto() {
    // The load is tried once; a failure is cached for the process and not retried.
    static const TCryptoApi api = openCrypto();
    if (api.ContextNew == nullptr)
        throw std::runtime_error("SHA-1 is not available: libcrypto.so.3 cannot be opened");
    return api;
}

} // namespace

void TSha1::Free::operator()(evp_md_ctx_st* context) const {
    crypto().ContextFree(context);
}

TSha1::TSha1(THashKind kind) : FContext(crypto().ContextNew()), FKind(kind) {
    // A null context from libcrypto is reported as an allocation failure.
    if (!FContext)
        throw std::bad_alloc();
    reset();
}

TSha1::~TSha1() = default;

void TSha1::reset() {
    // Each call re-initialises the context, discarding any bytes added before.
    const EVP_MD* digest = FKind == THashKind::Sha256 ? crypto().Sha256() : crypto().Sha1();
    if (crypto().DigestInit(FContext.get(), digest, nullptr) != 1)
        throw std::runtime_error("SHA-1 or SHA-256 is not available");
}

void TSha1::addData(QByteArrayView bytes) {
    crypto().DigestUpdate(FContext.get(), bytes.data(), size_t(bytes.size()));
}

QString TSha1::hex() const {
    // The result is read from a copy, so more data may still follow.
    const std::unique_ptr<evp_md_ctx_st, Free> copy(crypto().ContextNew());
    // EVP_MAX_MD_SIZE fits either digest. The length comes back as 20 or 32 bytes, which gives 40
    // or 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Any failure while copying or finalising returns an empty string instead of throwing.
    if (!copy || crypto().ContextCopy(copy.get(), FContext.get()) != 1 ||
        crypto().DigestFinal(copy.get(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
