#pragma once
// The conversion engine without a window: a "whisper" folder with the recognizer double and a
// base model file, an input and an output folder, the job list and the engine converting into
// the output folder.

#include "RecognizerDouble.h"
#include "TestEnvironment.h"
#include "core/app/engine/ConversionEngine.h"
#include "core/app/engine/JobListModel.h"
#include "core/app/settings/Folders.h"
#include "core/platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

struct EngineFixture {
    QTemporaryDir root;
    TJobListModel jobs;
    TConversionEngine engine{jobs};
    TJobSettings settings;

    EngineFixture() {
        QDir(root.path()).mkpath(QStringLiteral("whisper"));
        QDir(root.path()).mkpath(QStringLiteral("in"));
        QDir(root.path()).mkpath(QStringLiteral("out"));
        QDir(root.path()).mkpath(QStringLiteral("data"));
        if (!testenv::installRecognizerDouble(whisperFolder() + QStringLiteral("whisper-cli")))
            qFatal("cannot install the recognizer double");
        testenv::writeFile(whisperFolder() + QStringLiteral("ggml-base.bin"), "model");
        engine.setWhisperFolder(whisperFolder());
        engine.setDataFolder(root.filePath(QStringLiteral("data/")));
        engine.setWorkFolder(PrepareWorkFolder(platform::privateTempFolder()));
        settings.Destination = root.filePath(QStringLiteral("out"));
        engine.JobSettings = [this] { return settings; };
    }
    ~EngineFixture() { RemoveWorkFolder(engine.workFolder()); }
    QString whisperFolder() const { return root.filePath(QStringLiteral("whisper/")); }
    QString output(const QString& name) const {
        return root.filePath(QStringLiteral("out/")) + name;
    }
    // An input whose first line makes the double behave as the keys say.
    QString input(const QString& name, const QByteArray& keys = {}) const {
        const QString path = root.filePath(QStringLiteral("in/")) + name;
        testenv::writeFile(path, "#fake-whisper\n" + keys);
        return path;
    }
    QStringList results() const {
        QStringList r;
        for (int i = 0; i < jobs.count(); ++i)
            r << jobs.result(i);
        return r;
    }
    bool runToEnd(int ms = 60000) {
        QSignalSpy finished(&engine, &TConversionEngine::runFinished);
        if (!engine.Start())
            return false;
        return !finished.isEmpty() || finished.wait(ms);
    }
};
