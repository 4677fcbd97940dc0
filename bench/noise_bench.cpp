// The pink loop made at an output rate other than the stored one's: what the
// first noise at that rate waits for (one inverse FFT of 524288 points).
#include <benchmark/benchmark.h>

#include "pink_noise_image.h"

namespace {

void BM_MakePinkNoiseLoop(benchmark::State& state)
{
    for (auto _ : state) {
        auto loop = MakePinkNoiseLoop(static_cast<std::uint32_t>(state.range(0)));
        benchmark::DoNotOptimize(loop.data());
    }
}
BENCHMARK(BM_MakePinkNoiseLoop)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
