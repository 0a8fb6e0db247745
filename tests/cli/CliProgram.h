#pragma once
// A test copy of veltrino-cli: a temporary program folder holding the built executable with a
// "whisper" folder beside it (the recognizer double or the real whisper-cli, and a base model),
// and a bounded way to run it and collect what it printed.

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

struct CliResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Standard error's lines without the empty last one.
    QList<QByteArray> errLines() const {
        QList<QByteArray> lines = err.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QList<QByteArray> outLines() const {
        QList<QByteArray> lines = out.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

class CliProgram {
public:
    // recognizer: the file installed as whisper/whisper-cli; model: copied as ggml-base.bin
    // (empty: a one-line stand-in, which the double accepts).
    bool install(const QString& recognizer, const QString& model = {}) {
        const QString whisper = folder() + QStringLiteral("/whisper");
        if (!FRoot.isValid() || !QDir().mkpath(whisper) || !QDir().mkpath(runtime()))
            return false;
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const bool copied = QFile::copy(QStringLiteral(VELTRINO_CLI), executable()) &&
                            QFile::copy(recognizer, whisper + QStringLiteral("/whisper-cli"));
        if (!copied)
            return false;
        QFile::setPermissions(whisper + QStringLiteral("/whisper-cli"),
                              QFile::permissions(recognizer));
        QFile::setPermissions(executable(), QFile::permissions(QStringLiteral(VELTRINO_CLI)));
        return model.isEmpty() ? testenv::writeFile(whisper + QStringLiteral("/ggml-base.bin"),
                                                    "stand-in model\n")
                               : QFile::copy(model, whisper + QStringLiteral("/ggml-base.bin"));
    }

    QString folder() const { return FRoot.filePath(QStringLiteral("program folder")); }
    QString executable() const { return folder() + QStringLiteral("/veltrino-cli"); }
    QString recognizer() const { return folder() + QStringLiteral("/whisper/whisper-cli"); }
    // The private runtime folder the program's work folder goes under.
    QString runtime() const { return FRoot.filePath(QStringLiteral("run")); }

    // Starts the program; the caller waits. Extra environment entries are "NAME=value".
    void start(QProcess& process, const QStringList& args, const QStringList& env = {}) const {
        prepare(process, env);
        process.start(executable(), args);
    }

    CliResult run(const QStringList& args, const QStringList& env = {},
                  int timeoutMs = 120000) const {
        QProcess process;
        start(process, args, env);
        return finish(process, timeoutMs);
    }

    // Runs a shell command line in the program's environment, with the program's path as $0 and
    // args as $1...: for arguments that are bytes no text can carry.
    CliResult runShell(const QString& script, const QStringList& args,
                       int timeoutMs = 120000) const {
        QProcess process;
        prepare(process, {});
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), script, executable()} + args);
        return finish(process, timeoutMs);
    }

private:
    void prepare(QProcess& process, const QStringList& env) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        for (const QString& entry : env)
            environment.insert(entry.section(QLatin1Char('='), 0, 0),
                               entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
    }

    static CliResult finish(QProcess& process, int timeoutMs) {
        CliResult result;
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QTemporaryDir FRoot;
};
