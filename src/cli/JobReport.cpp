#include "cli/JobReport.h"

#include "app/PathBytes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A JSON value in compact form: the array's brackets around it are cut away.
QByteArray JsonText(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace

QByteArray JobJsonLine(const TJobRecord& record) {
    // Written key by key: QJsonObject would sort the keys, and a person reads the source first.
    // Milliseconds are all a person or a scheduler can use.
    const double seconds = std::round(record.Seconds * 1000.0) / 1000.0;
    return "{\"source\":" + JsonText(record.Source) +
           ",\"outputs\":" + JsonText(QJsonArray::fromStringList(record.Outputs)) +
           ",\"result\":" + JsonText(record.Result) + ",\"seconds\":" + JsonText(seconds) +
           ",\"error\":" + JsonText(record.Error) +
           (record.Device.isEmpty() ? QByteArray()
                                    : ",\"device\":" + JsonText(record.Device)) +
           "}\n";
}

namespace {
// Whether the file can be opened for reading, asked of the system with the name's own bytes.
bool Readable(const QString& source) {
    const int fd = ::open(EncodePathText(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
} // namespace

QString JobErrorText(const QString& result, const QString& source, const QStringList& console) {
    if (result == QStringLiteral("OK"))
        return {};
    if (result == QStringLiteral("Stopped"))
        return QStringLiteral("Stopped before the end");
    const QByteArray bytes = EncodePathText(source);
    if (::access(bytes.constData(), F_OK) != 0)
        return QStringLiteral("No such file");
    if (IsFolderPath(source))
        return QStringLiteral("A folder without audio files");
    if (!Readable(source))
        return QStringLiteral("The file cannot be read");
    for (auto line = console.crbegin(); line != console.crend(); ++line) {
        const QString text = line->trimmed();
        if (text.contains(QStringLiteral("error"), Qt::CaseInsensitive) ||
            text.contains(QStringLiteral("could not"), Qt::CaseInsensitive))
            return text;
    }
    for (auto line = console.crbegin(); line != console.crend(); ++line)
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    return QStringLiteral("The recognizer wrote no output");
}
