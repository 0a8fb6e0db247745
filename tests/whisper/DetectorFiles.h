#pragma once
// What the tests of the real recognizer with its voice detector need: whisper-cli and the
// detector's model from this tree, the tensor-less model from the shared test data.

#include "TestEnvironment.h"

#include <QFileInfo>
#include <QString>

struct TDetectorFiles {
    QString Tool;
    QString VadModel;
    QString Model;
};

// Fills AFiles; returns why a test must skip (empty when every file is there).
inline QString FindDetectorFiles(TDetectorFiles& AFiles) {
    AFiles.Tool = QStringLiteral(VELTRINO_WHISPER_CLI);
    if (!QFileInfo(AFiles.Tool).isExecutable())
        return QStringLiteral("whisper-cli is not built in this tree (%1); configure with "
                              "-DVELTRINO_WHISPER=ON")
            .arg(AFiles.Tool);
    AFiles.VadModel = QStringLiteral(VELTRINO_VAD_MODEL_FILE);
    if (!QFileInfo::exists(AFiles.VadModel))
        return QStringLiteral("the voice-activity model is not built in this tree (%1); build it "
                              "with -DVELTRINO_VAD_MODEL=ON")
            .arg(AFiles.VadModel);
    AFiles.Model = testenv::sharedTestData(QStringLiteral("for-tests-ggml-tiny.bin"));
    if (!QFileInfo::exists(AFiles.Model))
        return QStringLiteral("the test model is missing: put for-tests-ggml-tiny.bin into %1")
            .arg(QFileInfo(AFiles.Model).absolutePath());
    return {};
}
