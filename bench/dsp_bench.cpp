// The renderer's cost against a memset of the bytes it writes. Each
// iteration times both back to back, so the ratio shares one machine state;
// the reported time is the renderer's alone (manual time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "dsp/signal.h"
#include "dsp/vector_state.h"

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

// One second of streamed tone at the rate given (four 250 ms chunks, both
// channels), timed back to back with one second at 44100 Hz: x_44100 is the
// CPU per second of signal at the rate as a ratio to 44.1 kHz, from one run.
double RenderSecond(const Tables& t, std::vector<audio_sample>& buffer, std::int32_t rate, std::uint32_t& leftPhase,
                    std::uint32_t& rightPhase)
{
    auto* left = const_cast<audio_sample*>(t.left.data());
    auto* right = const_cast<audio_sample*>(t.right.data());
    const auto t0 = Clock::now();
    for (int chunk = 0; chunk < 4; ++chunk) {
        RenderTone(left, right, buffer.data(), 997.0, leftPhase, 0, ChunkFrames(rate), rate);
        RenderTone(right, right, buffer.data(), 1003.0, rightPhase, 0, ChunkFrames(rate), rate);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    return Seconds(Clock::now() - t0);
}

void BM_RenderSecondAtRate(benchmark::State& state)
{
    const auto rate = static_cast<std::int32_t>(state.range(0));
    Tables t;
    std::vector<audio_sample> buffer(kMaxBufferSamples);
    std::uint32_t leftPhase = 0;
    std::uint32_t rightPhase = 0;
    double atRate = 0.0;
    double at44100 = 0.0;
    for (auto _ : state) {
        at44100 += RenderSecond(t, buffer, kSampleRate, leftPhase, rightPhase);
        const double took = RenderSecond(t, buffer, rate, leftPhase, rightPhase);
        atRate += took;
        state.SetIterationTime(took);
    }
    state.counters["x_44100"] = benchmark::Counter(atRate / at44100);
    state.counters["cpu_per_s_%"] = benchmark::Counter(100.0 * atRate / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderSecondAtRate)->Arg(44100)->Arg(48000)->Arg(96000)->UseManualTime();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Leaves the upper halves of the AVX registers in use, as some library code
// of a Qt GUI does at start-up: ymm15 all ones. Built for the baseline, not
// for AVX, so that the compiler adds no vzeroupper after it; called only
// where the processor has AVX.
void DirtyUpperVectorState()
{
    asm volatile("vxorps %%ymm15, %%ymm15, %%ymm15\n\tvcmpps $0, %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
}

// A sine table built right after the upper vector state was left in use, as
// every Start in the window builds them, against one built with it clean, back
// to back: x_clean near 1 shows BuildSineTable clearing it itself (without
// that, about 10 on a Xeon with AVX-512).
void BM_BuildSineTableAfterAvx(benchmark::State& state)
{
    if (!__builtin_cpu_supports("avx")) {
        state.SkipWithError("no AVX here");
        return;
    }
    std::vector<audio_sample> table(kSineTableLength);
    double dirty = 0.0;
    double clean = 0.0;
    for (auto _ : state) {
        ClearUpperVectorState();
        const auto t0 = Clock::now();
        BuildSineTable(0.2512, table.data());
        benchmark::DoNotOptimize(table.data());
        const auto t1 = Clock::now();
        DirtyUpperVectorState();
        const auto t2 = Clock::now();
        BuildSineTable(0.2512, table.data());
        benchmark::DoNotOptimize(table.data());
        const auto t3 = Clock::now();
        clean += Seconds(t1 - t0);
        dirty += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t3 - t2));
    }
    state.counters["clean_us"] = benchmark::Counter(clean * 1e6 / static_cast<double>(state.iterations()));
    state.counters["x_clean"] = benchmark::Counter(dirty / clean);
}
BENCHMARK(BM_BuildSineTableAfterAvx)->UseManualTime();
#endif

}  // namespace

BENCHMARK_MAIN();
