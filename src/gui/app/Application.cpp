/*
 * Wraps Qt's event delivery so that an exception escaping any handler is shown in the platform
 * error box instead of ending the program; that event then counts as not handled.
 */
#include "gui/app/Application.h"

#include "core/platform/Dialogs.h"
#include "core/platform/Exception.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        platform::dialogs().showException(e.message());
    } catch (const std::exception& e) {
        platform::dialogs().showException(QString::fromUtf8(e.what()));
    }
    // Reached only after an exception was shown; false tells Qt the event was not handled.
    return false;
}
