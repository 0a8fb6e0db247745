#include "gui/app/InterfaceLanguage.h"

#include "core/platform/Dialogs.h"
#include "core/platform/Exception.h"
#include "core/services/translation/Translation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

// Qt's own texts (standard buttons, the file dialog, an edit field's menu) come from Qt's
// translations, named by locale: the locale of each language file that may ship.
QString qtLocaleOf(const QString& languageName) {
    static const QHash<QString, QString> locales{
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("pt_BR")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("Ukrainian"), QStringLiteral("uk")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Arabic"), QStringLiteral("ar")},
        {QStringLiteral("Hindi"), QStringLiteral("hi")},
        {QStringLiteral("Indonesian"), QStringLiteral("id")},
        {QStringLiteral("Vietnamese"), QStringLiteral("vi")},
        {QStringLiteral("ChineseSimplified"), QStringLiteral("zh_CN")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("zh_TW")},
        {QStringLiteral("Japanese"), QStringLiteral("ja")},
        {QStringLiteral("Korean"), QStringLiteral("ko")},
    };
    return locales.value(languageName);
}

// Qt's translation for the loaded language, installed for the process's life; none for English.
void ApplyQtTranslation() {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale =
        CurrentLanguagePath().isEmpty() ? QString() : qtLocaleOf(CurrentLanguageName());
    if (locale.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    // A language Qt has no translation for keeps Qt's own texts in English.
    if (translator->load(QStringLiteral("qtbase_") + locale,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        installed = std::move(translator);
    }
}

} // namespace

void LoadInterfaceLanguage() {
    try {
        LoadLanguageFile(QString());
    } catch (const Exception& e) {
        // A language file that exists but cannot be read: the interface stays English.
        platform::dialogs().showException(e.message());
    }
    ApplyLoadedLanguage();
}

void ApplyLoadedLanguage() {
    ApplyQtTranslation();
    const bool rightToLeft =
        !CurrentLanguagePath().isEmpty() && LanguageIsRightToLeft(CurrentLanguageName());
    QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}
