// The thinning of a curve to what a plot shows, tried on dense curves with
// known extremes, and the impulse response as it is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measure/plot_curves.h"

namespace {

using measure::PlotCurve;
using measure::Thinning;

// A chirp over a million points on a log-frequency x from 20 Hz to 20 kHz,
// with one spike up and one down: far more points than columns.
PlotCurve denseCurve() {
    PlotCurve curve;
    const int n = 1'000'000;
    for (int i = 0; i < n; ++i) {
        const double x = std::log10(20.0) + 3.0 * i / (n - 1);
        curve.push_back({x, std::sin(2.0 * std::numbers::pi * 40.0 * x * x) + 0.001 * (i % 7)});
    }
    curve[123'457].y = 9.0;
    curve[876'543].y = -7.0;
    return curve;
}

int columnOf(const PlotCurve& dense, double x, int columns) {
    const double span = dense.back().x - dense.front().x;
    return std::min(columns - 1, static_cast<int>((x - dense.front().x) / span * columns));
}

// Every column keeps its first, lowest, highest and last point, nothing
// else, in order: the line drawn through the thinned curve is the dense one's.
TEST(PlotCurves, ExtremesKeepEveryColumnsFirstLowestHighestAndLast) {
    const PlotCurve dense = denseCurve();
    const int columns = 500;
    const PlotCurve thin = measure::thinCurve(dense, columns);
    EXPECT_LE(thin.size(), static_cast<std::size_t>(4 * columns));
    EXPECT_GE(thin.size(), static_cast<std::size_t>(3 * columns));
    // A subsequence of the dense curve.
    std::size_t at = 0;
    for (const measure::PlotPoint& p : thin) {
        while (at < dense.size() && !(dense[at] == p)) ++at;
        ASSERT_LT(at, dense.size()) << "a point not of the dense curve, or out of order, at x " << p.x;
        ++at;
    }
    std::vector<double> low(columns, INFINITY), high(columns, -INFINITY), thinLow(columns, INFINITY),
        thinHigh(columns, -INFINITY);
    std::vector<double> firstX(columns, INFINITY), lastX(columns, -INFINITY), thinFirstX(columns, INFINITY),
        thinLastX(columns, -INFINITY);
    for (const measure::PlotPoint& p : dense) {
        const int c = columnOf(dense, p.x, columns);
        low[c] = std::min(low[c], p.y);
        high[c] = std::max(high[c], p.y);
        firstX[c] = std::min(firstX[c], p.x);
        lastX[c] = std::max(lastX[c], p.x);
    }
    for (const measure::PlotPoint& p : thin) {
        const int c = columnOf(dense, p.x, columns);
        thinLow[c] = std::min(thinLow[c], p.y);
        thinHigh[c] = std::max(thinHigh[c], p.y);
        thinFirstX[c] = std::min(thinFirstX[c], p.x);
        thinLastX[c] = std::max(thinLastX[c], p.x);
    }
    EXPECT_EQ(thinLow, low);
    EXPECT_EQ(thinHigh, high);
    EXPECT_EQ(thinFirstX, firstX);
    EXPECT_EQ(thinLastX, lastX);
    EXPECT_EQ(*std::max_element(thinHigh.begin(), thinHigh.end()), 9.0);
    EXPECT_EQ(*std::min_element(thinLow.begin(), thinLow.end()), -7.0);
}

// The envelope keeps one point a column, its highest, where it is.
TEST(PlotCurves, HighestKeepsEachColumnsTopWhereItIs) {
    const PlotCurve dense = denseCurve();
    const int columns = 300;
    const PlotCurve thin = measure::thinCurve(dense, columns, Thinning::highest);
    ASSERT_EQ(thin.size(), static_cast<std::size_t>(columns));
    std::vector<double> top(columns, -INFINITY);
    for (const measure::PlotPoint& q : dense) {
        const int c = columnOf(dense, q.x, columns);
        top[c] = std::max(top[c], q.y);
    }
    for (std::size_t i = 0; i < thin.size(); ++i) {
        const int c = columnOf(dense, thin[i].x, columns);
        EXPECT_EQ(c, static_cast<int>(i));
        EXPECT_EQ(thin[i].y, top[c]) << "column " << c;
        EXPECT_TRUE(std::binary_search(dense.begin(), dense.end(), thin[i],
                                       [](const auto& a, const auto& b) { return a.x < b.x; }));
    }
    EXPECT_TRUE(std::any_of(thin.begin(), thin.end(), [](const auto& p) { return p.y == 9.0; }));
}

// A curve no denser than the plot (the response's 1/48-octave rows across
// ten octaves), and the degenerate ones, come back as they are.
TEST(PlotCurves, ACurveNoDenserThanThePlotIsKeptWhole) {
    PlotCurve rows;
    for (int i = 0; i <= 480; ++i) rows.push_back({std::log10(20.0) + i / 160.0, std::cos(i * 0.7)});
    EXPECT_EQ(measure::thinCurve(rows, measure::kPlotColumns), rows);
    EXPECT_EQ(measure::thinCurve(rows, measure::kPlotColumns, Thinning::highest), rows);
    const PlotCurve flat(50, measure::PlotPoint{1.0, 2.0});
    EXPECT_EQ(measure::thinCurve(flat, 10), flat);
    EXPECT_TRUE(measure::thinCurve({}, 10).empty());
}

// The IR file starts at time zero, or a pre-roll before a peak that comes
// sooner: a peak at time zero keeps the half before it.
TEST(PlotCurves, TheSavedImpulseKeepsAPreRollBeforeAnEarlyPeak) {
    struct Case {
        std::int64_t offset, delay;  // [samples] the impulse's first sample and its peak, after time zero
        std::int64_t first;          // [samples] the file's first sample after time zero
    };
    const int rate = 48000;
    const std::int64_t preRoll = 240;  // 5 ms
    const Case cases[] = {
        {-400, 0, -240},     // the peak at time zero: 5 ms before it
        {-400, 100, -140},   // sooner than the pre-roll after time zero
        {-400, 240, 0},      // just the pre-roll: from time zero
        {-400, 1234, 0},     // later: from time zero, the peak at the delay
        {-100, 0, -100},     // less recorded before it than the pre-roll: all there is
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", delay " << c.delay);
        measure::AnalysisResult r;
        r.rate = rate;
        r.impulseOffset = c.offset;
        r.delaySamples = c.delay;
        r.impulse.assign(4000, 0.0);
        for (std::size_t i = 0; i < r.impulse.size(); ++i) r.impulse[i] = static_cast<double>(i);
        std::int64_t first = 99;
        const std::vector<double> saved = measure::impulseForFile(r, 1000.0 * preRoll / rate, &first);
        EXPECT_EQ(first, c.first);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.front(), static_cast<double>(c.first - c.offset));
        EXPECT_EQ(saved.back(), 3999.0);
    }
}

}  // namespace
