#include "cli/JobReport.h"

#include "core/platform/PathBytes.h"
#include "core/process/DosCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {
// QJsonDocument escapes the C0 controls but writes DEL and the C1 set (U+0080..U+009F) as they
// are, and a terminal showing the lines could obey those: they are escaped too, which reads back
// as the same text. Both occur only inside strings, DEL as its byte, the C1 set as C2 80..C2 9F.
QByteArray EscapeControls(const QByteArray& json) {
    QByteArray out;
    out.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<uchar>(json.at(i));
        const auto next = i + 1 < json.size() ? static_cast<uchar>(json.at(i + 1)) : uchar(0);
        if (byte == 0x7f) {
            out += "\\u007f";
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            out += "\\u00" + QByteArray::number(next, 16);
            ++i;
        } else {
            out += char(byte);
        }
    }
    return out;
}

// A JSON value in compact form: the array's brackets around it are cut away.
QByteArray JsonText(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return EscapeControls(array.mid(1, array.size() - 2));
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
           (record.Device.isEmpty() ? QByteArray() : ",\"device\":" + JsonText(record.Device)) +
           (record.Aligned
                ? ",\"aligned\":" + JsonText(std::floor(*record.Aligned * 100.0 + 1e-9) / 100.0)
                : QByteArray()) +
           (record.LyricsEmbedded ? ",\"lyrics_embedded\":" + JsonText(*record.LyricsEmbedded) +
                                        ",\"lyrics_note\":" + JsonText(record.LyricsNote)
                                  : QByteArray()) +
           (record.Speakers ? ",\"speakers\":" + JsonText(*record.Speakers) : QByteArray()) +
           (record.SpeakerNote.isEmpty() ? QByteArray()
                                         : ",\"speaker_note\":" + JsonText(record.SpeakerNote)) +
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

QString JobErrorText(const QString& result, const QString& source, const QStringList& console,
                     int recognizerSignal, const QString& reason) {
    if (result == QStringLiteral("OK") || result == QStringLiteral("Skipped"))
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
    // A crash is the reason, whatever the recognizer printed before it.
    if (recognizerSignal != 0)
        return QStringLiteral("The recognizer ended with ") + SignalText(recognizerSignal);
    if (!reason.isEmpty())
        return reason;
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
