/*
 * Builds the labelled lines of a file's properties from QFileInfo and the MIME database, with size
 * and permissions formatted by SizeText and PermissionText.
 */
#include "core/platform/FileProperties.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

namespace platform {

QString PermissionText(QFileDevice::Permissions permissions) {
    const struct {
        QFileDevice::Permission flag;
        char letter;
    } bits[] = {{QFileDevice::ReadOwner, 'r'},  {QFileDevice::WriteOwner, 'w'},
                {QFileDevice::ExeOwner, 'x'},   {QFileDevice::ReadGroup, 'r'},
                {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
                {QFileDevice::ReadOther, 'r'},  {QFileDevice::WriteOther, 'w'},
                {QFileDevice::ExeOther, 'x'}};
    QString text;
    // The nine flags run in owner, group, other order; a set flag gives its letter and a clear one
    // gives "-", so mode 0750 gives "rwxr-x---".
    for (const auto& bit : bits)
        text += QLatin1Char(permissions.testFlag(bit.flag) ? bit.letter : '-');
    return text;
}

QString SizeText(qint64 bytes) {
    const QLocale locale;
    const QString exact = locale.toString(bytes) + QStringLiteral(" bytes");
    // Below 1024 the formatted size would only repeat the byte count, so 500 gives "500 bytes"
    // alone, while 1536 gives "1.5 KiB (1,536 bytes)" in an English locale.
    if (bytes < 1024)
        return exact;
    return locale.formattedDataSize(bytes) + QStringLiteral(" (") + exact + QLatin1Char(')');
}

QList<TFileProperty> FileProperties(const QString& filePath) {
    const QFileInfo info(filePath);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    // An invalid or default MIME type is replaced by the suffix: "flac" gives "FLAC File", and no
    // suffix gives "File".
    QString type = mime.isValid() && !mime.isDefault() ? mime.comment() : QString();
    if (type.isEmpty())
        type = info.suffix().isEmpty() ? QStringLiteral("File")
                                       : info.suffix().toUpper() + QStringLiteral(" File");
    return {
        {QStringLiteral("Name"), info.fileName()},
        {QStringLiteral("Folder"), QDir::toNativeSeparators(info.absolutePath())},
        {QStringLiteral("Size"), SizeText(info.size())},
        {QStringLiteral("Type"), type},
        {QStringLiteral("Modified"), QLocale().toString(info.lastModified(), QLocale::LongFormat)},
        {QStringLiteral("Permissions"), PermissionText(info.permissions())},
    };
}

} // namespace platform
