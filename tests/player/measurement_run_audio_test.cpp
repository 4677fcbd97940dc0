// The measurement run against the private sound server
// (scripts/sound-server.sh): a loopback on its null sink's monitor, with the
// reference channel and by the server's clocks; the test relay as a device
// under test with a known answer; and the run's ends: a missing device, a
// stopped server, a cancel. Needs PULSE_SERVER, pactl.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "known_filters.h"
#include "loopback.h"
#include "platform/device/output_devices.h"
#include "player/measurement_run.h"
#include "own_sound_server.h"
#include "relay.h"
#include "run_until.h"
#include "second_sink.h"
#include "wave_monitor.h"

namespace {

using namespace std::chrono_literals;

struct Reports final : MeasurementListener {
    void progress(double fraction) override { fractions.push_back(fraction); }
    void failed(const MeasurementFailure& f) override { failures.push_back(f); }
    void recorded(const MeasurementRecording& r) override { recordings.push_back(r); }
    std::vector<double> fractions;
    std::vector<MeasurementFailure> failures;
    std::vector<MeasurementRecording> recordings;
};

// [frames] of silence the signals start with, as a sweep does: a null sink
// mixes a new stream in over sound its monitor already passed on.
std::size_t leadIn(std::uint32_t rate) { return rate * 3 / 10; }

// Pseudo-random values a 16-bit sink carries unchanged, between silences.
std::shared_ptr<const std::vector<float>> noiseBurst(std::uint32_t rate) {
    return std::make_shared<const std::vector<float>>(knownNoise(leadIn(rate), rate / 4, rate / 5, 777));
}

std::shared_ptr<const std::vector<float>> tone(std::uint32_t rate, double hz, double amplitude) {
    std::vector<float> signal(leadIn(rate) + rate / 2 + rate / 10, 0.0F);
    for (std::size_t i = 0; i < rate / 2; ++i)
        signal[leadIn(rate) + i] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return std::make_shared<const std::vector<float>>(std::move(signal));
}

std::size_t firstSound(const std::vector<float>& samples) {
    std::size_t i = 0;
    while (i < samples.size() && samples[i] == 0.0F) ++i;
    return i;
}

// The amplitude of `samples` at `hz` [Hz] over [from, from + n) (one DFT bin).
double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t n, double hz, std::uint32_t rate) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(samples[from + i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / rate);
    return 2.0 * std::abs(sum) / static_cast<double>(n);
}

class MeasurementRunTest : public LoopbackTest {
protected:

    MeasurementRequest loopback(std::shared_ptr<const std::vector<float>> signal) const {
        MeasurementRequest request;
        request.outputId = sink;
        request.inputId = sink + ".monitor";
        request.rate = rate;
        request.speaker = Speaker::frontLeft;
        request.referenceSpeaker = Speaker::frontRight;
        request.measuredChannel = 0;
        request.referenceChannel = 1;
        request.signal = std::move(signal);
        return request;
    }

    // Runs `request` to its end; the test fails when it does not end in time.
    void measure(const MeasurementRequest& request) {
        run.start(request);
        const double seconds = static_cast<double>(request.signal->size()) / request.rate;
        ASSERT_TRUE(runUntil([&] { return run.state() == MeasurementState::done || run.state() == MeasurementState::failed; },
                             std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 8000)));
    }

    const std::uint32_t rate = testRate();
    Reports reports;
    MeasurementRun run{reports};
};

// Ten loopbacks: the signal arrives whole on the measured channel, at the
// very frame where it arrives on the reference, every time; the server's
// clocks put its arrival near there (their spread is printed).
TEST_F(MeasurementRunTest, ALoopbackArrivesWholeOnBothChannelsAtTheSameFrameEveryRun) {
    const auto signal = noiseBurst(rate);
    std::vector<double> offsets;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        reports = Reports{};
        measure(loopback(signal));
        ASSERT_TRUE(reports.failures.empty()) << "failed: kind " << static_cast<int>(reports.failures[0].kind);
        ASSERT_EQ(reports.recordings.size(), 1u);
        const MeasurementRecording& r = reports.recordings[0];
        EXPECT_EQ(r.rate, rate);
        ASSERT_EQ(r.measured.size(), r.reference.size());
        const std::size_t first = firstSound(r.measured);
        EXPECT_EQ(firstSound(r.reference), first);
        ASSERT_GE(first, leadIn(rate));
        const std::size_t arrival = first - leadIn(rate);
        ASSERT_LE(arrival + signal->size(), r.measured.size()) << "the recording ends before the signal";
        std::size_t wrong = 0;
        for (std::size_t k = leadIn(rate); k < signal->size(); ++k)
            if (r.measured[arrival + k] != (*signal)[k] || r.reference[arrival + k] != (*signal)[k]) ++wrong;
        EXPECT_EQ(wrong, 0u);
        ASSERT_TRUE(r.reportedArrival.has_value());
        offsets.push_back(*r.reportedArrival - static_cast<double>(arrival));
        EXPECT_FALSE(reports.fractions.empty());
        EXPECT_DOUBLE_EQ(reports.fractions.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(reports.fractions.begin(), reports.fractions.end()));
    }
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[4] + sorted[5]) / 2.0;
    std::printf("server clocks against the recording, %zu runs at %u Hz [ms]:", offsets.size(), rate);
    for (double o : offsets) std::printf(" %+.2f", o * 1000.0 / rate);
    std::printf("; median %+.2f, spread %.2f\n", median * 1000.0 / rate, (sorted.back() - sorted.front()) * 1000.0 / rate);
    // A generous bound that proves the clocks are combined the right way
    // round (the other way puts it off by twice the run's length); the
    // median, since now and then the input's clock is off by a fifth of a
    // second, and on a slow build more often (the README has the figures).
    EXPECT_LT(std::fabs(median) * 1000.0 / rate, 400.0);
}

