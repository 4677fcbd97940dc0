/*
 * Turns a finished analysis into point lists small enough to draw, and cuts the impulse response
 * for saving. Response rows and impulse samples first become dense curves, and each of these then
 * goes through the same thinning, which bounds the points by the number of columns. The magnitude
 * uses the asked smoothing while the harmonics use unsmoothed rows, so the rows are computed
 * twice. Nothing is kept between calls, and the result passed in is only read.
 */
#include "measure/plot_curves.h"

#include <algorithm>
#include <cmath>

namespace measure {

// Splits the x range into equal columns and reduces each run of neighbouring points that share
// one. Points must come in ascending x, since a column is recognised only as an unbroken run.
PlotCurve thinCurve(const PlotCurve& dense, int columns, Thinning thinning) {
    if (dense.size() <= 2 || columns <= 0) return dense;
    const double first = dense.front().x;
    const double span = dense.back().x - first;
    // Written negated so that a NaN span is returned unthinned too; a zero span would divide by
    // zero below.
    if (!(span > 0.0)) return dense;
    PlotCurve thin;
    thin.reserve(std::min<std::size_t>(dense.size(), static_cast<std::size_t>(columns) * 4));
    auto columnOf = [&](double x) {
        // The last point falls exactly on the upper edge: with x from 0 to 10 and 5 columns, x =
        // 10 gives 5 and is pulled back into column 4.
        return std::min(columns - 1, static_cast<int>((x - first) / span * columns));
    };
    std::size_t from = 0;
    while (from < dense.size()) {
        const int column = columnOf(dense[from].x);
        std::size_t to = from + 1;
        while (to < dense.size() && columnOf(dense[to].x) == column) ++to;
        std::size_t low = from, high = from;
        for (std::size_t i = from; i < to; ++i) {
            if (dense[i].y < dense[low].y) low = i;
            if (dense[i].y > dense[high].y) high = i;
        }
        if (thinning == Thinning::highest) {
            thin.push_back(dense[high]);
        } else if (to - from <= 4) {
            thin.insert(thin.end(), dense.begin() + static_cast<std::ptrdiff_t>(from),
                        dense.begin() + static_cast<std::ptrdiff_t>(to));
        } else {
            // Kept in their order along x, each once: the line keeps its shape.
            std::array<std::size_t, 4> kept{from, std::min(low, high), std::max(low, high), to - 1};
            // The four indices ascend, so duplicates are always neighbours: 10, 10, 15, 19 gives
            // 10, 15, 19.
            for (std::size_t k = 0; k < kept.size(); ++k)
                if (k == 0 || kept[k] != kept[k - 1]) thin.push_back(dense[kept[k]]);
        }
        from = to;
    }
    return thin;
}

namespace {

PlotCurve magnitudeOf(const std::vector<ResponseRow>& rows, int columns) {
    PlotCurve points;
    points.reserve(rows.size());
    for (const ResponseRow& row : rows)
        if (std::isfinite(row.magnitudeDb)) points.push_back({std::log10(row.frequency), row.magnitudeDb});
    return thinCurve(points, columns);
}

}  // namespace

PlotCurve magnitudeCurve(const AnalysisResult& result, Smoothing smoothing, int columns) {
    return magnitudeOf(responseRows(result, smoothing), columns);
}

PlotCurves plotCurves(const AnalysisResult& result, Smoothing smoothing, int columns) {
    PlotCurves curves;
    if (result.status != AnalysisStatus::ok || result.rate <= 0 || result.impulse.empty()) return curves;
    curves.magnitude = magnitudeCurve(result, smoothing, columns);

    // Hm over the fundamental's frequency, on the unsmoothed response's grid.
    const std::vector<ResponseRow> rows = responseRows(result, Smoothing::none);
    for (int m = 2; m <= kHighestHarmonic; ++m) {
        PlotCurve points;
        for (const ResponseRow& row : rows) {
            const double h = row.harmonicDb[static_cast<std::size_t>(m - 2)];
            // With a band ending at 20 kHz, H5 has no value above 4 kHz, so its curve simply ends
            // there.
            if (std::isfinite(h)) points.push_back({std::log10(row.frequency), h});
        }
        curves.harmonics[static_cast<std::size_t>(m - 2)] = thinCurve(points, columns);
    }

    // The impulse around its peak, in ms after time zero; the energy-time
    // curve further on as the envelope of |h|, so that no reflection is
    // lost to the thinning.
    const double msPerSample = 1000.0 / result.rate;
    // Index i lies at time i + impulseOffset: an offset of -100 and a delay of 480 put the peak at
    // index 580.
    const auto peakIndex = static_cast<std::int64_t>(result.delaySamples - result.impulseOffset);
    const auto size = static_cast<std::int64_t>(result.impulse.size());
    double peak = 0.0;
    for (double h : result.impulse) peak = std::max(peak, std::abs(h));
    if (peak <= 0.0) peak = 1.0;
    auto stretch = [&](double afterMs, bool energy) {
        const std::int64_t from = std::max<std::int64_t>(0, peakIndex - std::llround(kImpulseBeforeMs / msPerSample));
        const std::int64_t to = std::min<std::int64_t>(size, peakIndex + std::llround(afterMs / msPerSample) + 1);
        PlotCurve points;
        // A window wholly outside the impulse makes the difference negative, which would become a
        // huge size if cast unclamped.
        points.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, to - from)));
        for (std::int64_t i = from; i < to; ++i) {
            const double t = static_cast<double>(i + result.impulseOffset) * msPerSample;
            const double h = result.impulse[static_cast<std::size_t>(i)];
            if (!energy) {
                points.push_back({t, h});
                continue;
            }
            // Relative to the largest |h| of the whole impulse: half of it gives about -6 dB. A
            // zero sample takes the floor because its logarithm is infinite.
            const double level = h != 0.0 ? 20.0 * std::log10(std::abs(h) / peak) : kEnergyFloorDb;
            points.push_back({t, std::max(level, kEnergyFloorDb)});
        }
        return thinCurve(points, columns, energy ? Thinning::highest : Thinning::extremes);
    };
    curves.impulse = stretch(kImpulseAfterMs, false);
    curves.energy = stretch(kEnergyAfterMs, true);
    return curves;
}

std::vector<double> impulseForFile(const AnalysisResult& result, double preRollMs, std::int64_t* firstSample) {
    const auto size = static_cast<std::int64_t>(result.impulse.size());
    const std::int64_t zero = -result.impulseOffset;  // time zero's index
    const std::int64_t peak = result.delaySamples - result.impulseOffset;
    const std::int64_t preRoll = result.rate > 0 ? std::llround(preRollMs * result.rate / 1000.0) : 0;
    // Starts at time zero, or earlier if the pre-roll reaches further back. With offset -1000,
    // delay 100 and 5 ms at 48 kHz (240 samples), the choice is between 1000 and 860; 860 wins and
    // firstSample becomes -140.
    const std::int64_t first = std::clamp<std::int64_t>(std::min(zero, peak - preRoll), 0, size);
    if (firstSample) *firstSample = first + result.impulseOffset;
    return std::vector<double>(result.impulse.begin() + first, result.impulse.end());
}

}  // namespace measure
