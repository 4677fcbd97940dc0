#include "app/wav_export.h"

#include <QSaveFile>
#include <QtEndian>

#include <vector>

bool WriteSignalFile(const QString& path, const SignalChoices& choices, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const std::int64_t frames = SignalFrames(choices);
    if (frames < 0) return fail(QStringLiteral("These choices cannot be played (F1 and F2 must be above 0 Hz)."));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());

    const auto header = WaveFileHeader(static_cast<std::uint32_t>(frames));
    bool written = file.write(reinterpret_cast<const char*>(header.data()), header.size()) == qint64(header.size());

    // The samples little-endian whatever the host's order, as the device takes them.
    std::vector<audio_sample> piece;
    written = written && RenderSignal(choices, [&](const audio_sample* samples, std::size_t count) {
                  piece.resize(2 * count);
                  qToLittleEndian<qint16>(samples, static_cast<qsizetype>(2 * count), piece.data());
                  const qint64 bytes = qint64(piece.size() * sizeof(audio_sample));
                  return file.write(reinterpret_cast<const char*>(piece.data()), bytes) == bytes;
              });
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}
