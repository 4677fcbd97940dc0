// The renderer's cost against a memset of the bytes it writes. Each
// iteration times both back to back, so the ratio shares one machine state;
// the reported time is the renderer's alone (manual time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "dsp/signal.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Tables {
    Tables() : left(kSineTableLength), right(kSineTableLength)
    {
        BuildSineTable(0.2512, left.data());
        BuildSineTable(-0.2512, right.data());
    }
    std::vector<audio_sample> left;
    std::vector<audio_sample> right;
};

void Report(benchmark::State& state, double renderSeconds, double memsetSeconds, std::size_t bytes)
{
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["memset_us"] = benchmark::Counter(memsetSeconds * 1e6 / iterations);
    state.counters["x_memset"] = benchmark::Counter(renderSeconds / memsetSeconds);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// One streamed chunk: both channels of 11025 frames, as each returned buffer gets.
void BM_RenderToneChunk(benchmark::State& state)
{
    Tables t;
    std::vector<audio_sample> buffer(kBufferSamples);
    const std::size_t bytes = std::size_t{kChunkFrames} * 4;
    std::uint32_t leftPhase = 0;
    std::uint32_t rightPhase = 0;
    double render = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        RenderTone(t.left.data(), t.right.data(), buffer.data(), 997.0, leftPhase, 0, kChunkFrames);
        RenderTone(t.right.data(), t.right.data(), buffer.data(), 1003.0, rightPhase, 0, kChunkFrames);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memset(buffer.data(), static_cast<int>(leftPhase & 0x7F), bytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        render += Seconds(t1 - t0);
        floor += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    Report(state, render, floor, bytes);
}
BENCHMARK(BM_RenderToneChunk)->UseManualTime();

// The smooth fast sweep: 1000 steps, 57319 frames, rendered once per start.
void BM_RenderFastSweep1000(benchmark::State& state)
{
    Tables t;
    std::vector<audio_sample> buffer(kBufferSamples);
    std::size_t bytes = 0;
    double render = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const FastSweepResult r =
            RenderFastSweep(buffer.data(), 1000, 20, 20000, logarithmic, t.left.data(), t.right.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        bytes = static_cast<std::size_t>(r.frames) * 4;
        std::memset(buffer.data(), static_cast<int>(r.frames & 0x7F), bytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        render += Seconds(t1 - t0);
        floor += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    Report(state, render, floor, bytes);
}
BENCHMARK(BM_RenderFastSweep1000)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
