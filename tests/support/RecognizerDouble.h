#pragma once
// The recognizer double (fake_whisper.cpp) as tests use it: installed as a program folder's
// whisper-cli, and the arguments of every run it recorded (its args_file= key).

#include "TestEnvironment.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace testenv {

// Copies the double to tool (a path ending in whisper-cli) as an executable; false when it could
// not be copied.
inline bool installRecognizerDouble(const QString& tool) {
    QFile::remove(tool);
    return QFile::copy(QStringLiteral(VELTRINO_FAKE_WHISPER_CLI), tool) &&
           QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

// The runs the double recorded in its args file, each the list of its arguments.
inline QList<QStringList> recordedRuns(const QString& argsFile) {
    QList<QStringList> runs{{}};
    for (const QByteArray& line : readFile(argsFile).split('\n')) {
        if (line == "--")
            runs.append(QStringList());
        else if (!line.isEmpty())
            runs.last().append(QString::fromUtf8(line));
    }
    runs.removeLast();
    return runs;
}

} // namespace testenv
