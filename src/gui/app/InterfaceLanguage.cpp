#include "gui/app/InterfaceLanguage.h"

#include "core/platform/Dialogs.h"
#include "core/platform/Exception.h"
#include "core/services/translation/Translation.h"

#include <QGuiApplication>

void LoadInterfaceLanguage() {
    try {
        LoadLanguageFile(QString());
    } catch (const Exception& e) {
        // A language file that exists but cannot be read: the interface stays English.
        platform::dialogs().showException(e.message());
    }
    ApplyLanguageDirection();
}

void ApplyLanguageDirection() {
    const bool rightToLeft =
        !CurrentLanguagePath().isEmpty() && LanguageIsRightToLeft(CurrentLanguageName());
    QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}
