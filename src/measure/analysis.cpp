/*
 * Turns the recording of a sweep into a frequency response, harmonic levels, delay, impulse
 * response and signal-to-noise ratio. Deconvolution with the inverse sweep compresses the response
 * into a pulse, with each harmonic's pulse at its own earlier time, so windows cut from one signal
 * separate them. The windows' spectra are kept in the result, and magnitudeAt and responseRows
 * read levels from them later at any smoothing. AnalysisRun does the same work on a thread of its
 * own, sharing a State whose result and done flag are guarded by a mutex, while an atomic flag
 * asks the work to stop.
 */
#include "measure/analysis.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "measure/deconvolution.h"

namespace measure {

namespace {

// The share of the gap to the next higher harmonic that each window keeps
// before its pulse: room for the pulse's low-frequency pre-ringing, while the
// higher harmonic's tail has died away.
constexpr double kPreRollShare = 0.3;
constexpr double kSilenceMargin = 0.01;  // [s] kept clear of the sweep's arrival when reading the noise floor
// Neighbouring rows differ by a factor of 2^(1/48), about 1.45 %.
constexpr int kRowsPerOctave = 48;

// A null flag means the analysis cannot be cancelled. Relaxed order is enough, because no other
// data is passed along with the flag.
bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// A result that holds nothing but why.
AnalysisResult ended(AnalysisStatus status)
{
    AnalysisResult r;
    r.status = status;
    return r;
}

// Takes a power, not an amplitude, hence the factor 10; a power of 0 gives minus infinity.
double dB(double power)
{
    return 10.0 * std::log10(power);
}

// Index of the largest magnitude in y[from, to), after both limits are clamped to the signal. The
// first of equal peaks wins. An empty range returns its clamped start, which can be y.size() and
// so must not be used as an index unchecked.
std::size_t peakIndex(const std::vector<double>& y, std::int64_t from, std::int64_t to)
{
    from = std::clamp<std::int64_t>(from, 0, static_cast<std::int64_t>(y.size()));
    to = std::clamp<std::int64_t>(to, from, static_cast<std::int64_t>(y.size()));
    std::size_t best = static_cast<std::size_t>(from);
    double top = -1.0;
    for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i) {
        if (std::abs(y[i]) > top) {
            top = std::abs(y[i]);
            best = i;
        }
    }
    return best;
}

// The spectrum (n/2 + 1 bins) of y[start, end) under half-Hann edges of
// `rise` and `fall` samples, its phase taken relative to sample `origin`.
std::vector<std::complex<double>> windowSpectrum(const std::vector<double>& y, std::int64_t start, std::int64_t end,
                                                 std::int64_t rise, std::int64_t fall, double origin, std::size_t n)
{
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    const std::int64_t last = std::min<std::int64_t>(end, static_cast<std::int64_t>(y.size()));
    std::vector<double> w(static_cast<std::size_t>(std::max<std::int64_t>(0, last - first)));
    for (std::int64_t i = first; i < last; ++i) {
        double g = 1.0;
        // Weights are counted from the unclipped start and end, so a window cut off by the
        // signal's edge keeps its shape. With a rise of 4 they are 0.04, 0.31, 0.69 and 0.96. A
        // rise or fall of 0 never reaches the division.
        if (i - start < rise)
            g = 0.5 * (1.0 - std::cos(std::numbers::pi * (i - start + 0.5) / rise));
        else if (end - i <= fall)
            g = 0.5 * (1.0 - std::cos(std::numbers::pi * (end - i - 0.5) / fall));
        w[static_cast<std::size_t>(i - first)] = g * y[static_cast<std::size_t>(i)];
    }
    auto s = realSpectrum(w, n);
    // Sample first became index 0, so a pulse at origin sits `shift` samples into w and its phase
    // turns by -2 pi k shift / n. Multiplying by the opposite rotation gives that pulse phase zero
    // in every bin.
    const double shift = origin - static_cast<double>(first);
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] *= std::polar(1.0, 2.0 * std::numbers::pi * k * shift / static_cast<double>(n));
    return s;
}

