#include "platform/qt/noise_loop.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "dsp/signal_types.h"
#include "pink_noise_image.h"
#include "platform/qt/resources.h"
#include "platform/sound/wave_image.h"
#include "white_noise_image.h"

namespace {

// The stored loop of `kind`, as the noise button finds it; nullopt when it is
// missing or is not the mono 16-bit sound at the rate the program stores.
std::optional<WaveImage> storedLoop(NoiseKind kind, std::span<const std::uint8_t>* bytes) {
    const HRSRC found = FindResourceW(0, NoiseResourceName(kind), L"WAVE");
    const void* data = LockResource(LoadResource(0, found));
    if (data == nullptr) return std::nullopt;
    const std::size_t size = SizeofResource(0, found);
    auto image = ParseWaveImage(static_cast<const std::uint8_t*>(data), size);
    if (!image || image->channels != 1 || image->bitsPerSample != 16 || image->samplesPerSec != kSampleRate)
        return std::nullopt;
    *bytes = {static_cast<const std::uint8_t*>(data), size};
    return image;
}

std::vector<std::int16_t> samplesOf(const WaveImage& image) {
    std::vector<std::int16_t> samples(image.frames);
    for (std::size_t i = 0; i < image.frames; ++i)
        samples[i] = static_cast<std::int16_t>(image.data[2 * i] | (image.data[2 * i + 1] << 8));
    return samples;
}

// The images made at other rates, never freed nor moved once made: callers
// keep pointers into them.
std::mutex g_madeLock;
std::map<std::pair<NoiseKind, std::int32_t>, std::vector<std::uint8_t>> g_made;
// The loops being made now, and a wake-up each time one is kept.
std::set<std::pair<NoiseKind, std::int32_t>> g_making;
std::condition_variable g_madeChanged;

// The image made for `kind` at `rate`, if any.
const std::vector<std::uint8_t>* madeImage(NoiseKind kind, std::int32_t rate) {
    const std::lock_guard lock(g_madeLock);
    const auto found = g_made.find({kind, rate});
    return found != g_made.end() ? &found->second : nullptr;
}

}  // namespace

std::span<const std::uint8_t> NoiseImage(NoiseKind kind, std::int32_t rate) {
    if (!IsOutputRate(rate)) return {};
    std::span<const std::uint8_t> stored;
    std::optional<WaveImage> loop;
    if (NoiseStored(kind)) {
        loop = storedLoop(kind, &stored);
        if (!loop) return {};
        if (rate == kSampleRate) return stored;
    }

    const std::pair key{kind, rate};
    {
        // One maker a loop: a second caller waits for the first rather than
        // making it again beside it (the two cores are the sound's too).
        std::unique_lock lock(g_madeLock);
        g_madeChanged.wait(lock, [&] { return g_making.count(key) == 0; });
        if (const auto found = g_made.find(key); found != g_made.end()) return found->second;
        g_making.insert(key);
    }
    // Made outside the lock: a reader of another loop never waits the 50-80
    // ms of this one.
    // White noise is flat at any rate: its samples stay. Pink noise is
    // 1/f over an audible band fixed in hertz, so it is made afresh at
    // the rate rather than played faster.
    // The calibration noises are made at every rate.
    const auto r = static_cast<std::uint32_t>(rate);
    const auto samples = kind == NoiseKind::pink              ? MakePinkNoiseLoop(r)
                         : kind == NoiseKind::calibrationBand ? MakeCalibrationNoiseLoop(false, r)
                         : kind == NoiseKind::calibrationWide ? MakeCalibrationNoiseLoop(true, r)
                                                              : samplesOf(*loop);
    std::vector<std::uint8_t> image = MakeWaveImage(samples, 1, r);
    std::span<const std::uint8_t> kept;
    {
        const std::lock_guard lock(g_madeLock);
        kept = g_made.try_emplace(key, std::move(image)).first->second;
        g_making.erase(key);
    }
    g_madeChanged.notify_all();
    return kept;
}

bool NoiseImageMade(NoiseKind kind, std::int32_t rate) {
    if (!IsOutputRate(rate)) return true;
    if (NoiseStored(kind) && rate == kSampleRate) return true;
    return madeImage(kind, rate) != nullptr;
}

std::vector<std::int16_t> NoiseLoop(NoiseKind kind, std::int32_t rate) {
    const auto bytes = NoiseImage(kind, rate);
    const auto image = ParseWaveImage(bytes.data(), bytes.size());
    return image ? samplesOf(*image) : std::vector<std::int16_t>{};
}

std::vector<std::uint8_t> LeveledNoiseImage(NoiseKind kind, std::int32_t rate, double db) {
    const auto bytes = NoiseImage(kind, rate);
    const auto image = ParseWaveImage(bytes.data(), bytes.size());
    if (!image) return {};
    std::vector<std::uint8_t> leveled(bytes.begin(), bytes.end());
    std::vector<std::int16_t> samples = samplesOf(*image);
    ApplyNoiseLevel(samples.data(), samples.size(), db);
    std::uint8_t* data = leveled.data() + (image->data - bytes.data());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto word = static_cast<std::uint16_t>(samples[i]);
        data[2 * i] = static_cast<std::uint8_t>(word & 0xFF);
        data[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return leveled;
}

std::optional<SampleLevels> MeasureNoise(NoiseKind kind, std::int32_t rate, double db) {
    // Kept: the status line asks again at every change of the noise, and a
    // worker measures ahead of a noise it starts.
    static std::mutex lock;
    static std::map<std::tuple<NoiseKind, std::int32_t, double>, SampleLevels> measured;
    const std::tuple key{kind, rate, db};
    {
        const std::lock_guard guard(lock);
        if (const auto found = measured.find(key); found != measured.end()) return found->second;
    }
    std::vector<std::int16_t> samples = NoiseLoop(kind, rate);
    if (samples.empty()) return std::nullopt;
    ApplyNoiseLevel(samples.data(), samples.size(), db);
    const SampleLevels levels = MeasureSamples(samples.data(), samples.size());
    const std::lock_guard guard(lock);
    measured.emplace(key, levels);
    return levels;
}
