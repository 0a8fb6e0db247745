#pragma once
// ffmpeg and ffprobe run directly by tests: to make tagged sources of real formats, and to read
// back what a file holds with tools no one here wrote.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace testenv {

// Runs a program to its end (bounded); its standard output, or nothing when it failed.
inline std::optional<QByteArray> runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// ffmpeg makes a two-second tone in the file's format (by its extension) with these tags
// ("title=...", "artist=...") and any more output options ("-id3v2_version", "3").
inline bool makeTone(const QString& path, const QStringList& metadata = {},
                     const QStringList& options = {}, double seconds = 2) {
    QStringList args{"-nostdin", "-v",
                     "error",    "-y",
                     "-f",       "lavfi",
                     "-i",       QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
    for (const QString& tag : metadata)
        args << QStringLiteral("-metadata") << tag;
    if (path.endsWith(QLatin1String(".ogg")))
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    if (path.endsWith(QLatin1String(".opus")))
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    args << options << path;
    return runTool(QStringLiteral("ffmpeg"), args).has_value();
}

// The MD5 of the file's audio packets as ffmpeg copies them; "" when ffmpeg cannot read it.
inline QString audioMd5(const QString& path) {
    const auto out =
        runTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-map", "0:a",
                                           "-c", "copy", "-f", "md5", "-"});
    return out ? QString::fromUtf8(*out).trimmed() : QString();
}

// Every tag ffprobe finds in the file and its streams, keys in lower case.
inline QJsonObject probedTags(const QString& path) {
    const auto out =
        runTool(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path});
    QJsonObject tags;
    if (!out)
        return tags;
    const QJsonObject root = QJsonDocument::fromJson(*out).object();
    const auto take = [&tags](const QJsonObject& object) {
        for (auto it = object.begin(); it != object.end(); ++it)
            tags.insert(it.key().toLower(), it.value());
    };
    take(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject());
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray())
        take(stream.toObject().value(QStringLiteral("tags")).toObject());
    return tags;
}

} // namespace testenv
