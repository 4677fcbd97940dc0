/*
 * Turns a set of choices into the finished signal: its length in frames, a run ready to play, the
 * samples handed piece by piece to a sink, and the file header for them. RenderSignal first asks
 * SignalFrames for the length, which also refuses unusable durations, then has BeginSignalRun
 * build the sine tables and either the loop or the stream plan. A fast sweep is rendered once and
 * sent repeatedly; the other speeds are filled chunk by chunk from the state kept in SignalRun.
 */
#include "dsp/whole_signal.h"

#include <cmath>
#include <vector>

#include "dsp/chunk_stream.h"
#include "dsp/levels.h"
#include "dsp/signal.h"

namespace {

// The RIFF format tag of integer PCM.
constexpr std::uint32_t kRiffPcmTag = 1;

// NaN fails the first comparison, so it is refused like zero.
bool secondsUsable(double seconds) { return seconds > 0.0 && seconds <= kMaxSignalSeconds; }

// The fewest whole pieces of `pieceFrames` lasting at least `seconds` at `rate`.
std::int64_t piecesFor(double seconds, std::int64_t pieceFrames, std::int32_t rate)
{
    // At 44100 Hz, 10 s in chunks of 11025 frames is exactly 40 pieces; 10.1 s gives 40.4 and so
    // 41.
    return static_cast<std::int64_t>(std::ceil(seconds * rate / static_cast<double>(pieceFrames)));
}

bool playable(const SignalChoices& c)
{
    return IsOutputRate(c.rate) && UsableRange(c.f_min, c.f_max) && RangePlayable(c.f_min, c.f_max, c.rate);
}

}  // namespace

std::int64_t SignalFrames(const SignalChoices& c)
{
    if (!playable(c)) {
        return -1;
    }
    if (IsLoopingSpeed(c.speed)) {
        if (!secondsUsable(c.seconds)) {
            return -1;
        }
        // The loop's length does not depend on the frequencies.
        const std::int64_t steps = FastSweepSteps(c.speed);
        const std::int64_t slots = steps + steps / 3;
        // Whole frames per slot, the remainder dropped: smooth at 44100 Hz has 1333 slots of
        // 114660 / 2666 = 43 frames, a loop of 57319; stepped has 26 slots of 2205 frames, 57330.
        const std::int64_t loopFrames = slots * (BufferSamples(c.rate) / (2 * slots));
        return piecesFor(c.seconds, loopFrames, c.rate) * loopFrames;
    }
    if (c.speed == slow) {
        return std::int64_t{kSlowSweepChunks} * ChunkFrames(c.rate);
    }
    if (!secondsUsable(c.seconds)) {
        return -1;
    }
    return piecesFor(c.seconds, ChunkFrames(c.rate), c.rate) * ChunkFrames(c.rate);
}

bool BeginSignalRun(const SignalChoices& c, SignalRun& run, PBuffer loop, std::int32_t loop_samples)
{
    if (!playable(c) || loop_samples < BufferSamples(c.rate)) {
        return false;
    }
    // The tables must be filled before renderLoop below, which is given them to render from.
    BuildSineTable(c.left_amplitude, run.left.data());
    BuildSineTable(RightTableAmplitude(c.out_level, c.right_amplitude), run.right.data());
    run.stream.rewind();
    run.streamChoices = StreamChoices{c.speed, c.log_lin, c.do_markers, kSlowSweepChunks};
    if (IsLoopingSpeed(c.speed)) {
        run.loopFrames = run.stream.renderLoop(c.speed, c.log_lin, c.f_min, c.f_max, run.left.data(), run.right.data(),
                                               loop, BufferSamples(c.rate), c.rate);
        return run.loopFrames > 0;
    }
    const StreamPlan plan = PlanStream(c.speed, c.log_lin, c.f_min, c.f_max, kSlowSweepChunks, kChunkMs, c.rate);
    if (!plan.usable) {
        return false;
    }
    run.stream.takePlan(plan);
    // The plan starts both channels at F1; Manual replaces that with the frequencies of its two
    // sliders.
    if (c.speed == manual) {
        run.stream.setLeftFrequency(c.manual_fl);
        run.stream.setRightFrequency(c.manual_fr);
        run.stream.holdBand();
    }
    run.stream.askStep(c.speed == manual ? c.manual_direction : holding);
    run.chunkFrames = plan.chunkBytes / kFrameBytes;
    return true;
}

bool RenderSignal(const SignalChoices& c, const SignalSink& sink)
{
    const std::int64_t frames = SignalFrames(c);
    if (frames < 0) {
        return false;
    }
    std::vector<audio_sample> buffer(static_cast<std::size_t>(BufferSamples(c.rate)), 0);
    SignalRun run;
    if (!BeginSignalRun(c, run, buffer.data(), BufferSamples(c.rate))) {
        return false;
    }
    if (IsLoopingSpeed(c.speed)) {
        // The length is a whole number of loops, so the same buffer goes out unchanged each time
        // and the last pass is never cut.
        for (std::int64_t done = 0; done < frames; done += run.loopFrames) {
            if (!sink(buffer.data(), static_cast<std::size_t>(run.loopFrames))) {
                return false;
            }
        }
        return true;
    }
    for (std::int64_t done = 0; done < frames; done += run.chunkFrames) {
        if (run.stream.fillChunk(run.streamChoices, run.left.data(), run.right.data(), buffer.data(), run.chunkFrames,
                                 false) == ChunkStream::Chunk::none) {
            break;
        }
        run.stream.chunkQueued(run.streamChoices);
        if (!sink(buffer.data(), static_cast<std::size_t>(run.chunkFrames))) {
            return false;
        }
    }
    return true;
}

std::array<std::uint8_t, kWaveHeaderBytes> WaveFileHeader(std::uint32_t frames, std::int32_t rate)
{
    std::array<std::uint8_t, kWaveHeaderBytes> h{};
    std::size_t at = 0;
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) h[at++] = static_cast<std::uint8_t>(four[i]);
    };
    // Least significant byte first, as RIFF requires: 44100 (0xAC44) in 4 bytes becomes 44 AC 00
    // 00.
    auto le = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const std::uint32_t dataBytes = frames * kFrameBytes;
    text("RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the
    // samples.
    le(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(kRiffPcmTag, 2);
    le(kChannels, 2);
    le(static_cast<std::uint32_t>(rate), 4);
    le(static_cast<std::uint32_t>(BytesPerSecond(rate)), 4);
    le(kFrameBytes, 2);
    le(kBitsPerSample, 2);
    text("data");
    le(dataBytes, 4);
    return h;
}
