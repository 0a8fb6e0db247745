#include "core/app/media/LaunchArguments.h"
#include "core/platform/NamedMutex.h"
#include "gui/app/AppForm.h"
#include "gui/app/Application.h"
#include "gui/platform/QtAudioPlayer.h"
#include "gui/platform/QtPlatform.h"

#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>

int main(int argc, char** argv) {
    // Created and held for the process's life; whether another copy holds it is not examined.
    const platform::NamedMutex mutex(QStringLiteral("KESTRANE_Veltrino"));
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrino"));
    QApplication::setDesktopFileName(QStringLiteral("veltrino"));
    // What is left once Qt has taken its own options: the files of "Open With".
    const QStringList launchPaths = LaunchPaths(ArgumentBytes(argc, argv), CurrentFolderText());
    platform::QtDialogs dialogs;
    platform::QtShell shell;
    platform::setDialogs(&dialogs);
    platform::setShell(&shell);
    platform::installQtAudioPlayer();

    TAppForm form;
    form.resize(789, 491 + form.menuBar()->sizeHint().height());
    form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                         form.screen()->availableGeometry()));
    form.show();
    // After the first paint: a long folder scan or a question must not hold up the window.
    QTimer::singleShot(0, &form, [&form, launchPaths] { form.Launched(launchPaths); });
    const int result = app.exec();
    platform::setDialogs(nullptr);
    platform::setShell(nullptr);
    platform::setAudioPlayerFactory({});
    return result;
}
