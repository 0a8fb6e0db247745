#pragma once
// The keys of the update check's per-user store, with the values a missing key reads as.

#include <QString>

namespace updatestore {

struct Key {
    QString name;
    QString defaultValue;
};

inline const Key ShowUpdate{QStringLiteral("ShowUpdate"), QStringLiteral("1")};
inline const Key LastUpdateCheck{QStringLiteral("LastUpdateCheck"), QString()};
inline const Key LastUpdateCheckCount{QStringLiteral("LastUpdateCheckCount"), QStringLiteral("0")};
inline const Key InstalledVersion{QStringLiteral("InstalledVersion"), QString()};
inline const Key HowMany{QStringLiteral("HowMany"), QStringLiteral("0")};
inline const Key CurrentVersion{QStringLiteral("CurrentVersion"), QString()};
inline const Key CurrentURL{QStringLiteral("CurrentURL"), QString()};
} // namespace updatestore