// Power and complex values of one spectrum at any frequency, plain or as a
// mean over a fraction of an octave.
class SpectrumReader {
public:
    // Keeps a reference to the spectrum, which must outlive the reader. The prefix sums cost one
    // pass here and make each band mean two lookups, so build one reader for many readings.
    SpectrumReader(const std::vector<std::complex<double>>& s, double binHz) : m_s(s), m_binHz(binHz), m_sum(s.size() + 1, 0.0)
    {
        for (std::size_t k = 0; k < s.size(); ++k)
            m_sum[k + 1] = m_sum[k] + std::norm(s[k]);
    }
    // Interpolates the complex value between the two neighbouring bins, for reading phase; at or
    // beyond the last bin it returns that bin.
    std::complex<double> at(double f) const
    {
        const double x = f / m_binHz;
        const auto k = static_cast<std::size_t>(std::floor(x));
        if (k + 1 >= m_s.size())
            return m_s.empty() ? 0.0 : m_s.back();
        const double frac = x - k;
        return (1.0 - frac) * m_s[k] + frac * m_s[k + 1];
    }
    double power(double f, int fraction) const
    {
        if (fraction > 0) {
            // The band reaches half of 1/fraction octave to each side. For a third octave at 1000
            // Hz that is a factor of 2^(1/6), about 890.9 to 1122.5 Hz; with 1 Hz bins, bins 891
            // to 1122, the mean of 232.
            const double half = std::pow(2.0, 0.5 / fraction);
            const auto lo = static_cast<std::size_t>(std::ceil(f / half / m_binHz));
            const auto hi = std::min(static_cast<std::size_t>(std::floor(f * half / m_binHz)), m_s.size() - 1);
            // At low frequencies a narrow band can fall between two bins, leaving lo above hi; the
            // interpolation below then answers. The second test catches an empty spectrum, where
            // size() - 1 wraps round to a huge number.
            if (hi >= lo && hi < m_s.size())
                return (m_sum[hi + 1] - m_sum[lo]) / static_cast<double>(hi - lo + 1);
        }
        const double x = f / m_binHz;
        const auto k = static_cast<std::size_t>(std::floor(x));
        if (k + 1 >= m_s.size())
            return m_s.empty() ? 0.0 : std::norm(m_s.back());
        const double frac = x - k;
        // Powers are interpolated rather than complex values, so that a phase difference between
        // the two bins cannot lower the level.
        return (1.0 - frac) * std::norm(m_s[k]) + frac * std::norm(m_s[k + 1]);
    }

private:
    const std::vector<std::complex<double>>& m_s;
    double m_binHz;
    std::vector<double> m_sum;  // prefix sums of |s|^2
};

// The tolerance keeps a frequency computed as a band edge from being lost to rounding.
bool inBand(const AnalysisResult& r, double f)
{
    return f >= r.bandLow * (1.0 - 1e-9) && f <= r.bandHigh * (1.0 + 1e-9);
}

// NaN marks a level that does not exist: a failed analysis, or a frequency outside the band the
// sweep covered.
double meanMagnitude(const AnalysisResult& r, double frequency, int fraction)
{
    if (r.status != AnalysisStatus::ok || r.linear.empty() || !inBand(r, frequency))
        return NAN;
    return dB(SpectrumReader(r.linear, r.binHz).power(frequency, fraction));
}

