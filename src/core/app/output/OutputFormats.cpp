/*
 * Every lookup scans one table of format rows, built on first use, and hands out pointers into it.
 * Keys and extensions match in any letter case, settings values only exactly, and the first match
 * in table order wins. Registering appends a row or overwrites one in place, so pointers already
 * handed out stay valid and see the new contents. Reading a transcript chains the extension
 * lookup, the line loader and the row's reader, and turns each failure into a problem that names
 * the file.
 */
#include "core/app/output/OutputFormats.h"

#include "core/app/output/TextEncoding.h"
#include "core/app/output/formats/AssFormat.h"
#include "core/app/output/formats/JsonFormat.h"
#include "core/app/output/formats/LrcFormat.h"
#include "core/app/output/formats/SrtFormat.h"
#include "core/app/output/formats/TextFormat.h"
#include "core/app/output/formats/TtmlFormat.h"
#include "core/app/output/formats/VttFormat.h"

#include <QFileInfo>

namespace {

// A std::deque, because push_back never moves the rows already in it; a vector could reallocate
// and leave earlier pointers dangling.
std::deque<TOutputFormat>& table() {
    // The window's output choice offers the first four; the others only the "Also Write" menu.
    static std::deque<TOutputFormat> formats{LrcFormat(), SrtFormat(),  VttFormat(), TextFormat(),
                                             JsonFormat(), AssFormat(), TtmlFormat()};
    return formats;
}

} // namespace

const std::deque<TOutputFormat>& OutputFormats() {
    return table();
}

const TOutputFormat* OutputFormatOfKey(QStringView key) {
    for (const TOutputFormat& format : table())
        if (format.Key.compare(key, Qt::CaseInsensitive) == 0)
            return &format;
    return nullptr;
}

const TOutputFormat* OutputFormatOfSetting(QStringView value) {
    for (const TOutputFormat& format : table())
        if (format.SettingValue == value)
            return &format;
    return nullptr;
}

const TOutputFormat* OutputFormatOfExtension(QStringView extension) {
    for (const TOutputFormat& format : table())
        if (format.Extension.compare(extension, Qt::CaseInsensitive) == 0)
            return &format;
    return nullptr;
}

QList<const TOutputFormat*> OutputFormatsOf(const QStringList& keys) {
    QList<const TOutputFormat*> formats;
    for (const QString& key : keys) {
        const TOutputFormat* format = OutputFormatOfKey(key);
        // contains compares pointers, so keys naming one row in different cases count once:
        // {"SRT", "srt", "xyz"} gives the SRT row alone.
        if (format && !formats.contains(format))
            formats.append(format);
    }
    // Nothing known, an empty list included, falls back to the first row, so the result is never
    // empty.
    if (formats.isEmpty())
        formats.append(&table().front());
    return formats;
}

QStringList OutputFormatKeys() {
    QStringList keys;
    for (const TOutputFormat& format : table())
        keys.append(format.Key);
    return keys;
}

void RegisterOutputFormat(const TOutputFormat& format) {
    for (TOutputFormat& known : table()) {
        // An exact comparison, unlike OutputFormatOfKey: a key that differs only in letter case
        // adds a second row.
        if (known.Key == format.Key) {
            known = format;
            return;
        }
    }
    table().push_back(format);
}

// problem is written on every failure path without a null check, so a caller must pass one.
std::optional<TTranscript> ReadTranscriptFile(const QString& path, QString* problem) {
    const QString suffix = QFileInfo(path).suffix();
    // suffix comes without its dot, so one is put in front to match Extension; a name without a
    // suffix gives ".".
    const TOutputFormat* format = OutputFormatOfExtension(QLatin1Char('.') + suffix);
    if (!format || !format->Read) {
        *problem = QStringLiteral("%1 is not a lyrics or subtitle file Veltrino reads")
                       .arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    QStringList lines;
    try {
        lines = LoadOutputLines(path);
    } catch (const ELoadLines& e) {
        *problem = QStringLiteral("%1 cannot be read: %2")
                       .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(e.what()));
        return std::nullopt;
    }
    QString why;
    std::optional<TTranscript> transcript = format->Read(lines, &why);
    if (!transcript) {
        *problem = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why);
        return std::nullopt;
    }
    // A format that names its source (JSON) keeps that name; the others are named by the file.
    if (transcript->Source.isEmpty())
        transcript->Source = path;
    return transcript;
}
