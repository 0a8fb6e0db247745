#pragma once
// The files and folders a file manager hands the window on its command line ("Open With", the
// desktop file's %F). Each argument is a path whose bytes are kept (PathBytes.h); a relative one
// is taken from the folder the program was started in, and a "file://" address (a launcher that
// passes addresses) becomes its local path.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The paths of the arguments (the program's name left out), in their order; empty arguments give
// nothing.
QStringList LaunchPaths(const QList<QByteArray>& arguments, const QString& currentFolder);
// The arguments after the program's name, as the bytes the system passed.
QList<QByteArray> ArgumentBytes(int argc, const char* const* argv);
// The folder the program was started in, every byte of its name kept.
QString CurrentFolderText();
