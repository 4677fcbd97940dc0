#include "dsp/whole_signal.h"

#include <cmath>
#include <vector>

#include "dsp/chunk_stream.h"
#include "dsp/levels.h"
#include "dsp/signal.h"

namespace {

// The RIFF format tag of integer PCM.
constexpr std::uint32_t kRiffPcmTag = 1;

bool secondsUsable(double seconds) { return seconds > 0.0 && seconds <= kMaxSignalSeconds; }

// The fewest whole pieces of `pieceFrames` lasting at least `seconds`.
std::int64_t piecesFor(double seconds, std::int64_t pieceFrames)
{
    return static_cast<std::int64_t>(std::ceil(seconds * kSampleRate / static_cast<double>(pieceFrames)));
}

struct Tables {
    std::vector<audio_sample> left = std::vector<audio_sample>(kSineTableLength);
    std::vector<audio_sample> right = std::vector<audio_sample>(kSineTableLength);
    explicit Tables(const SignalChoices& c)
    {
        BuildSineTable(c.left_amplitude, left.data());
        BuildSineTable(RightTableAmplitude(c.out_level, c.right_amplitude), right.data());
    }
};

}  // namespace

std::int64_t SignalFrames(const SignalChoices& c)
{
    if (!UsableRange(c.f_min, c.f_max)) {
        return -1;
    }
    if (IsLoopingSpeed(c.speed)) {
        if (!secondsUsable(c.seconds)) {
            return -1;
        }
        // The loop's length does not depend on the frequencies.
        const std::int64_t steps = FastSweepSteps(c.speed);
        const std::int64_t slots = steps + steps / 3;
        const std::int64_t loopFrames = slots * (kBufferSamples / (2 * slots));
        return piecesFor(c.seconds, loopFrames) * loopFrames;
    }
    if (c.speed == slow) {
        return std::int64_t{kSlowSweepChunks} * kChunkFrames;
    }
    if (!secondsUsable(c.seconds)) {
        return -1;
    }
    return piecesFor(c.seconds, kChunkFrames) * kChunkFrames;
}

bool RenderSignal(const SignalChoices& c, const SignalSink& sink)
{
    const std::int64_t frames = SignalFrames(c);
    if (frames < 0) {
        return false;
    }
    Tables tables(c);
    std::vector<audio_sample> buffer(kBufferSamples, 0);

    ChunkStream stream;
    stream.rewind();
    if (IsLoopingSpeed(c.speed)) {
        const std::int32_t loopFrames = stream.renderLoop(c.speed, c.log_lin, c.f_min, c.f_max, tables.left.data(),
                                                          tables.right.data(), buffer.data(), kBufferSamples);
        for (std::int64_t done = 0; done < frames; done += loopFrames) {
            if (!sink(buffer.data(), static_cast<std::size_t>(loopFrames))) {
                return false;
            }
        }
        return true;
    }

    const StreamPlan plan = PlanStream(c.speed, c.log_lin, c.f_min, c.f_max);
    if (!plan.usable) {
        return false;
    }
    stream.takePlan(plan);
    if (c.speed == manual) {
        stream.setLeftFrequency(c.manual_fl);
        stream.setRightFrequency(c.manual_fr);
        stream.holdBand();
    }
    stream.askStep(c.speed == manual ? c.manual_direction : holding);
    const StreamChoices choices{c.speed, c.log_lin, c.do_markers, kSlowSweepChunks};
    const std::int32_t chunkFrames = plan.chunkBytes / 4;
    for (std::int64_t done = 0; done < frames; done += chunkFrames) {
        if (stream.fillChunk(choices, tables.left.data(), tables.right.data(), buffer.data(), chunkFrames, false) ==
            ChunkStream::Chunk::none) {
            break;
        }
        stream.chunkQueued(choices);
        if (!sink(buffer.data(), static_cast<std::size_t>(chunkFrames))) {
            return false;
        }
    }
    return true;
}

std::array<std::uint8_t, kWaveHeaderBytes> WaveFileHeader(std::uint32_t frames)
{
    std::array<std::uint8_t, kWaveHeaderBytes> h{};
    std::size_t at = 0;
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) h[at++] = static_cast<std::uint8_t>(four[i]);
    };
    auto le = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const std::uint32_t dataBytes = frames * kFrameBytes;
    text("RIFF");
    le(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(kRiffPcmTag, 2);
    le(kChannels, 2);
    le(kSampleRate, 4);
    le(kBytesPerSecond, 4);
    le(kFrameBytes, 2);
    le(kBitsPerSample, 2);
    text("data");
    le(dataBytes, 4);
    return h;
}
