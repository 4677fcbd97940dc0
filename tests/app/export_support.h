// The bytes a WAV export must hold, for the app tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "dsp/whole_signal.h"

// The 44-byte header and the samples, little-endian, of `choices` at choices.rate.
inline QByteArray expectedWaveFile(const SignalChoices& choices) {
    QByteArray bytes;
    const std::int64_t frames = SignalFrames(choices);
    if (frames < 0) return bytes;
    const auto header = WaveFileHeader(static_cast<std::uint32_t>(frames), choices.rate);
    bytes.append(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    RenderSignal(choices, [&](const audio_sample* s, std::size_t n) {
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const auto v = static_cast<std::uint16_t>(s[i]);
            bytes.append(char(v & 0xFF));
            bytes.append(char(v >> 8));
        }
        return true;
    });
    return bytes;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in `dir`, hidden files (a temporary file) included.
inline QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
