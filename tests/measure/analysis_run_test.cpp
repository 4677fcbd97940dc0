/*
 * Tests the analysis run on a worker thread against the direct call to analyse, using a sweep
 * looped back as its own recording. A run is built with the recording and an optional callback,
 * waited for, asked for its result and then destroyed. Cancelling, before or during the work, must
 * end it with an empty result.
 */
#include "measure/analysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace measure;

namespace {

constexpr int kRate = 48000;

std::vector<float> loopback(const SweepParams& p, std::size_t delay)
{
    std::vector<float> x(delay, 0.0f);
    for (double v : renderMeasurementSignal(p, kRate))
        x.push_back(static_cast<float>(v));
    return x;
}

TEST(AnalysisRun, HandsBackTheSameResultAsAnalyseAndSaysWhenDone)
{
    const SweepParams p{20, 20000, 2, -12};
    std::atomic<int> calls{0};
    auto run = std::make_unique<AnalysisRun>(loopback(p, 77), std::vector<float>{}, p, kRate, [&calls] { ++calls; });
    ASSERT_TRUE(run->waitFor(std::chrono::seconds(60)));
    EXPECT_TRUE(run->finished());
    const AnalysisResult r = run->takeResult();
    // Destroying the run joins the worker, so the callback has returned by the time its count is
    // read. The result has to be taken first, since the run is gone afterwards.
    run.reset();
    EXPECT_EQ(calls.load(), 1) << "once the worker has ended";
    ASSERT_EQ(r.status, AnalysisStatus::ok);
    EXPECT_EQ(r.delaySamples, 77);
    const auto direct = loopback(p, 77);
    const AnalysisResult d = analyse(Recording<float>{direct, {}}, p, kRate);
    EXPECT_EQ(r.impulse, d.impulse);
}

TEST(AnalysisRun, CancelEndsItWithNothing)
{
    // A 30 s sweep gives the worker enough to do for the cancel to arrive while it is busy.
    const SweepParams p{20, 20000, 30, -12};
    std::atomic<int> calls{0};
    auto run = std::make_unique<AnalysisRun>(loopback(p, 0), std::vector<float>{}, p, kRate, [&calls] { ++calls; });
    run->cancel();
    ASSERT_TRUE(run->waitFor(std::chrono::seconds(60))) << "a cancelled run ends";
    const AnalysisResult r = run->takeResult();
    run.reset();
    EXPECT_EQ(r.status, AnalysisStatus::cancelled);
    EXPECT_TRUE(r.impulse.empty());
    EXPECT_TRUE(r.linear.empty());
    EXPECT_EQ(calls.load(), 1);
}

TEST(AnalysisRun, AnalyseStopsAtOnceWhenAskedBeforeItStarts)
{
    const SweepParams p{20, 20000, 2, -12};
    const auto x = loopback(p, 0);
    std::atomic<bool> cancel{true};
    const AnalysisResult r = analyse(Recording<float>{x, {}}, p, kRate, &cancel);
    EXPECT_EQ(r.status, AnalysisStatus::cancelled);
    // A cancelled result can still be queried: it gives no rows and a magnitude of NaN.
    EXPECT_TRUE(responseRows(r, Smoothing::none).empty());
    EXPECT_TRUE(std::isnan(magnitudeAt(r, 1000, Smoothing::none)));
}

TEST(AnalysisRun, DestroyingARunningAnalysisEndsIt)
{
    const SweepParams p{20, 20000, 30, -12};
    auto run = std::make_unique<AnalysisRun>(loopback(p, 0), std::vector<float>{}, p, kRate);
    // Nothing waits for or cancels the run first, so the destructor alone has to stop the worker.
    run.reset();
    SUCCEED() << "the destructor cancelled and joined the worker";
}

}  // namespace
