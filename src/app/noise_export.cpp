/*
 * Turns one noise loop into a stereo stream of a chosen length. Both the frame count and the
 * rendering go through framesFor(), so the length given to the file writer matches what the
 * renderer then delivers. The file writer pulls the samples by handing its sink to RenderNoise().
 */
#include "app/noise_export.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/noise_level.h"
#include "platform/qt/noise_loop.h"

namespace {

constexpr std::size_t kPieceFrames = 4096;

// At 44100 Hz, 0.5 s gives 22050 frames. A tiny positive duration can round to 0 frames, which is
// valid and renders nothing, unlike exactly 0.
std::int64_t framesFor(double seconds, std::size_t loopFrames, std::int32_t rate) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxSignalSeconds) return -1;
    if (seconds == 0.0) return static_cast<std::int64_t>(loopFrames);
    return static_cast<std::int64_t>(std::nearbyint(seconds * rate));
}

}  // namespace

std::int64_t NoiseFrames(NoiseKind kind, double seconds, std::int32_t rate) {
    const auto loop = NoiseLoop(kind, rate);
    return loop.empty() ? -1 : framesFor(seconds, loop.size(), rate);
}

bool RenderNoise(NoiseKind kind, double seconds, const SignalSink& sink, std::int32_t rate, double levelDb) {
    const auto loop = NoiseLoop(kind, rate);
    if (loop.empty()) return false;
    std::int64_t left = framesFor(seconds, loop.size(), rate);
    if (left < 0) return false;
    std::vector<audio_sample> piece(2 * kPieceFrames);
    // Carried over from piece to piece, so the loop continues without a jump at piece borders;
    // 10000 frames go out as 4096, 4096 and 1808.
    std::size_t at = 0;  // [frames] into the loop
    while (left > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, kPieceFrames));
        for (std::size_t i = 0; i < count; ++i) {
            piece[2 * i] = loop[at];
            piece[2 * i + 1] = loop[at];
            if (++at == loop.size()) at = 0;
        }
        // Works on the refilled copy, so the gain never builds up from pass to pass.
        ApplyNoiseLevel(piece.data(), 2 * count, levelDb);
        if (!sink(piece.data(), count)) return false;
        left -= static_cast<std::int64_t>(count);
    }
    return true;
}

bool WriteNoiseFile(const QString& path, NoiseKind kind, double seconds, std::int32_t rate, QString* error,
                    const WriteProgress& progress, double levelDb, SampleFormat format) {
    const std::int64_t frames = NoiseFrames(kind, seconds, rate);
    if (frames < 0) {
        if (error) *error = QStringLiteral("The noise cannot be written for that duration.");
        return false;
    }
    return WriteWaveFile(
        path, frames, rate,
        [kind, seconds, rate, levelDb](const SignalSink& sink) { return RenderNoise(kind, seconds, sink, rate, levelDb); },
        error, progress, format);
}
