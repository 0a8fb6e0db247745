/*
 * Builds ffprobe's command line and reads lyrics out of its JSON answer. The answer's file-level
 * tags are searched first and then each stream's tags, and the first lyrics key holding a
 * non-blank string wins.
 */
#include "core/app/align/LyricsTag.h"

#include "core/process/CommandLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

bool isLyricsKey(const QString& key) {
    const QString lower = key.toLower();
    return lower == QStringLiteral("lyrics") || lower.startsWith(QStringLiteral("lyrics-")) ||
           lower == QStringLiteral("unsyncedlyrics") || lower == QStringLiteral("unsynced lyrics");
}

std::optional<QString> lyricsOfTags(const QJsonValue& tags) {
    const QJsonObject object = tags.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Non-string values and other keys are skipped; the first non-blank match in the object's
        // iteration order is returned untrimmed.
        if (!isLyricsKey(it.key()) || !it.value().isString())
            continue;
        const QString text = it.value().toString();
        if (!text.trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

} // namespace

QString FindFfprobe() {
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

QString LyricsTagCommandLine(const QString& ffprobe, const QString& input) {
    return QuoteArgument(ffprobe) +
           QStringLiteral(" -v error -hide_banner -show_entries format_tags:stream_tags -of json ") +
           QuoteArgument(QStringLiteral("file:") + input);
}

std::optional<QString> LyricsOfProbeAnswer(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing or non-object "format" or "tags" gives lyricsOfTags an empty object, so the search
    // moves on to the streams.
    if (auto lyrics = lyricsOfTags(root.value(QStringLiteral("format"))[QStringLiteral("tags")]))
        return lyrics;
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray())
        if (auto lyrics = lyricsOfTags(stream[QStringLiteral("tags")]))
            return lyrics;
    return std::nullopt;
}
