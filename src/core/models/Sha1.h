#pragma once
// SHA-1 of a stream of bytes, through OpenSSL's libcrypto: its SHA-1 uses the processor's hash
// instructions where there are any, about three times the speed of Qt's own, which matters when
// gigabytes are hashed as they arrive. libcrypto is opened with the first TSha1 (see Sha1.cpp).
// The speaker models are published with SHA-256 sums instead: the same class computes that.

#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

enum class THashKind { Sha1, Sha256 };

// The kind of a published sum by its length in hex digits (40: SHA-1, 64: SHA-256).
inline THashKind HashKindOfHex(const QString& hex) {
    return hex.size() == 64 ? THashKind::Sha256 : THashKind::Sha1;
}
inline QString HashKindName(THashKind kind) {
    return kind == THashKind::Sha256 ? QStringLiteral("SHA-256") : QStringLiteral("SHA-1");
}

class TSha1 {
public:
    explicit TSha1(THashKind kind = THashKind::Sha1);
    ~TSha1();
    TSha1(const TSha1&) = delete;
    TSha1& operator=(const TSha1&) = delete;

    void reset();
    void addData(QByteArrayView bytes);
    // Lower-case hex of the bytes added so far.
    QString hex() const;

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> FContext;
    THashKind FKind;
};