// The relay's low-pass, measured through the run: the measured channel is
// the relay's output, the reference its input, and their ratio at each
// tone's frequency is the filter's analytic gain.
TEST_F(MeasurementRunTest, TheRelaysFilterMeasuresAsItsAnalyticResponse) {
    SecondSink relayed("kestrane_relay_out", "Kestrane_relay_out");
    ASSERT_TRUE(relayed.loaded());
    const Biquad filter = lowPass(1000.0, 1.0 / std::numbers::sqrt2, rate);
    Relay relay(sink, relayed.name(), rate, relayFilterArguments({filter}));
    ASSERT_TRUE(relay.started());
    for (const double hz : {250.0, 1000.0, 3000.0}) {
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        reports = Reports{};
        MeasurementRequest request = loopback(tone(rate, hz, 0.25));
        request.inputId = relayed.name() + ".monitor";
        measure(request);
        ASSERT_EQ(reports.recordings.size(), 1u);
        const MeasurementRecording& r = reports.recordings[0];
        const std::size_t first = firstSound(r.reference);
        ASSERT_LT(first + rate / 2, r.reference.size());
        // Past the filter's settling, whole periods of 10 ms.
        const std::size_t from = first + rate / 10;
        const std::size_t n = rate * 3 / 10;
        const double measured = amplitudeAt(r.measured, from, n, hz, rate) / amplitudeAt(r.reference, from, n, hz, rate);
        EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(filter.gainAt(hz, rate)), 0.05);
    }
}

// y = x + 0.01 x^2 on a 0.5 tone: a second harmonic of 0.01 * 0.25 / 2.
TEST_F(MeasurementRunTest, TheRelaysNonlinearityGivesItsSecondHarmonic) {
    SecondSink relayed("kestrane_relay_out", "Kestrane_relay_out");
    ASSERT_TRUE(relayed.loaded());
    Relay relay(sink, relayed.name(), rate, {"--square", "0.01"});
    ASSERT_TRUE(relay.started());
    MeasurementRequest request = loopback(tone(rate, 1000.0, 0.5));
    request.inputId = relayed.name() + ".monitor";
    measure(request);
    ASSERT_EQ(reports.recordings.size(), 1u);
    const MeasurementRecording& r = reports.recordings[0];
    const std::size_t from = firstSound(r.reference) + rate / 10;
    const std::size_t n = rate * 3 / 10;
    ASSERT_LE(from + n, r.measured.size()) << "the tone was not recorded whole";
    const double h2 = amplitudeAt(r.measured, from, n, 2000.0, rate) / amplitudeAt(r.measured, from, n, 1000.0, rate);
    EXPECT_NEAR(20.0 * std::log10(h2), 20.0 * std::log10(0.01 * 0.25 / 2.0 / 0.5), 0.2);
    // The reference is the relay's input, untouched.
    EXPECT_LT(amplitudeAt(r.reference, from, n, 2000.0, rate), 1e-4);
}

