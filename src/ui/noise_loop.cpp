/*
 * Reads a stored noise loop from the program's resources and delivers it at a chosen level.
 * storedLoop finds and checks the image, LeveledNoiseLoop decodes and scales its samples, and the
 * other two functions build on that result, one to fill a playable copy and one to measure it. The
 * stored bytes are only read, since scaling works on a fresh vector.
 */
#include "ui/noise_loop.h"

#include <QtEndian>

#include "platform/resources.h"
#include "platform/wave_image.h"

namespace {

struct StoredLoop {
    // Points at the resource's own memory, which this struct does not own; image.data points into
    // the same block.
    const std::uint8_t* bytes;
    std::size_t size;  // [bytes] of the whole image
    WaveImage image;
};

std::optional<StoredLoop> storedLoop(NoiseKind kind) {
    const HRSRC found = FindResourceW(0, NoiseResourceName(kind), L"WAVE");
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(0, found)));
    if (bytes == nullptr) return std::nullopt;
    const std::size_t size = SizeofResource(0, found);
    const auto image = ParseWaveImage(bytes, size);
    // Mono 16-bit means one sample per frame, which lets the decoder use the frame count as its
    // sample count.
    if (!image || image->channels != 1 || image->bitsPerSample != 16 || image->samplesPerSec != kSampleRate)
        return std::nullopt;
    return StoredLoop{bytes, size, *image};
}

}  // namespace

std::vector<audio_sample> LeveledNoiseLoop(NoiseKind kind, double db) {
    const auto loop = storedLoop(kind);
    if (!loop) return {};
    std::vector<audio_sample> samples(loop->image.frames);
    qFromLittleEndian<qint16>(loop->image.data, static_cast<qsizetype>(samples.size()), samples.data());
    ApplyNoiseLevel(samples.data(), samples.size(), db);
    return samples;
}

std::vector<std::uint8_t> LeveledNoiseImage(NoiseKind kind, double db) {
    const auto loop = storedLoop(kind);
    if (!loop) return {};
    std::vector<std::uint8_t> image(loop->bytes, loop->bytes + loop->size);
    const std::vector<audio_sample> samples = LeveledNoiseLoop(kind, db);
    // The pointer difference is the samples' offset in the image: if they start 44 bytes in,
    // writing starts at byte 44 of the copy and the header before it stays as stored.
    qToLittleEndian<qint16>(samples.data(), static_cast<qsizetype>(samples.size()),
                            image.data() + (loop->image.data - loop->bytes));
    return image;
}

std::optional<SampleLevels> MeasureNoise(NoiseKind kind, double db) {
    const std::vector<audio_sample> samples = LeveledNoiseLoop(kind, db);
    if (samples.empty()) return std::nullopt;
    return MeasureSamples(samples.data(), samples.size());
}