// Status is assigned here only on failure; success is the value AnalysisResult starts with, and
// the octave levels at the end depend on it, since meanMagnitude tests for ok. Cancellation is
// polled between the costly steps and returns an otherwise empty result, never a partly filled
// one.
template <typename Sample>
AnalysisResult analyseRecording(const Recording<Sample>& rec, const SweepParams& params, int rate,
                                const std::atomic<bool>* cancel)
{
    AnalysisResult r;
    r.rate = rate;
    r.params = params;
    if (!checkSweep(params, rate).ok()) {
        r.status = AnalysisStatus::invalidSweep;
        return r;
    }
    const SweepTiming t = sweepTiming(params, rate);
    const std::int64_t sweepFrames = t.sweepFrames;
    const bool hasReference = !rec.reference.empty();
    std::size_t length = rec.measured.size();
    if (hasReference)
        length = std::min(length, rec.reference.size());
    // The recording must hold the lead-in and the whole sweep. With a reference, the shorter of
    // the two channels decides, and both are cut to that length.
    if (static_cast<std::int64_t>(length) < t.framesBefore + sweepFrames) {
        r.status = AnalysisStatus::tooShort;
        return r;
    }
    const auto len = static_cast<std::int64_t>(length);

    std::vector<double> measured(rec.measured.begin(), rec.measured.begin() + len);
    std::vector<double> reference;
    if (hasReference)
        reference.assign(rec.reference.begin(), rec.reference.begin() + len);
    // The peak is read from the raw recording, because clipping no longer shows after
    // deconvolution.
    double peak = 0.0;
    for (double v : measured)
        peak = std::max(peak, std::abs(v));
    r.peakDbfs = 20.0 * std::log10(peak);
    r.clipped = peak >= kClipLevel;

    if (stopped(cancel))
        return ended(AnalysisStatus::cancelled);
    const std::vector<double> inverse = renderInverse(params, rate);
    if (stopped(cancel))
        return ended(AnalysisStatus::cancelled);
    Deconvolver deconvolver(inverse, length);
    if (stopped(cancel))
        return ended(AnalysisStatus::cancelled);
    std::vector<double> ym;
    std::vector<double> yr;
    deconvolver.run(measured, ym);
    if (stopped(cancel))
        return ended(AnalysisStatus::cancelled);
    if (hasReference)
        deconvolver.run(reference, yr);
    if (stopped(cancel))
        return ended(AnalysisStatus::cancelled);

    // Time zero: where the sweep's start, played at sample framesBefore,
    // lands after deconvolution; or the reference's own pulse.
    const std::int64_t played = t.framesBefore + sweepFrames - 1;
    const std::int64_t zero = hasReference ? static_cast<std::int64_t>(peakIndex(yr, 0, len)) : played;
    // Limits the delay to -framesBefore up to just below framesAfter. A pulse 480 samples after
    // time zero at 48 kHz is a delay of 10 ms.
    const auto pulse = static_cast<std::int64_t>(peakIndex(ym, zero - t.framesBefore, zero + t.framesAfter));
    r.delaySamples = pulse - zero;
    r.delayMs = 1000.0 * static_cast<double>(r.delaySamples) / rate;

    // Windows: harmonic m arrives at pulse - lead(m); each window runs from a
    // share of the gap before its pulse to the start of the next one. The
    // linear response holds until the last lag the recording caught whole.
    std::array<double, kHighestHarmonic + 2> arrival{};
    // Index 0 stays unused, so the index is the harmonic's number. One harmonic beyond the highest
    // is placed as well, because each pre-roll needs the gap to the next: a gap of 1000 samples
    // gives 300.
    std::array<std::int64_t, kHighestHarmonic + 2> preRoll{};
    for (int m = 1; m <= kHighestHarmonic + 1; ++m)
        arrival[m] = static_cast<double>(pulse) - t.harmonicLead(m, rate);
    for (int m = 1; m <= kHighestHarmonic; ++m)
        preRoll[m] = static_cast<std::int64_t>(kPreRollShare * (arrival[m] - arrival[m + 1]));
    const std::int64_t linearStart = pulse - preRoll[1];
    // Keeps at least the pulse's own sample when it lies at or beyond the end of the recording.
    const std::int64_t linearEnd = std::max(pulse + 1, len);
    std::int64_t longest = linearEnd - linearStart;
    std::array<std::int64_t, kHighestHarmonic + 1> start{};
    start[1] = linearStart;
    for (int m = 2; m <= kHighestHarmonic; ++m) {
        start[m] = static_cast<std::int64_t>(std::floor(arrival[m])) - preRoll[m];
        longest = std::max(longest, start[m - 1] - start[m]);
    }
    // One length for every window gives all spectra the same bin spacing. It must hold the longest
    // window, and asking for at least `rate` points aims at bins no wider than 1 Hz.
    const std::size_t n = fastFftLength(static_cast<std::size_t>(std::max<std::int64_t>(longest, rate)));
    r.binHz = static_cast<double>(rate) / n;
    r.bandLow = params.f1;
    r.bandHigh = std::min(params.f2, rate / 2.0);

    const std::int64_t tail = linearEnd - pulse;
    r.fundamental = windowSpectrum(ym, linearStart, linearEnd, preRoll[1] / 2, tail / 4, static_cast<double>(pulse), n);
    r.linear = r.fundamental;
    // The reference is windowed with the same lengths around its own pulse, so the window's shape
    // and the common delay drop out of the quotient. The fundamental stays undivided, because the
    // harmonics, which are not divided either, are compared with it.
    if (hasReference) {
        const auto ref = windowSpectrum(yr, zero - preRoll[1], zero + tail, preRoll[1] / 2, tail / 4,
                                        static_cast<double>(zero), n);
        // A bin where the reference holds nothing becomes 0 rather than infinite or NaN.
        for (std::size_t k = 0; k < r.linear.size(); ++k)
            r.linear[k] = std::abs(ref[k]) > 0.0 ? r.linear[k] / ref[k] : 0.0;
    }
    if (stopped(cancel))
        return ended(AnalysisStatus::cancelled);
    // Each window ends where the one of the next lower harmonic starts, so they never overlap.
    // Phase is taken relative to the computed arrival, not to a peak searched for.
    for (int m = 2; m <= kHighestHarmonic; ++m) {
        const std::int64_t end = start[m - 1];
        r.harmonic[m - 2] = windowSpectrum(ym, start[m], end, preRoll[m] / 2,
                                           (end - static_cast<std::int64_t>(arrival[m])) / 4, arrival[m], n);
        if (stopped(cancel))
            return ended(AnalysisStatus::cancelled);
    }

    // The impulse response from time zero (or from its window's start, when
    // the pulse came earlier than that) to the last lag caught whole.
    const std::int64_t irStart = std::max<std::int64_t>(0, std::min(zero, linearStart));
    const std::int64_t irEnd = linearEnd;
    r.impulse.assign(ym.begin() + irStart, ym.begin() + irEnd);
    // The lag of impulse[0] in samples, 0 or negative: time zero at 48999 and a window starting at
    // 48000 give -999.
    r.impulseOffset = irStart - zero;

    // Signal-to-noise ratio: the recording while the sweep arrived against
    // the silence before it.
    const std::int64_t arrived = pulse - (sweepFrames - 1);
    const std::int64_t quietEnd = std::min(len, arrived - static_cast<std::int64_t>(kSilenceMargin * rate));
    const std::int64_t loudStart = std::clamp<std::int64_t>(arrived, 0, len);
    const std::int64_t loudEnd = std::clamp<std::int64_t>(arrived + sweepFrames, 0, len);
    // Needs at least 10 ms of silence to average; with less, the ratio is NaN, meaning not
    // measured.
    if (quietEnd >= static_cast<std::int64_t>(kSilenceMargin * rate) && loudEnd > loudStart) {
        double quiet = 0.0;
        for (std::int64_t i = 0; i < quietEnd; ++i)
            quiet += measured[i] * measured[i];
        double loud = 0.0;
        for (std::int64_t i = loudStart; i < loudEnd; ++i)
            loud += measured[i] * measured[i];
        quiet /= static_cast<double>(quietEnd);
        loud /= static_cast<double>(loudEnd - loudStart);
        // The loud part contains the noise too, so this is signal plus noise against noise.
        // Digital silence before the sweep counts as infinite.
        r.snrDb = quiet > 0.0 ? dB(loud / quiet) : INFINITY;
    } else {
        r.snrDb = NAN;
    }
    // A NaN ratio compares false, so an unmeasured ratio alone does not mark the recording as
    // silent; the peak still can.
    r.silent = !(peak > std::pow(10.0, kSilentPeakDb / 20.0)) || r.snrDb < kSilentSnrDb;

    static constexpr std::array<double, 10> kNominal{31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (std::size_t i = 0; i < kNominal.size(); ++i) {
        OctaveLevel& o = r.octaves[i];
        o.nominal = kNominal[i];
        // Levels are read at exact octave steps from 1000 Hz, not at the nominal names: the first
        // band, called 31.5, is centred on 31.25 Hz. Only the centre has to lie in the sweep's
        // band; otherwise the level is NaN.
        o.centre = 1000.0 * std::pow(2.0, static_cast<double>(i) - 5.0);
        o.levelDb = meanMagnitude(r, o.centre, 1);
    }
    return r;
}

}  // namespace

