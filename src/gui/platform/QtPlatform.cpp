/*
 * Implements the dialog and shell services on Qt widgets and the desktop's session bus. Each
 * dialog method builds its box through a make* function, which sets plain text, icon and buttons,
 * then runs it modally over the active window. It maps the clicked button back to IDYES, IDNO or
 * IDCANCEL. Showing a file or its properties first checks whether a FileManager1 service is
 * running or can be started on the session bus. That service is called without waiting, and the
 * code falls back to QDesktopServices or its own properties window when the call fails.
 * qtFileFilter turns the pipe-separated filters that openFiles receives into Qt's name filters.
 */
#include "gui/platform/QtPlatform.h"

#include "core/platform/FileProperties.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace platform {

namespace {
// Bits outside the mask are dropped. A masked value that is none of the three icon constants gives
// a box without an icon.
QMessageBox::Icon iconOf(int flags) {
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Every enumerator has a case; the return after the switch only serves a value outside them, such
// as one cast from an int.
QMessageBox::Icon iconOf(DialogKind kind) {
    switch (kind) {
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Qt would guess the format of each text (Qt::AutoText) and render anything that looks like HTML.
std::unique_ptr<QMessageBox> plainBox(QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QWidget* parent) {
    // The unique_ptr owns the box even though it has a parent; deleting a QObject removes it from
    // its parent, so the box is freed once.
    auto box = std::make_unique<QMessageBox>(parent);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(icon);
    box->setWindowTitle(title);
    box->setText(text);
    box->setStandardButtons(buttons);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, const QString& caption, int flags,
                                            QWidget* parent) {
    return plainBox(iconOf(flags), caption, text, QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> makeConfirmation(const QString& message, DialogKind kind,
                                              const QStringList& buttonCaptions,
                                              const QString& title, QWidget* parent) {
    auto box = plainBox(iconOf(kind), title, message, QMessageBox::NoButton, parent);
    // Captions are applied by position to buttons that keep their Yes and No roles. {"Ja", "Nein"}
    // relabels Yes and No; a single caption leaves No with Qt's own text, and extra captions are
    // ignored. The result is read by role, never by caption text.
    const QList<QAbstractButton*> inOrder{box->addButton(QMessageBox::Yes),
                                          box->addButton(QMessageBox::No)};
    for (qsizetype i = 0; i < inOrder.size() && i < buttonCaptions.size(); ++i)
        inOrder[i]->setText(buttonCaptions[i]);
    return box;
}

std::unique_ptr<QMessageBox> makeQuestionWithCancel(const QString& message, DialogKind kind,
                                                    const QStringList& buttonCaptions,
                                                    const QString& title, QWidget* parent) {
    auto box = plainBox(iconOf(kind), title, message, QMessageBox::NoButton, parent);
    const QList<QAbstractButton*> inOrder{box->addButton(QMessageBox::Yes),
                                          box->addButton(QMessageBox::No),
                                          box->addButton(QMessageBox::Cancel)};
    for (qsizetype i = 0; i < inOrder.size() && i < buttonCaptions.size(); ++i)
        inOrder[i]->setText(buttonCaptions[i]);
    // Escape then clicks Cancel, so closing the box by keyboard counts as IDCANCEL.
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QMessageBox> makeExceptionBox(const QString& message, QWidget* parent) {
    // An exception message brings no title of its own, so the application name is the caption.
    return plainBox(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
}

void QtDialogs::messageBox(const QString& text, const QString& caption, int flags) {
    // The box is parented to the active window so it sits modal over it; the temporary unique_ptr
    // deletes the box when the statement ends.
    makeMessageBox(text, caption, flags, QApplication::activeWindow())->exec();
}

int QtDialogs::captionedMessageDialog(const QString& message, DialogKind kind,
                                      const QStringList& buttonCaptions, const QString& title) {
    const auto box =
        makeConfirmation(message, kind, buttonCaptions, title, QApplication::activeWindow());
    box->exec();
    // Anything but a click on Yes, including closing the box from its title bar, counts as IDNO.
    return box->clickedButton() == box->button(QMessageBox::Yes) ? IDYES : IDNO;
}

int QtDialogs::questionWithCancel(const QString& message, DialogKind kind,
                                  const QStringList& buttonCaptions, const QString& title) {
    const auto box =
        makeQuestionWithCancel(message, kind, buttonCaptions, title, QApplication::activeWindow());
    box->exec();
    // Yes gives IDYES and No gives IDNO. Cancel, Escape or a close without any clicked button (a
    // null clickedButton) all end as IDCANCEL.
    if (box->clickedButton() == box->button(QMessageBox::Yes))
        return IDYES;
    return box->clickedButton() == box->button(QMessageBox::No) ? IDNO : IDCANCEL;
}

void QtDialogs::showException(const QString& message) {
    makeExceptionBox(message, QApplication::activeWindow())->exec();
}

std::unique_ptr<QFileDialog> makeOpenFilesDialog(const QString& title, const QString& filter,
                                                 const QString& defaultExtension, QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The converted filter is split back into one entry per name. For example,
    // "Sounds|*.wav;*.mp3" gives the single entry "Sounds (*.wav *.mp3)".
    dialog->setNameFilters(qtFileFilter(filter).split(QStringLiteral(";;")));
    dialog->setDefaultSuffix(defaultExtension);
    return dialog;
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter,
                                 const QString& defaultExtension) {
    const auto dialog =
        makeOpenFilesDialog(title, filter, defaultExtension, QApplication::activeWindow());
    // A cancelled dialog gives an empty list, the same as no selection.
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

QStringList QtDialogs::pickFolders(const QString& title, const QString& okCaption, bool multiple) {
    QFileDialog dialog(QApplication::activeWindow(), title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, okCaption);
    // The start folder is only applied once one has been set; until then Qt chooses where the
    // dialog opens.
    if (!FPickerStartFolder.isEmpty())
        dialog.setDirectory(FPickerStartFolder);
    if (multiple) {
        // The desktop's folder picker takes one folder; the widget-based one can take several.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Extended selection on the dialog's list and tree views lets Ctrl and Shift add folders
        // to the choice.
        for (auto* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // In Directory mode selectedFiles holds the chosen folders.
    return dialog.selectedFiles();
}

void QtDialogs::setPickerStartFolder(const QString& folder) {
    FPickerStartFolder = folder;
}

void QtDialogs::pushBusyCursor() {
    // Qt stacks override cursors, so each push needs exactly one popBusyCursor; nested busy
    // sections unwind in order.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}
void QtDialogs::popBusyCursor() {
    QApplication::restoreOverrideCursor();
}

bool QtShell::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// True when a file manager answers on the session bus now or the bus can start one.
bool fileManagerOnBus() {
    // With no session bus, or no bus interface, the file manager counts as absent and the callers
    // take their fallback at once.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* const registry = bus.isConnected() ? bus.interface() : nullptr;
    if (!registry)
        return false;
    if (registry->isServiceRegistered(kFileManagerService))
        return true;
    // A blocking call to the bus itself. A name listed as activatable is started by the bus on the
    // first call to it, so the later asynchronous call can still succeed.
    const QDBusReply<QStringList> startable =
        registry->call(QStringLiteral("ListActivatableNames"));
    return startable.isValid() && startable.value().contains(kFileManagerService);
}

// Asks the file manager without waiting for it (starting one can take seconds); when the call
// fails after all, fallback runs on the interface thread.
void askFileManager(const QString& method, const QString& filePath,
                    std::function<void()> fallback) {
    // The FileManager1 interface has the same name as its service, so kFileManagerService serves
    // as both.
    QDBusMessage message = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                          kFileManagerService, method);
    // The method takes a list of URIs, here only this file as a file: URL, and a second string,
    // passed empty.
    message << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // Parented to the application so the watcher outlives this function; it deletes itself once a
    // reply or an error arrives.
    auto* const watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(message), QCoreApplication::instance());
    // The watcher is the connection's context, so the lambda, and the fallback moved into it, go
    // away with the watcher.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback = std::move(fallback)] {
                         if (watcher->isError())
                             fallback();
                         watcher->deleteLater();
                     });
}

// Our own window for a file's properties, for desktops whose file manager offers none.
void showOwnProperties(const QString& filePath) {
    // Non-modal and on the heap; WA_DeleteOnClose frees it when closed, so nothing here keeps a
    // pointer to it.
    auto* const window = new QDialog(QApplication::activeWindow());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("FilePropertiesWindow"));
    window->setWindowTitle(QFileInfo(filePath).fileName());
    auto* const layout = new QVBoxLayout(window);
    auto* const form = new QFormLayout;
    // One form row per property, in the order FileProperties gives them. Values are plain,
    // mouse-selectable text, since they come from the file and its name.
    for (const TFileProperty& line : FileProperties(filePath)) {
        auto* const value = new QLabel(line.value, window);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(line.label + QLatin1Char(':'), value);
    }
    layout->addLayout(form);
    auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    // The Close button emits rejected, which closes the window and so deletes it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->setModal(false);
    window->show();
}

} // namespace

bool QtShell::showInFileManager(const QString& filePath) {
    // absolutePath is the folder holding the file; for "/data/a.wav" that is "/data".
    const QString folder = QFileInfo(filePath).absolutePath();
    // Without a file manager on the bus the folder is opened instead, and the result tells whether
    // that worked.
    if (!fileManagerOnBus())
        return exploreFolder(folder);
    askFileManager(QStringLiteral("ShowItems"), filePath,
                   [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    // True as soon as the request is sent. A later failure is not reported to the caller; the
    // fallback opens the folder instead.
    return true;
}

bool QtShell::exploreFolder(const QString& folderPath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
}

bool QtShell::showProperties(const QString& filePath) {
    // Without a bus file manager the own properties window is shown straight away.
    if (!fileManagerOnBus()) {
        showOwnProperties(filePath);
        return true;
    }
    askFileManager(QStringLiteral("ShowItemProperties"), filePath,
                   [filePath] { showOwnProperties(filePath); });
    // As with showing the item, a failed call later shows the own window rather than changing this
    // result.
    return true;
}

bool QtShell::openInTextEditor(const QString& filePath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(filePath));
}

bool QtShell::startDetached(const QString& program, const QStringList& arguments,
                            const QString& workingFolder) {
    // The started program runs on independently of this application; the result only says whether
    // it was started.
    return QProcess::startDetached(program, arguments, workingFolder);
}

void QtShell::beep() {
    QApplication::beep();
}

// Names and patterns alternate between the pipes. "Sounds|*.wav;*.mp3|All|*.*" gives the pairs
// (Sounds, *.wav;*.mp3) and (All, *.*), and so "Sounds (*.wav *.mp3);;All (*)". A trailing name
// without patterns is dropped by the i + 1 bound, and an input without a pipe gives an empty
// result.
QString qtFileFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Only a pattern list that is exactly "*.*" becomes "*", which also matches files without
        // an extension; "*.*" inside a longer list stays as it is.
        if (patterns == QStringLiteral("*.*"))
            patterns = QStringLiteral("*");
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace platform
