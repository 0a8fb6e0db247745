#pragma once
// Audio made on the spot for tests, benchmarks and screenshots, so no recording has to be kept in
// the tree.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cmath>

// A WAV file around 16-bit little-endian mono PCM at the given rate.
inline QByteArray WavOfPcm(const QByteArray& pcm, quint32 rate = 16000) {
    QByteArray out;
    QDataStream le(&out, QIODevice::WriteOnly);
    le.setByteOrder(QDataStream::LittleEndian);
    le.writeRawData("RIFF", 4);
    le << quint32(36 + pcm.size());
    le.writeRawData("WAVEfmt ", 8);
    le << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
       << quint16(16);
    le.writeRawData("data", 4);
    le << quint32(pcm.size());
    le.writeRawData(pcm.constData(), int(pcm.size()));
    return out;
}

// 16-bit little-endian PCM of the given samples.
template <typename Samples> QByteArray PcmOf(const Samples& samples) {
    QByteArray pcm;
    pcm.reserve(qsizetype(samples.size()) * 2);
    for (const qint16 v : samples)
        pcm.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return pcm;
}

// A 16 kHz mono 16-bit PCM WAV of the given length. The samples are noise within +-amplitude from
// a fixed pseudo-random sequence (so every run decodes the same input); amplitude 0 is silence.
inline QByteArray GeneratedWav(int seconds, int amplitude = 0, quint32 seed = 12345) {
    const quint32 samples = 16000u * quint32(seconds);
    QByteArray data;
    data.reserve(int(samples * 2));
    for (quint32 i = 0; i < samples; ++i) {
        seed = seed * 1103515245u + 12345u;
        const qint16 v =
            amplitude > 0 ? qint16(int((seed >> 16) % quint32(2 * amplitude)) - amplitude) : 0;
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    return WavOfPcm(data);
}

// A 16-bit mono PCM tone that glides from 220 to 660 Hz over its length, so encoders have
// something to encode and decoders something to give back.
inline QByteArray TonePcm(double seconds, quint32 rate = 16000) {
    const int samples = int(seconds * rate);
    QByteArray pcm;
    pcm.reserve(samples * 2);
    double phase = 0;
    for (int i = 0; i < samples; ++i) {
        phase += 2 * M_PI * (220.0 + 440.0 * i / samples) / rate;
        const auto v = qint16(std::lround(8000 * std::sin(phase)));
        pcm.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    return pcm;
}

// The tone as a WAV file.
inline QByteArray ToneWav(double seconds, quint32 rate = 16000) {
    return WavOfPcm(TonePcm(seconds, rate), rate);
}