// The n of a 1/n octave band; 0 makes SpectrumReader::power interpolate between bins instead of
// averaging.
int smoothingFraction(Smoothing s)
{
    switch (s) {
    case Smoothing::none: return 0;
    case Smoothing::third: return 3;
    case Smoothing::sixth: return 6;
    case Smoothing::twelfth: return 12;
    case Smoothing::twentyFourth: return 24;
    }
    return 0;
}

double magnitudeAt(const AnalysisResult& r, double frequency, Smoothing smoothing)
{
    return meanMagnitude(r, frequency, smoothingFraction(smoothing));
}

// Builds the readers once for all rows. They refer to spectra inside r, which stays in place for
// the whole call.
std::vector<ResponseRow> responseRows(const AnalysisResult& r, Smoothing smoothing)
{
    std::vector<ResponseRow> rows;
    if (r.status != AnalysisStatus::ok || r.linear.empty())
        return rows;
    const int fraction = smoothingFraction(smoothing);
    const SpectrumReader linear(r.linear, r.binHz);
    const SpectrumReader fundamental(r.fundamental, r.binHz);
    std::vector<SpectrumReader> harmonics;
    for (const auto& h : r.harmonic)
        harmonics.emplace_back(h, r.binHz);
    auto rowAt = [&](double f) {
        ResponseRow row;
        row.frequency = f;
        row.magnitudeDb = dB(linear.power(f, fraction));
        double phase = std::arg(linear.at(f)) * 180.0 / std::numbers::pi;
        // std::arg can return exactly -pi; folding it keeps the phase above -180 and up to 180
        // degrees.
        if (phase <= -180.0)
            phase += 360.0;
        row.phaseDeg = phase;
        const double base = fundamental.power(f, fraction);
        for (int m = 2; m <= kHighestHarmonic; ++m) {
            const double fm = m * f;
            // The harmonic is read at m times f and compared with the fundamental at f, the tone
            // that caused it. With a band up to 20000 Hz, the third harmonic is NaN above about
            // 6667 Hz. A power ratio of 0.0001 reads -40 dB.
            row.harmonicDb[m - 2] = inBand(r, fm) ? dB(harmonics[m - 2].power(fm, fraction) / base) : NAN;
        }
        return row;
    };
    // From 20 to 20000 Hz this is 9.966 octaves, so 478 steps and 479 rows; the band's upper edge
    // is then added as row 480. The small addend keeps the last row when the band is a whole
    // number of octaves and rounding falls just short.
    const auto steps = static_cast<int>(std::floor(std::log2(r.bandHigh / r.bandLow) * kRowsPerOctave + 1e-9));
    for (int i = 0; i <= steps; ++i)
        rows.push_back(rowAt(r.bandLow * std::pow(2.0, static_cast<double>(i) / kRowsPerOctave)));
    if (rows.back().frequency < r.bandHigh * (1.0 - 1e-9))
        rows.push_back(rowAt(r.bandHigh));
    return rows;
}

