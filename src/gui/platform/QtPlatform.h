#pragma once
// The real dialog and shell layers, on Qt widgets and the desktop's services.

#include "core/platform/Dialogs.h"
#include "core/platform/Shell.h"

#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace platform {

// The boxes QtDialogs shows, built without being shown so that what they hold can be looked at.
// Their texts are plain text whatever they look like: messages carry file names, error texts and
// replies from the network, and markup in those must never turn into links or pictures.
std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, const QString& caption, int flags,
                                            QWidget* parent);
// The Yes and No buttons are the box's standard ones, in that order, captions replaced.
std::unique_ptr<QMessageBox> makeConfirmation(const QString& message, DialogKind kind,
                                              const QStringList& buttonCaptions,
                                              const QString& title, QWidget* parent);
// Yes, No and Cancel, in that order, captions replaced; Escape is Cancel.
std::unique_ptr<QMessageBox> makeQuestionWithCancel(const QString& message, DialogKind kind,
                                                    const QStringList& buttonCaptions,
                                                    const QString& title, QWidget* parent);
std::unique_ptr<QMessageBox> makeExceptionBox(const QString& message, QWidget* parent);
// The dialog openFiles shows: several existing files, the filter's entries, the default
// extension.
std::unique_ptr<QFileDialog> makeOpenFilesDialog(const QString& title, const QString& filter,
                                                 const QString& defaultExtension, QWidget* parent);

class QtDialogs final : public IDialogs {
public:
    void messageBox(const QString& text, const QString& caption, int flags) override;
    int captionedMessageDialog(const QString& message, DialogKind kind,
                               const QStringList& buttonCaptions, const QString& title) override;
    int questionWithCancel(const QString& message, DialogKind kind,
                           const QStringList& buttonCaptions, const QString& title) override;
    void showException(const QString& message) override;
    QStringList openFiles(const QString& title, const QString& filter,
                          const QString& defaultExtension) override;
    QStringList pickFolders(const QString& title, const QString& okCaption, bool multiple) override;
    void setPickerStartFolder(const QString& folder) override;
    void pushBusyCursor() override;
    void popBusyCursor() override;

private:
    QString FPickerStartFolder;
};

class QtShell final : public IShell {
public:
    bool openUrl(const QUrl& url) override;
    bool showInFileManager(const QString& filePath) override;
    bool exploreFolder(const QString& folderPath) override;
    bool showProperties(const QString& filePath) override;
    bool openInTextEditor(const QString& filePath) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingFolder = {}) override;
    void beep() override;
};

// Turns a filter in the "Name|*.a;*.b|Other|*.*" form into Qt's "Name (*.a *.b);;Other (*)".
QString qtFileFilter(const QString& pipeFilter);

} // namespace platform
