#include "app/noise_export.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "dsp/noise_level.h"
#include "platform/resources.h"
#include "platform/wave_image.h"

namespace {

constexpr std::size_t kPieceFrames = 4096;

// The stored loop, as the noise button finds it; nullopt when it is missing
// or is not the mono 16-bit sound at the output rate the program stores.
std::optional<WaveImage> storedLoop(NoiseKind kind) {
    const HRSRC found = FindResourceW(0, NoiseResourceName(kind), L"WAVE");
    const void* bytes = LockResource(LoadResource(0, found));
    if (bytes == nullptr) return std::nullopt;
    auto image = ParseWaveImage(static_cast<const std::uint8_t*>(bytes), SizeofResource(0, found));
    if (!image || image->channels != 1 || image->bitsPerSample != 16 || image->samplesPerSec != kSampleRate) return std::nullopt;
    return image;
}

std::int64_t framesFor(double seconds, std::size_t loopFrames) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxSignalSeconds) return -1;
    if (seconds == 0.0) return static_cast<std::int64_t>(loopFrames);
    return static_cast<std::int64_t>(std::nearbyint(seconds * kSampleRate));
}

}  // namespace

std::int64_t NoiseFrames(NoiseKind kind, double seconds) {
    const auto loop = storedLoop(kind);
    return loop ? framesFor(seconds, loop->frames) : -1;
}

bool RenderNoise(NoiseKind kind, double seconds, const SignalSink& sink, double levelDb) {
    const auto loop = storedLoop(kind);
    if (!loop) return false;
    std::int64_t left = framesFor(seconds, loop->frames);
    if (left < 0) return false;
    std::vector<audio_sample> piece(2 * kPieceFrames);
    std::size_t at = 0;  // [frames] into the loop
    while (left > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, kPieceFrames));
        for (std::size_t i = 0; i < count; ++i) {
            const auto sample = qFromLittleEndian<qint16>(loop->data + 2 * at);
            piece[2 * i] = sample;
            piece[2 * i + 1] = sample;
            if (++at == loop->frames) at = 0;
        }
        ApplyNoiseLevel(piece.data(), 2 * count, levelDb);
        if (!sink(piece.data(), count)) return false;
        left -= static_cast<std::int64_t>(count);
    }
    return true;
}

bool WriteNoiseFile(const QString& path, NoiseKind kind, double seconds, QString* error, const WriteProgress& progress,
                    double levelDb) {
    const std::int64_t frames = NoiseFrames(kind, seconds);
    if (frames < 0) {
        if (error) *error = QStringLiteral("The noise cannot be written for that duration.");
        return false;
    }
    return WriteWaveFile(
        path, frames, [kind, seconds, levelDb](const SignalSink& sink) { return RenderNoise(kind, seconds, sink, levelDb); }, error,
        progress);
}