AnalysisResult analyse(const Recording<float>& recording, const SweepParams& params, int rate,
                       const std::atomic<bool>* cancel)
{
    return analyseRecording(recording, params, rate, cancel);
}

AnalysisResult analyse(const Recording<double>& recording, const SweepParams& params, int rate,
                       const std::atomic<bool>* cancel)
{
    return analyseRecording(recording, params, rate, cancel);
}

// The inputs are written before the thread starts and may be read without the lock; result and
// done are touched only under the mutex once it runs.
struct AnalysisRun::State {
    std::vector<float> measured;
    std::vector<float> reference;
    SweepParams params;
    int rate = 0;
    std::function<void()> onDone;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    AnalysisResult result;
    std::thread worker;
};

AnalysisRun::AnalysisRun(std::vector<float> measured, std::vector<float> reference, const SweepParams& params,
                         int rate, std::function<void()> onDone)
    : m_state(std::make_shared<State>())
{
    State& s = *m_state;
    s.measured = std::move(measured);
    s.reference = std::move(reference);
    s.params = params;
    s.rate = rate;
    s.onDone = std::move(onDone);
    s.worker = std::thread([&s] {
        AnalysisResult result;
        try {
            result = analyse(Recording<float>{s.measured, s.reference}, s.params, s.rate, &s.cancel);
        } catch (const std::bad_alloc&) {
            // An exception leaving a thread ends the program, so running out of memory is turned
            // into a status.
            result = ended(AnalysisStatus::tooLarge);
        }
        {
            // The lock is released before the callback, so onDone may call finished or takeResult
            // without deadlock. It runs on the worker thread and must not destroy the AnalysisRun,
            // whose destructor joins that thread.
            std::lock_guard lock(s.mutex);
            s.result = std::move(result);
            s.done = true;
        }
        s.ready.notify_all();
        if (s.onDone)
            s.onDone();
    });
}

// Waits for the worker, which uses State through a plain reference. The wait lasts until the next
// cancellation poll and includes onDone.
AnalysisRun::~AnalysisRun()
{
    m_state->cancel.store(true, std::memory_order_relaxed);
    if (m_state->worker.joinable())
        m_state->worker.join();
}

// Returns at once. The run still ends in the usual way, with done set and onDone called; if the
// last poll has passed, the result is complete rather than cancelled.
void AnalysisRun::cancel()
{
    m_state->cancel.store(true, std::memory_order_relaxed);
}

bool AnalysisRun::finished() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

// True as soon as the result is there, at once if it already is; false when the timeout passes
// first. The predicate absorbs spurious wake-ups.
bool AnalysisRun::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->ready.wait_for(lock, timeout, [this] { return m_state->done; });
}

// Moves the result out, so call it once, after finished() or waitFor() has returned true.
AnalysisResult AnalysisRun::takeResult()
{
    std::lock_guard lock(m_state->mutex);
    return std::move(m_state->result);
}

}  // namespace measure
