/*
 * Gives another program a path it can take as text. A path whose bytes decode is used as it is;
 * otherwise a symlink named "audio" is made in a temporary folder the object owns. Path stays
 * empty when the folder or the link cannot be made.
 */
#include "core/app/media/ProgramPath.h"

#include "core/platform/PathBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

TProgramPath::TProgramPath(const QString& absolutePath) {
    if (!HasUndecodableBytes(absolutePath)) {
        FPath = absolutePath;
        return;
    }
    FLinkFolder = std::make_unique<QTemporaryDir>();
    if (!FLinkFolder->isValid())
        return;
    const QString link = FLinkFolder->filePath(QStringLiteral("audio"));
    if (::symlink(EncodePathText(absolutePath).constData(), QFile::encodeName(link).constData()) ==
        0)
        FPath = link;
}

TProgramPath::~TProgramPath() = default;
