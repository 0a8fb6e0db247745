#include "core/models/Sha1.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <stdexcept>

void TSha1::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

TSha1::TSha1() : FContext(EVP_MD_CTX_new()) {
    if (!FContext)
        throw std::bad_alloc();
    reset();
}

TSha1::~TSha1() = default;

void TSha1::reset() {
    if (EVP_DigestInit_ex(FContext.get(), EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 is not available");
}

void TSha1::addData(QByteArrayView bytes) {
    EVP_DigestUpdate(FContext.get(), bytes.data(), size_t(bytes.size()));
}

QString TSha1::hex() const {
    // The result is read from a copy, so more data may still follow.
    const std::unique_ptr<evp_md_ctx_st, Free> copy(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), FContext.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}
