#include "dsp/high_resolution.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/chunk_stream.h"
#include "dsp/levels.h"
#include "dsp/tone_writers.h"
#include "dsp/whole_signal.h"

namespace {

constexpr int kHalfBits = 15;  // a 30-bit phase as two 15-bit halves
constexpr std::uint32_t kHalfMask = (1u << kHalfBits) - 1;
constexpr std::size_t kHalfSteps = std::size_t{1} << kHalfBits;
constexpr std::uint32_t kQuarterPeriod = 1u << 28;  // [2^-30 period]
constexpr std::int32_t kAnchor = 32;                // [samples] rotated from one exact angle
constexpr int kLanes = 4;                           // runs rendered side by side


// sin and cos of the coarse and the fine half of a phase, so that the sine of
// any phase is sin(a + b) = sin a cos b + cos a sin b: two products instead
// of a call of sin, to about 1e-16.
struct HalfTables {
    std::vector<double> coarseSin, coarseCos, fineSin, fineCos;
    HalfTables() : coarseSin(kHalfSteps), coarseCos(kHalfSteps), fineSin(kHalfSteps), fineCos(kHalfSteps)
    {
        const double period = 6.283185307179586476925286766559;
        for (std::size_t i = 0; i < kHalfSteps; ++i) {
            const double coarse = period * static_cast<double>(i) / static_cast<double>(kHalfSteps);
            const double fine = period * static_cast<double>(i) / static_cast<double>(kHalfSteps * kHalfSteps);
            coarseSin[i] = std::sin(coarse);
            coarseCos[i] = std::cos(coarse);
            fineSin[i] = std::sin(fine);
            fineCos[i] = std::cos(fine);
        }
    }
};

const HalfTables& halfTables()
{
    static const HalfTables tables;
    return tables;
}

}  // namespace

double HighResolutionPeak(double amplitude)
{
    return std::isnan(amplitude) ? 0.0 : std::clamp(amplitude, -1.0, 1.0) * kTableFullScale;
}

double PhaseSine(std::uint32_t phase)
{
    const HalfTables& t = halfTables();
    const std::uint32_t coarse = (phase >> kHalfBits) & kHalfMask;
    const std::uint32_t fine = phase & kHalfMask;
    return t.coarseSin[coarse] * t.fineCos[fine] + t.coarseCos[coarse] * t.fineSin[fine];
}

void RenderToneHighResolution(double peak, bool right, double* buffer, double frequency, std::uint32_t& phase,
                              std::int32_t start, std::int32_t count, std::int32_t rate)
{
    if (count <= 0) {
        return;
    }
    const std::uint32_t increment = PhaseIncrement(frequency, rate);
    // One step is a rotation by the increment's angle; each run of kAnchor
    // samples starts afresh from the accumulator's exact angle, so the
    // rotation's rounding (a few 1e-16 a step) never builds up beyond 1e-14
    // and the phase is the accumulator's, sample for sample.
    const double stepSin = PhaseSine(increment);
    const double stepCos = PhaseSine(increment + kQuarterPeriod);
    double* out = buffer + start + (right ? 1 : 0);
    std::uint32_t p = phase & kPhaseMask;
    const std::uint32_t runTurn = static_cast<std::uint32_t>(kAnchor) * increment;
    std::int32_t done = 0;
    // kLanes whole runs side by side: each rotation waits on its own last
    // step only, so the runs' steps overlap, and each lane does exactly the
    // arithmetic of a run on its own (the same samples, bit for bit).
    for (; count - done >= kLanes * kAnchor; done += kLanes * kAnchor) {
        double s[kLanes];
        double c[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            s[j] = PhaseSine(p);
            c[j] = PhaseSine(p + kQuarterPeriod);
            p = (p + runTurn) & kPhaseMask;
        }
        for (std::int32_t k = 0; k < kAnchor; ++k) {
            for (int j = 0; j < kLanes; ++j) {
                out[2 * (j * kAnchor + k)] = peak * s[j];
                const double next = s[j] * stepCos + c[j] * stepSin;
                c[j] = c[j] * stepCos - s[j] * stepSin;
                s[j] = next;
            }
        }
        out += 2 * kLanes * kAnchor;
    }
    for (; done < count; done += kAnchor) {
        const std::int32_t run = std::min(kAnchor, count - done);
        double s = PhaseSine(p);
        double c = PhaseSine(p + kQuarterPeriod);
        for (std::int32_t k = 0; k < run; ++k) {
            *out = peak * s;
            out += 2;
            const double next = s * stepCos + c * stepSin;
            c = c * stepCos - s * stepSin;
            s = next;
        }
        p = (p + static_cast<std::uint32_t>(run) * increment) & kPhaseMask;
    }
    phase = p;
}

bool RenderSignalHighResolution(const SignalChoices& c, const HighResolutionSink& sink)
{
    const std::int64_t frames = SignalFrames(c);
    if (frames < 0) {
        return false;
    }
    const double leftPeak = HighResolutionPeak(c.left_amplitude);
    const double rightPeak = HighResolutionPeak(RightTableAmplitude(c.out_level, c.right_amplitude));
    std::vector<double> buffer(static_cast<std::size_t>(BufferSamples(c.rate)), 0.0);
    if (IsLoopingSpeed(c.speed)) {
        const FastSweepResult sweep = FastSweepWith(HighResolutionTones{leftPeak, rightPeak, buffer.data()},
                                                    FastSweepSteps(c.speed), c.f_min, c.f_max, c.log_lin,
                                                    BufferSamples(c.rate), c.rate);
        if (sweep.frames <= 0) {
            return false;
        }
        for (std::int64_t done = 0; done < frames; done += sweep.frames) {
            if (!sink(buffer.data(), static_cast<std::size_t>(sweep.frames))) {
                return false;
            }
        }
        return true;
    }
    // The streamed run is planned as the tables' run is; only its samples differ.
    std::vector<audio_sample> unusedLoop(static_cast<std::size_t>(BufferSamples(c.rate)), 0);
    SignalRun run;
    if (!BeginSignalRun(c, run, unusedLoop.data(), BufferSamples(c.rate))) {
        return false;
    }
    for (std::int64_t done = 0; done < frames; done += run.chunkFrames) {
        if (run.stream.fillChunk(run.streamChoices, leftPeak, rightPeak, buffer.data(), run.chunkFrames, false) ==
            ChunkStream::Chunk::none) {
            break;
        }
        run.stream.chunkQueued(run.streamChoices);
        if (!sink(buffer.data(), static_cast<std::size_t>(run.chunkFrames))) {
            return false;
        }
    }
    return true;
}
