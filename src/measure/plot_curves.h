// The curves a measurement is plotted with, as plain points, and their
// thinning to what a plot can show. Pure; no Qt; any thread: the window
// computes them on a worker and only hands the points to its charts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "measure/analysis.h"

namespace measure {

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const PlotPoint&) const = default;
};
using PlotCurve = std::vector<PlotPoint>;

// [ms] shown of the impulse response before its peak, and after it in the
// linear and in the energy-time curve; [dB] the energy-time curve's floor.
inline constexpr double kImpulseBeforeMs = 5.0;
inline constexpr double kImpulseAfterMs = 50.0;
inline constexpr double kEnergyAfterMs = 300.0;
inline constexpr double kEnergyFloorDb = -120.0;
// Columns a curve is thinned to: more than the pixels across any plot on a
// common screen, so that the thinned curve draws as the dense one would.
inline constexpr int kPlotColumns = 2048;

enum class Thinning {
    extremes,  // in each column its first, lowest, highest and last point: the line drawn is the same
    highest,   // in each column its highest point only: an envelope (the energy-time curve)
};

// `dense` (x ascending) cut into `columns` equal stretches of x from the
// first point's x to the last's; a column of at most four points keeps
// them all with `extremes`. The points kept are points of `dense`, in order.
PlotCurve thinCurve(const PlotCurve& dense, int columns, Thinning thinning = Thinning::extremes);

// The magnitude [dB] at responseRows()' frequencies (x: log10 Hz), smoothed
// as asked, NaN points left out, thinned to `columns`.
PlotCurve magnitudeCurve(const AnalysisResult& result, Smoothing smoothing, int columns = kPlotColumns);

struct PlotCurves {
    PlotCurve magnitude;                                     // see magnitudeCurve()
    std::array<PlotCurve, kHighestHarmonic - 1> harmonics;   // Hm [dB re the fundamental] (x: log10 Hz of the fundamental)
    PlotCurve impulse;                                       // linear (x: ms after time zero)
    PlotCurve energy;                                        // [dB re the impulse's peak], floored (x: ms)
};
// Every curve of one measurement; empty curves unless result.status is ok.
PlotCurves plotCurves(const AnalysisResult& result, Smoothing smoothing, int columns = kPlotColumns);

// The impulse response as saved: from time zero, or from `preRollMs` before
// its peak when the peak comes sooner after time zero than that, so that a
// peak at (or near) time zero keeps the half before it. `firstSample` gets
// the first sample's time after time zero [samples] (<= 0).
std::vector<double> impulseForFile(const AnalysisResult& result, double preRollMs, std::int64_t* firstSample = nullptr);

}  // namespace measure
