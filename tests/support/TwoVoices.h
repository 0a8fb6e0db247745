#pragma once
// A recording of two voices taking turns, made on the spot with espeak-ng (a low and a high voice)
// and ffmpeg, for the speaker-label tests and benchmark. The turn starts are known exactly: each
// turn is one spoken sentence followed by a short silence, laid end to end.

#include "GeneratedAudio.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>

struct TTwoVoices {
    QByteArray Wav;             // 16 kHz mono 16-bit PCM
    QList<qint64> TurnStartsMs; // where each turn's sentence starts
    QList<int> Voices;          // 0 the low voice, 1 the high one
    QList<QString> Texts;       // each turn's sentence
    qint64 DurationMs = 0;
};

namespace twovoices {

inline const char* const kSentences[] = {
    "The quick brown fox jumps over the lazy dog near the river bank.",
    "She sells sea shells by the sea shore on a sunny summer morning.",
    "Seven silver swans swam silently across the quiet lake tonight.",
    "Bright yellow flowers grow beside the old stone wall in spring.",
    "A careful painter mixed the colours slowly before the long day began.",
    "Nobody expected the little train to arrive so early at the station.",
};
constexpr qint64 kGapMs = 300;

// One sentence in one voice as 16 kHz mono PCM; empty when a tool failed.
inline QByteArray spoken(const QString& folder, const char* sentence, int voice) {
    const QString wav = folder + QStringLiteral("/voice.wav");
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"),
                voice == 0
                    ? QStringList{"-v", "en", "-p", "5", "-s", "150", "-w", wav, sentence}
                    : QStringList{"-v", "en+f4", "-p", "95", "-s", "150", "-w", wav, sentence});
    if (!speak.waitForFinished(60000) || speak.exitCode() != 0)
        return {};
    QProcess convert;
    convert.start(QStringLiteral("ffmpeg"),
                  {"-nostdin", "-v", "error", "-y", "-i", wav, "-ac", "1", "-ar", "16000", "-f",
                   "s16le", "-c:a", "pcm_s16le", "-"});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    return convert.readAllStandardOutput();
}

} // namespace twovoices

// turns sentences, the voices alternating (the low one first); nothing and why when espeak-ng or
// ffmpeg is missing or fails. folder: a scratch folder.
inline std::optional<TTwoVoices> MakeTwoVoices(const QString& folder, int turns, QString* problem) {
    for (const char* tool : {"espeak-ng", "ffmpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *problem = QStringLiteral("%1 is not installed (tools/deps.sh installs it)").arg(tool);
            return std::nullopt;
        }
    constexpr int kSentenceCount = int(std::size(twovoices::kSentences));
    QList<QByteArray> clips; // each sentence in each voice, made once
    for (int i = 0; i < 2 * kSentenceCount; ++i) {
        clips.append(twovoices::spoken(folder, twovoices::kSentences[i / 2], i % 2));
        if (clips.last().isEmpty()) {
            *problem = QStringLiteral("espeak-ng or ffmpeg failed");
            return std::nullopt;
        }
    }
    TTwoVoices voices;
    QByteArray pcm;
    const QByteArray gap(int(twovoices::kGapMs * 32), '\0');
    for (int t = 0; t < turns; ++t) {
        const int voice = t % 2;
        const int sentence = (t / 2 * 2 + voice) % kSentenceCount;
        voices.TurnStartsMs.append(pcm.size() / 32);
        voices.Voices.append(voice);
        voices.Texts.append(QString::fromLatin1(twovoices::kSentences[sentence]));
        pcm += clips[2 * sentence + voice] + gap;
    }
    voices.DurationMs = pcm.size() / 32;
    voices.Wav = WavOfPcm(pcm);
    return voices;
}
