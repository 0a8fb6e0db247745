/*
 * Keeps the process-wide dialog and shell layers that dialogs() and shell() hand out. Each starts
 * as a quiet object that only logs through qWarning, or answers No, empty or false. setDialogs and
 * setShell install another object by raw pointer, so it must outlive its use.
 */
#include "core/platform/Dialogs.h"
#include "core/platform/Shell.h"

#include <QDebug>

namespace platform {
namespace {

// Answers without showing anything; used until the application installs the real layer.
class QuietDialogs final : public IDialogs {
public:
    void messageBox(const QString& text, const QString& caption, int) override {
        qWarning().noquote() << caption << ":" << text;
    }
    int captionedMessageDialog(const QString& message, DialogKind, const QStringList&,
                               const QString&) override {
        // Every confirmation is refused, so code run before the real layer exists takes its No
        // branch.
        qWarning().noquote() << "confirmation answered No:" << message;
        return IDNO;
    }
    void showException(const QString& message) override { qWarning().noquote() << message; }
    // Picking gives empty lists, so nothing is opened.
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QStringList pickFolders(const QString&, const QString&, bool) override { return {}; }
    void pushBusyCursor() override {}
    void popBusyCursor() override {}
};

class QuietShell final : public IShell {
public:
    // Every shell action does nothing and reports failure.
    bool openUrl(const QUrl&) override { return false; }
    bool showInFileManager(const QString&) override { return false; }
    bool exploreFolder(const QString&) override { return false; }
    bool showProperties(const QString&) override { return false; }
    bool openInTextEditor(const QString&) override { return false; }
    bool startDetached(const QString&, const QStringList&, const QString&) override {
        return false;
    }
    void beep() override {}
};

QuietDialogs quietDialogs;
QuietShell quietShell;
IDialogs* currentDialogs = &quietDialogs;
IShell* currentShell = &quietShell;

} // namespace

IDialogs& dialogs() {
    return *currentDialogs;
}
void setDialogs(IDialogs* impl) {
    // Null puts the quiet layer back, so dialogs() and shell() never dereference null.
    currentDialogs = impl ? impl : &quietDialogs;
}

IShell& shell() {
    return *currentShell;
}
void setShell(IShell* impl) {
    currentShell = impl ? impl : &quietShell;
}

} // namespace platform
