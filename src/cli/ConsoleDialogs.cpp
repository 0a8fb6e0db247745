/*
 * Gives core code a dialog service without a window: messages, questions and exceptions all become
 * one "veltrino-cli:" line on standard error, and the file and folder pickers return empty lists
 * as if cancelled.
 */
#include "cli/ConsoleDialogs.h"

#include "cli/TerminalProgress.h"

#include <cstdio>

void PrintError(const QString& text) {
    QString line = text;
    line.replace(QStringLiteral("\r\r"), QStringLiteral(": "));
    std::fprintf(stderr, "veltrino-cli: %s\n", TerminalText(line).toLocal8Bit().constData());
    std::fflush(stderr);
}

void TConsoleDialogs::messageBox(const QString& text, const QString&, int) {
    PrintError(text);
}

int TConsoleDialogs::captionedMessageDialog(const QString& message, platform::DialogKind,
                                            const QStringList&, const QString&) {
    PrintError(message);
    // No is returned whatever buttons were offered.
    return platform::IDNO;
}

void TConsoleDialogs::showException(const QString& message) {
    PrintError(message);
}

QStringList TConsoleDialogs::openFiles(const QString&, const QString&, const QString&) {
    return {};
}

QStringList TConsoleDialogs::pickFolders(const QString&, const QString&, bool) {
    return {};
}
