// Times the deconvolution of a measurement's recording (the 8 s sweep at
// 48 kHz with its silences) by the inverse filter, and writes the data and
// the answer for bench/deconvolution.sh to hand to scipy.
//
// deconvolution_bench DIR [REPS]: writes DIR/recording.f64, DIR/inverse.f64
// and DIR/deconvolved.f64 (raw doubles) and prints the median times [s].
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure/deconvolution.h"
#include "measure/measurement_sweep.h"

namespace {

bool write(const std::string& path, const std::vector<double>& v)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(v.data(), sizeof(double), v.size(), f) == v.size();
    return std::fclose(f) == 0 && ok;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [REPS]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const measure::SweepParams params;  // 20 Hz to 20 kHz, 8 s, -12 dBFS
    const int rate = 48000;

    // A recording as a room would give it: the signal a little late, with an
    // echo and a little hiss.
    const auto signal = measure::renderMeasurementSignal(params, rate);
    std::vector<double> recording(signal.size(), 0.0);
    unsigned seed = 1;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double hiss = 1e-4 * (static_cast<double>(seed >> 8) / (1u << 24) - 0.5);
        const double direct = i >= 480 ? signal[i - 480] : 0.0;
        const double echo = i >= 2400 ? 0.3 * signal[i - 2400] : 0.0;
        recording[i] = direct + echo + hiss;
    }
    const auto inverse = measure::renderInverse(params, rate);

    using clock = std::chrono::steady_clock;
    std::vector<double> out;
    {
        // The plans are made once per length in a process; the first use pays.
        measure::Deconvolver warm(inverse, recording.size());
        warm.run(recording, out);
    }
    std::vector<double> whole;
    std::vector<double> run;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = clock::now();
        measure::Deconvolver d(inverse, recording.size());
        const auto t1 = clock::now();
        d.run(recording, out);
        const auto t2 = clock::now();
        whole.push_back(std::chrono::duration<double>(t2 - t0).count());
        run.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    if (!write(dir + "/recording.f64", recording) || !write(dir + "/inverse.f64", inverse) ||
        !write(dir + "/deconvolved.f64", out)) {
        std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
        return 1;
    }
    std::printf("samples %zu x %zu, transform length %zu\n", recording.size(), inverse.size(),
                measure::fastFftLength(recording.size() + inverse.size() - 1));
    std::printf("whole %.6f\n", median(whole));
    std::printf("run %.6f\n", median(run));
    return 0;
}
