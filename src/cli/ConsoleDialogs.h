#pragma once
// The dialog service for a program without windows: boxes become lines on standard error,
// questions are answered No and pickers are cancelled, so core code never waits for a person.

#include "core/platform/Dialogs.h"

class TConsoleDialogs final : public platform::IDialogs {
public:
    void messageBox(const QString& text, const QString& caption, int flags) override;
    int captionedMessageDialog(const QString& message, platform::DialogKind kind,
                               const QStringList& buttonCaptions, const QString& title) override;
    void showException(const QString& message) override;
    QStringList openFiles(const QString& title, const QString& filter,
                          const QString& defaultExtension) override;
    QStringList pickFolders(const QString& title, const QString& okCaption, bool multiple) override;
    void pushBusyCursor() override {}
    void popBusyCursor() override {}
};

// Writes "veltrino-cli: <text>" and a line end to standard error; the boxes' "\r\r" part
// separators become ": ".
void PrintError(const QString& text);
