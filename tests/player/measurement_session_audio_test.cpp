// The measurement session against the private sound server: a loopback on
// its null sink's monitor measured whole (played, recorded, analysed), a
// silent input, refused parameters, and a cancel while it plays and while it
// analyses. Needs PULSE_SERVER, pactl.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/device/output_devices.h"
#include "loopback.h"
#include "player/measurement_session.h"
#include "run_until.h"
#include "wave_monitor.h"

namespace {

using namespace std::chrono_literals;

// [Hz] the rate the sink runs at, as a view would take it.
std::uint32_t sinkRate(const std::string& sink) {
    for (const OutputDevice& d : enumerateOutputDevices())
        if (d.id == sink) return d.rate;
    return 0;
}

struct Reports final : MeasurementSessionListener {
    void progress(MeasurementSessionState state, double fraction) override { steps.push_back({state, fraction}); }
    void failed(const MeasurementSessionFailure& f) override { failures.push_back(f); }
    void measured(measure::AnalysisResult r) override { results.push_back(std::move(r)); }
    std::vector<std::pair<MeasurementSessionState, double>> steps;
    std::vector<MeasurementSessionFailure> failures;
    std::vector<measure::AnalysisResult> results;
};

class MeasurementSessionTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        if (IsSkipped()) return;
        rate = sinkRate(sink);
        ASSERT_NE(rate, 0u);
    }

    MeasurementSettings loopback() const {
        MeasurementSettings s;
        s.outputId = sink;
        s.inputId = sink + ".monitor";
        s.rate = rate;
        s.speaker = Speaker::frontLeft;
        s.sweep.f1 = 20.0;
        s.sweep.f2 = 20000.0;
        s.sweep.seconds = 1.0;
        return s;
    }

    bool ended() const {
        const auto s = session.state();
        return s == MeasurementSessionState::done || s == MeasurementSessionState::failed;
    }

    void measure(const MeasurementSettings& settings) {
        session.start(settings);
        const auto limit = std::chrono::milliseconds(static_cast<int>(MeasurementSession::signalSeconds(settings) * 1000) + 10000);
        ASSERT_TRUE(runUntil([&] { return ended(); }, limit));
    }

    std::uint32_t rate = 0;
    Reports reports;
    MeasurementSession session{reports};
};

// The left speaker's sweep measured on the left channel against the right
// one, wired back: flat, no delay between them, reported played then
// analysed; without the reference the delay comes from the server's clocks
// and lands near the true arrival.
TEST_F(MeasurementSessionTest, ALoopbackMeasuresFlatWithAndWithoutTheReference) {
    struct Case {
        std::optional<int> reference;
        double delayLimitMs;  // |delay| within
    };
    for (const Case c : {Case{1, 0.0}, Case{std::nullopt, 200.0}}) {
        SCOPED_TRACE(c.reference ? "with the reference" : "by the server's clocks");
        reports = Reports{};
        MeasurementSettings settings = loopback();
        settings.referenceChannel = c.reference;
        measure(settings);
        ASSERT_TRUE(reports.failures.empty()) << "failed: kind " << static_cast<int>(reports.failures[0].kind);
        ASSERT_EQ(reports.results.size(), 1u);
        EXPECT_EQ(session.state(), MeasurementSessionState::done);
        const measure::AnalysisResult& r = reports.results[0];
        EXPECT_EQ(r.status, measure::AnalysisStatus::ok);
        EXPECT_EQ(r.rate, static_cast<int>(rate));
        EXPECT_EQ(r.params, settings.sweep);
        EXPECT_LE(std::fabs(r.delayMs), c.delayLimitMs);
        if (c.reference) {
            EXPECT_EQ(r.delaySamples, 0);
        }
        for (const double hz : {100.0, 1000.0, 8000.0})
            EXPECT_NEAR(measure::magnitudeAt(r, hz, measure::Smoothing::third), 0.0, 0.1) << hz << " Hz";
        EXPECT_NEAR(r.peakDbfs, settings.sweep.levelDb, 0.5);
        EXPECT_GT(r.snrDb, 60.0);
        ASSERT_FALSE(reports.steps.empty());
        EXPECT_EQ(reports.steps.back().first, MeasurementSessionState::analysing);
        EXPECT_EQ(reports.steps.front().first, MeasurementSessionState::measuring);
        const auto played = std::find_if(reports.steps.rbegin(), reports.steps.rend(),
                                         [](const auto& s) { return s.first == MeasurementSessionState::measuring; });
        EXPECT_DOUBLE_EQ(played->second, 1.0);
    }
}

