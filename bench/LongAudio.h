#pragma once
// Long sound files for the review benchmarks, written in pieces so that hours of sound never sit
// in memory: bursts of a gliding tone with pauses between them, roughly the rhythm of speech.

#include <QFile>
#include <QProcess>
#include <QString>

#include <cmath>

// A mono 16-bit WAV of the given length at rate; false when it could not be written.
inline bool WriteLongWav(const QString& path, qint64 seconds, quint32 rate = 16000) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const quint64 samples = quint64(seconds) * rate;
    const quint32 dataBytes = quint32(samples * 2);
    const auto le32 = [](quint32 v) {
        return QByteArray(reinterpret_cast<const char*>(&v), 4);
    };
    const auto le16 = [](quint16 v) {
        return QByteArray(reinterpret_cast<const char*>(&v), 2);
    };
    QByteArray head = "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                      le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(dataBytes);
    if (file.write(head) != head.size())
        return false;
    QByteArray block;
    double phase = 0;
    for (quint64 i = 0; i < samples;) {
        block.clear();
        for (int k = 0; k < 65536 && i < samples; ++k, ++i) {
            // 2.7 s of sound, 0.9 s of quiet; the pitch glides within each burst.
            const double t = double(i % (rate * 18 / 5)) / rate;
            const double level = t < 2.7 ? 6000.0 * (0.6 + 0.4 * std::sin(t * 3.1)) : 80.0;
            phase += 2 * M_PI * (180.0 + 120.0 * t) / rate;
            const auto v = qint16(std::lround(level * std::sin(phase)));
            block.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
        }
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// The WAV encoded by ffmpeg into another format (by the target's extension); false without
// ffmpeg or when it fails.
inline bool EncodeWithFfmpeg(const QString& ffmpeg, const QString& wav, const QString& target,
                             const QStringList& options) {
    if (ffmpeg.isEmpty())
        return false;
    QProcess encode;
    encode.start(ffmpeg, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                     QStringLiteral("error"), QStringLiteral("-y"),
                                     QStringLiteral("-i"), wav} +
                             options + QStringList{target});
    return encode.waitForFinished(-1) && encode.exitStatus() == QProcess::NormalExit &&
           encode.exitCode() == 0;
}
