#pragma once
// SHA-1 of a stream of bytes, through OpenSSL's libcrypto: its SHA-1 uses the processor's hash
// instructions where there are any, about three times the speed of Qt's own, which matters when
// gigabytes are hashed as they arrive. libcrypto is opened with the first TSha1 (see Sha1.cpp).

#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

class TSha1 {
public:
    TSha1();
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
};
