/*
 * Implements the about window's sliding-panel timer interval, the online help path and the rule
 * that swallows a menu button's re-click. The last of these keeps only the most recently closed
 * button/menu pair and its close time.
 */
#include "core/services/about/AboutRules.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

int EggTimerInterval(double screenDpi, double windowDpi) {
    // A zero or negative window DPI would divide by zero or flip the sign, so the unscaled 5 ms is
    // used instead.
    if (windowDpi <= 0)
        return 5;
    // nearbyint follows the current rounding mode, which is to-nearest-even unless someone
    // changed it; state it rather than trust it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Example: screen 144, window 96 gives 7.5, which rounds to 8; screen 96, window 192 gives
    // 2.5, which rounds to 2.
    const double rounded = std::nearbyint(5.0 * screenDpi / windowDpi);
    std::fesetround(saved);
    // Example: screen 96, window 1000 gives 0.48, which rounds to 0 and is then raised to 1.
    return std::max(1, static_cast<int>(rounded));
}

QString HelpPath(const QString& productName) {
    QString name = productName;
    for (QChar& c : name) {
        // Only ASCII A–Z are shifted down; every other character except a blank, accented capitals
        // included, is kept as it is.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
        else if (c == u' ')
            c = u'-';
    }
    return QStringLiteral("/help/") + name + QLatin1Char('/');
}

bool TDropDownMemory::SwallowClick(const void* button, const void* menu, std::uint32_t now) {
    if (button != FButton || menu != FMenu || FButton == nullptr)
        return false;
    // Example of the unsigned difference: FClosedAt 0xFFFFFFF0 and now 5 give 21, which is below
    // 100, so the click is swallowed.
    if (now - FClosedAt >= ReclickMs)
        return false;
    FButton = nullptr;
    FMenu = nullptr;
    return true;
}

void TDropDownMemory::MenuClosed(const void* button, const void* menu, std::uint32_t now) {
    FButton = button;
    FMenu = menu;
    FClosedAt = now;
}
