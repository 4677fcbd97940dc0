// The wave-out device on the sound server against the private sound server, timed as
// the null sink's monitor hears it, beside pacat doing the same with the same
// buffer in the same run:
//   OpenToFirstFrame: from waveOutOpen (and the write that follows MM_WOM_OPEN)
//     to the first frame of the buffer arriving at the sink; pacat: from its
//     start to the same.
//   ResetToClose: while the buffer plays, from waveOutReset to MM_WOM_CLOSE
//     after waveOutClose; pacat: from its interrupt to its exit.
// The reported time is the device's; pacat's and the ratio are counters.
// Needs PULSE_SERVER (scripts/sound-server.sh start DIR; source DIR/env).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "platform/device/pulse_sink.h"
#include "platform/device/wave_out.h"
#include "wave_monitor.h"
#include "wave_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kFrames = 44100;  // one second

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Bench {
    std::string sink;
    std::unique_ptr<MonitorRecorder> recorder;
    std::vector<std::int16_t> buffer = testSignal(kFrames, 99);
};

// One recorder for the whole run: it also keeps the null sink in short
// blocks, as a sound card would be (idle, it renders two seconds ahead).
Bench* bench(benchmark::State& state) {
    static Bench shared = [] {
        Bench b;
        std::string why;
        b.sink = testSink(why);
        if (!b.sink.empty()) {
            b.recorder = std::make_unique<MonitorRecorder>(b.sink);
            if (!b.recorder->waitUntilLive()) b.sink.clear();
        }
        return b;
    }();
    if (shared.sink.empty()) {
        state.SkipWithError("no private sound server: PULSE_SERVER unset or its monitor silent");
        return nullptr;
    }
    return &shared;
}

// Lets what played drain from the sink, then watches for the next sound.
void quiet(Bench& b) {
    std::this_thread::sleep_for(150ms);
    b.recorder->forgetSound();
}

bool waitForSound(Bench& b, Clock::time_point& at) {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
        if (const auto first = b.recorder->firstSoundAt()) {
            at = *first;
            return true;
        }
        std::this_thread::sleep_for(200us);
    }
    return false;
}

std::unique_ptr<ChildProcess> startPacat(Bench& b) {
    // A pacat that died early must fail the write, not end the benchmark.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string latency = "--latency-msec=" + std::to_string(kStreamLatencyMs);
    auto pacat = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=2", latency, "-d", b.sink},
        ChildProcess::Pipe::Stdin);
    // Blocks until pacat has read all but the pipe's worth; the time of the
    // first sound is taken by the recorder's thread meanwhile.
    const auto* bytes = reinterpret_cast<const char*>(b.buffer.data());
    std::size_t left = b.buffer.size() * sizeof(std::int16_t);
    while (left > 0) {
        const ssize_t n = ::write(pacat->pipe(), bytes, left);
        if (n <= 0) break;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    return pacat;
}

struct Device {
    MessageLog log;
    HWAVEOUT hwo = 0;
    WAVEHDR header{};
};

bool openAndWrite(Bench& b, Device& d, DWORD flags, DWORD loops) {
    const WAVEFORMATEX format = outputFormat();
    if (waveOutOpen(&d.hwo, 0, &format, d.log.callback(), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) return false;
    // What the window does on MM_WOM_OPEN.
    d.header = headerFor(b.buffer, flags, loops);
    waveOutPrepareHeader(d.hwo, &d.header, kWaveHdrSize);
    return waveOutWrite(d.hwo, &d.header, kWaveHdrSize) == MMSYSERR_NOERROR;
}

void report(benchmark::State& state, double deviceTotal, double pacatTotal, int rounds) {
    state.counters["device_ms"] = 1000 * deviceTotal / rounds;
    state.counters["pacat_ms"] = 1000 * pacatTotal / rounds;
    state.counters["device/pacat"] = deviceTotal / pacatTotal;
}

void OpenToFirstFrame(benchmark::State& state) {
    Bench* b = bench(state);
    if (b == nullptr) return;
    double deviceTotal = 0, pacatTotal = 0;
    int rounds = 0;
    for (auto _ : state) {
        quiet(*b);
        Device d;
        const auto opened = Clock::now();
        if (!openAndWrite(*b, d, 0, 1)) {
            state.SkipWithError("waveOutOpen failed");
            return;
        }
        Clock::time_point heard;
        if (!waitForSound(*b, heard)) {
            state.SkipWithError("the device was not heard");
            return;
        }
        const double device = seconds(heard - opened);
        waveOutReset(d.hwo);
        waveOutClose(d.hwo);

        quiet(*b);
        const auto started = Clock::now();
        auto pacat = startPacat(*b);
        if (!waitForSound(*b, heard)) {
            state.SkipWithError("pacat was not heard");
            return;
        }
        const double other = seconds(heard - started);
        pacat->stop(SIGINT);

        state.SetIterationTime(device);
        deviceTotal += device;
        pacatTotal += other;
        ++rounds;
    }
    if (rounds > 0) report(state, deviceTotal, pacatTotal, rounds);
}

void ResetToClose(benchmark::State& state) {
    Bench* b = bench(state);
    if (b == nullptr) return;
    double deviceTotal = 0, pacatTotal = 0;
    int rounds = 0;
    for (auto _ : state) {
        quiet(*b);
        Device d;
        if (!openAndWrite(*b, d, WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFF)) {
            state.SkipWithError("waveOutOpen failed");
            return;
        }
        Clock::time_point heard;
        if (!waitForSound(*b, heard)) {
            state.SkipWithError("the device was not heard");
            return;
        }
        const auto stopAsked = Clock::now();
        waveOutReset(d.hwo);
        // What the window does on the returned buffer's MM_WOM_DONE.
        waveOutClose(d.hwo);
        if (d.log.messages.empty() || d.log.messages.back().msg != MM_WOM_CLOSE) {
            state.SkipWithError("no MM_WOM_CLOSE");
            return;
        }
        const double device = seconds(d.log.messages.back().at - stopAsked);

        quiet(*b);
        auto pacat = startPacat(*b);
        if (!waitForSound(*b, heard)) {
            state.SkipWithError("pacat was not heard");
            return;
        }
        const auto interrupted = Clock::now();
        pacat->stop(SIGINT);
        const double other = seconds(Clock::now() - interrupted);

        state.SetIterationTime(device);
        deviceTotal += device;
        pacatTotal += other;
        ++rounds;
    }
    if (rounds > 0) report(state, deviceTotal, pacatTotal, rounds);
}

BENCHMARK(OpenToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ResetToClose)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