// The sweep plays on the right speaker only while the left channel is
// measured: the input hears nothing, and nothing comes back but the failure.
TEST_F(MeasurementSessionTest, AnInputThatHearsNothingFailsAsSilentNamingIt) {
    MeasurementSettings settings = loopback();
    settings.speaker = Speaker::frontRight;
    measure(settings);
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0].kind, MeasurementSessionFailure::Kind::silentInput);
    EXPECT_EQ(reports.failures[0].device, MeasurementFailure::Device::input);
    EXPECT_EQ(reports.failures[0].deviceId, settings.inputId);
    EXPECT_TRUE(reports.results.empty());
}

TEST_F(MeasurementSessionTest, RefusedParametersFailAtOnceWithTheLimit) {
    struct Case {
        double f1, f2, seconds;
        measure::SweepRefusal refusal;
        double limit;
    };
    const Case cases[] = {{1000.0, 500.0, 1.0, measure::SweepRefusal::f1NotBelowF2, 500.0},
                          {20.0, rate / 2.0 + 1.0, 1.0, measure::SweepRefusal::f2AboveNyquist, rate / 2.0},
                          {20.0, 20000.0, 61.0, measure::SweepRefusal::lengthOutOfRange, 60.0}};
    for (const Case& c : cases) {
        reports = Reports{};
        MeasurementSettings settings = loopback();
        settings.sweep.f1 = c.f1;
        settings.sweep.f2 = c.f2;
        settings.sweep.seconds = c.seconds;
        session.start(settings);
        EXPECT_EQ(session.state(), MeasurementSessionState::failed);
        ASSERT_EQ(reports.failures.size(), 1u);
        EXPECT_EQ(reports.failures[0].kind, MeasurementSessionFailure::Kind::invalidSweep);
        EXPECT_EQ(reports.failures[0].sweepCheck.refusal, c.refusal);
        EXPECT_DOUBLE_EQ(reports.failures[0].sweepCheck.limit, c.limit);
    }
}

// A cancel while the sweep plays and one while the recording is analysed:
// each returns at once, and nothing more is reported.
TEST_F(MeasurementSessionTest, ACancelStopsAtOnceAndReportsNothing) {
    for (const auto when : {MeasurementSessionState::measuring, MeasurementSessionState::analysing}) {
        SCOPED_TRACE(static_cast<int>(when));
        reports = Reports{};
        MeasurementSettings settings = loopback();
        // Long enough that the analysis is still running when it is cancelled.
        settings.sweep.seconds = when == MeasurementSessionState::analysing ? 6.0 : 2.0;
        settings.referenceChannel = 1;
        session.start(settings);
        ASSERT_TRUE(runUntil([&] { return !reports.steps.empty() && reports.steps.back().first == when &&
                                          (when != MeasurementSessionState::measuring || reports.steps.back().second > 0.1); },
                             std::chrono::seconds(40)));
        QElapsedTimer timer;
        timer.start();
        session.cancel();
        EXPECT_LT(timer.elapsed(), 50);
        EXPECT_EQ(session.state(), MeasurementSessionState::cancelled);
        const std::size_t steps = reports.steps.size();
        runUntil([] { return false; }, 1500ms);
        EXPECT_TRUE(reports.failures.empty());
        EXPECT_TRUE(reports.results.empty());
        EXPECT_EQ(reports.steps.size(), steps);
        EXPECT_EQ(session.state(), MeasurementSessionState::cancelled);
    }
}

}  // namespace
