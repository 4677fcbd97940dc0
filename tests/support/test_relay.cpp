// The test relay: a device under test whose answer is known exactly. It
// records one sink's monitor, passes its left channel through a known filter
// (a cascade of biquads) or a known nonlinearity (y = x + a*x^2), passes the
// right channel through unchanged, and plays the result into a second sink,
// in blocks of 50 ms, until it is stopped (SIGTERM, SIGINT). 32-bit float
// both ways, at one rate, so that nothing but the filter changes a sample.
//
//   kestrane_test_relay FROM_SINK TO_SINK RATE [--biquad b0 b1 b2 a1 a2]... [--square a]
//
// Prints "ready" on stdout once both streams are connected. Ends with the
// process that started it.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

struct Biquad {
    double b0, b1, b2, a1, a2;  // a0 = 1
    double z1 = 0.0, z2 = 0.0;  // transposed direct form II
    double step(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

constexpr int kBlockMs = 50;
constexpr int kChannels = 2;

int usage() {
    std::fprintf(stderr, "usage: kestrane_test_relay FROM_SINK TO_SINK RATE [--biquad b0 b1 b2 a1 a2]... [--square a]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string monitor = std::string(argv[1]) + ".monitor";
    const std::string target = argv[2];
    const auto rate = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::vector<Biquad> filters;
    double square = 0.0;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--biquad" && i + 5 < argc) {
            Biquad b{std::atof(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3]), std::atof(argv[i + 4]),
                     std::atof(argv[i + 5])};
            filters.push_back(b);
            i += 5;
        } else if (option == "--square" && i + 1 < argc) {
            square = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    if (rate == 0) return usage();
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    // A test that dies (a sanitizer's abort, a timeout) takes its relay along:
    // one left behind would go on playing into the next test's sink.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGINT, [](int) { g_stop = 1; });

    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, rate, kChannels};
    const std::size_t blockFrames = rate * kBlockMs / 1000;
    const auto blockBytes = static_cast<std::uint32_t>(blockFrames * kChannels * sizeof(float));
    const pa_buffer_attr recordAttr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), blockBytes};
    const pa_buffer_attr playAttr{static_cast<std::uint32_t>(-1), 2 * blockBytes, static_cast<std::uint32_t>(-1),
                                  static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1)};
    int error = 0;
    pa_simple* in = pa_simple_new(nullptr, "kestrane_test_relay", PA_STREAM_RECORD, monitor.c_str(), "relay in",
                                  &format, nullptr, &recordAttr, &error);
    if (in == nullptr) {
        std::fprintf(stderr, "relay: cannot record %s: %s\n", monitor.c_str(), pa_strerror(error));
        return 1;
    }
    pa_simple* out = pa_simple_new(nullptr, "kestrane_test_relay", PA_STREAM_PLAYBACK, target.c_str(), "relay out",
                                   &format, nullptr, &playAttr, &error);
    if (out == nullptr) {
        std::fprintf(stderr, "relay: cannot play to %s: %s\n", target.c_str(), pa_strerror(error));
        pa_simple_free(in);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<float> block(blockFrames * kChannels);
    int status = 0;
    while (g_stop == 0) {
        if (pa_simple_read(in, block.data(), block.size() * sizeof(float), &error) < 0) {
            status = g_stop != 0 ? 0 : 1;
            break;
        }
        for (std::size_t f = 0; f < blockFrames; ++f) {
            double x = block[f * kChannels];
            for (auto& b : filters) x = b.step(x);
            x += square * x * x;
            block[f * kChannels] = static_cast<float>(x);
        }
        if (pa_simple_write(out, block.data(), block.size() * sizeof(float), &error) < 0) {
            status = g_stop != 0 ? 0 : 1;
            break;
        }
    }
    pa_simple_free(out);
    pa_simple_free(in);
    return status;
}