TEST_F(MeasurementRunTest, AMissingDeviceEndsTheRunNamingIt) {
    struct Case {
        const char* output;
        const char* input;
        MeasurementFailure::Device device;
        const char* id;
    };
    const std::string monitor = sink + ".monitor";
    const Case cases[] = {{sink.c_str(), "kestrane_no_such_source", MeasurementFailure::Device::input, "kestrane_no_such_source"},
                          {"kestrane_no_such_sink", monitor.c_str(), MeasurementFailure::Device::output, "kestrane_no_such_sink"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        reports = Reports{};
        MeasurementRequest request = loopback(noiseBurst(rate));
        request.outputId = c.output;
        request.inputId = c.input;
        run.start(request);
        ASSERT_TRUE(runUntil([&] { return run.state() == MeasurementState::failed; }, 4s));
        ASSERT_EQ(reports.failures.size(), 1u);
        EXPECT_EQ(reports.failures[0].kind, MeasurementFailure::Kind::deviceMissing);
        EXPECT_EQ(reports.failures[0].device, c.device);
        EXPECT_EQ(reports.failures[0].deviceId, c.id);
        EXPECT_TRUE(reports.recordings.empty());
    }
}

// A server stopped mid-run: the run ends as stalled within a bound and
// keeps nothing.
TEST_F(MeasurementRunTest, AStoppedServerEndsTheRunAsStalled) {
    const OwnSoundServer server(rate);
    ASSERT_TRUE(server.started());
    ServerFreeze freeze;
    if (!freeze.known()) GTEST_SKIP() << "the server's processes are not known";
    run.start(loopback(tone(rate, 1000.0, 0.1)));
    ASSERT_TRUE(runUntil([&] { return !reports.fractions.empty() && reports.fractions.back() > 0.2; }, 5s));
    freeze.freeze(std::chrono::seconds(15));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(runUntil([&] { return run.state() == MeasurementState::failed; }, 6s));
    EXPECT_LT(timer.elapsed(), 4000);
    freeze.resume();
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].kind, MeasurementFailure::Kind::stalled);
    EXPECT_TRUE(reports.recordings.empty());
}

// A server killed mid-run: the run ends as lost within a bound, keeps nothing.
TEST_F(MeasurementRunTest, AKilledServerEndsTheRunAsLost) {
    const OwnSoundServer server(rate);
    ASSERT_TRUE(server.started());
    run.start(loopback(tone(rate, 1000.0, 0.1)));
    ASSERT_TRUE(runUntil([&] { return !reports.fractions.empty() && reports.fractions.back() > 0.2; }, 5s));
    server.kill();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(runUntil([&] { return run.state() == MeasurementState::failed; }, 5s));
    EXPECT_LT(timer.elapsed(), 3000);
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].kind, MeasurementFailure::Kind::serverLost);
    EXPECT_TRUE(reports.recordings.empty());
}

// The input goes away mid-run (its sink unloaded): the run ends naming it,
// and nothing follows the server to another input. The relay keeps that
// sink playing: an idle null sink's monitor hands over one block, then nothing.
TEST_F(MeasurementRunTest, AnInputThatGoesAwayEndsTheRunNamingIt) {
    SecondSink second("kestrane_measured", "Kestrane_measured");
    ASSERT_TRUE(second.loaded());
    Relay relay(sink, second.name(), rate, {});
    ASSERT_TRUE(relay.started());
    MeasurementRequest request = loopback(tone(rate, 1000.0, 0.1));
    request.inputId = second.name() + ".monitor";
    run.start(request);
    ASSERT_TRUE(runUntil([&] { return !reports.fractions.empty() && reports.fractions.back() > 0.2; }, 5s));
    ASSERT_TRUE(second.unload());
    EXPECT_TRUE(runUntil([&] { return run.state() == MeasurementState::failed; }, 3s));
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].kind, MeasurementFailure::Kind::deviceMissing);
    EXPECT_EQ(reports.failures[0].device, MeasurementFailure::Device::input);
    EXPECT_EQ(reports.failures[0].deviceId, request.inputId);
    EXPECT_TRUE(reports.recordings.empty());
}

// A cancel stops both streams at once and reports nothing more.
TEST_F(MeasurementRunTest, ACancelStopsBothStreamsAndKeepsNothing) {
    auto ours = [] {
        std::string inputs, outputs;
        runTool({"pactl", "list", "short", "sink-inputs"}, inputs);
        runTool({"pactl", "list", "short", "source-outputs"}, outputs);
        return std::count(inputs.begin(), inputs.end(), '\n') + std::count(outputs.begin(), outputs.end(), '\n');
    };
    const auto before = ours();
    run.start(loopback(tone(rate, 1000.0, 0.1)));
    ASSERT_TRUE(runUntil([&] { return !reports.fractions.empty() && reports.fractions.back() > 0.1; }, 5s));
    EXPECT_EQ(ours(), before + 2);
    run.cancel();
    EXPECT_EQ(run.state(), MeasurementState::cancelled);
    EXPECT_TRUE(runUntil([&] { return ours() == before; }, 1s));
    const auto fractions = reports.fractions.size();
    runUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(reports.failures.empty());
    EXPECT_TRUE(reports.recordings.empty());
    EXPECT_EQ(reports.fractions.size(), fractions);
}

}  // namespace
