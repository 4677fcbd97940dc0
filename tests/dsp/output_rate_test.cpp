// The engine at every output rate: the one rule (increment f × 2^30 / R,
// 250 ms chunks, a 1.3 s fast-sweep buffer) checked against figures worked
// out by hand, and the samples against a phase accumulated here, apart from
// the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/whole_signal.h"

namespace {

// At 44100 Hz a smooth slot gets 114660 / 2666 = 43 whole frames, so the loop is 1333 × 43 = 57319
// frames, 11 short of the buffer. The stepped loop divides evenly: 114660 / 52 = 2205 and 26 ×
// 2205 = 57330.
struct RateFigures {
    std::int32_t rate;          // [Hz]
    std::uint32_t inc1000;      // PhaseIncrement(1000 Hz)
    std::int32_t chunkFrames;   // 250 ms
    std::int32_t bufferSamples; // 1.3 s of stereo
    std::int32_t smoothFrames;  // the smooth loop: 1333 slots
    std::int32_t steppedFrames; // the stepped loop: 26 slots
};

// Worked out from the rule: 2^30 × 1000 / R rounded; R / 4; 2 × 57330 × R / 44100;
// 1333 × (buffer / 2666); 26 × (buffer / 52).
constexpr RateFigures kRates[] = {
    {44100, 24347887, 11025, 114660, 57319, 57330},    {48000, 22369621, 12000, 124800, 61318, 62400},
    {88200, 12173944, 22050, 229320, 114638, 114660},  {96000, 11184811, 24000, 249600, 123969, 124800},
    {176400, 6086972, 44100, 458640, 229276, 229320},  {192000, 5592405, 48000, 499200, 249271, 249600},
};

std::vector<audio_sample> table(double amplitude)
{
    std::vector<audio_sample> t(kSineTableLength);
    BuildSineTable(amplitude, t.data());
    return t;
}

// Frame k of a tone of `increment` from phase 0: the table at the top 15 bits
// of k × increment, modulo 2^30.
audio_sample toneSample(const std::vector<audio_sample>& t, std::uint32_t increment, std::int64_t k)
{
    // The product is taken before the mask, since * binds tighter than &. Masking leaves 30 bits
    // and the shift by 15 leaves an index of 0 to 32767, so a quarter turn of 2^28 reads entry
    // 8192, the peak.
    const auto phase = static_cast<std::uint64_t>(k) * increment & kPhaseMask;
    return t[phase >> 15];
}

// The increment for f at R, rounded to the nearest (ties to even, the
// default rounding mode's nearbyint) apart from PhaseIncrement.
std::uint32_t incrementOf(double f, std::int32_t rate)
{
    // 1073741824 is 2^30, one full period. For 1000 Hz at 48000 Hz the quotient is 22369621.33,
    // which rounds to 22369621.
    return static_cast<std::uint32_t>(std::nearbyint(f * 1073741824.0 / rate));
}

// Rates are walked from the table above, so each figure is held against a literal and not against
// another call into the engine.
TEST(OutputRate, TheRuleGivesTheFiguresAtEveryRate)
{
    std::vector<std::int32_t> listed(std::begin(kOutputRates), std::end(kOutputRates));
    // A rate added to kOutputRates without a row of figures here fails at once instead of going
    // unchecked.
    ASSERT_EQ(listed.size(), std::size(kRates));
    for (const RateFigures& r : kRates) {
        SCOPED_TRACE(r.rate);
        EXPECT_TRUE(IsOutputRate(r.rate));
        EXPECT_EQ(PhaseIncrement(1000.0, r.rate), r.inc1000);
        EXPECT_EQ(PhaseIncrement(r.rate / 4.0, r.rate), 1u << 28);  // a quarter of the rate: a quarter period a frame
        // A negative frequency wraps modulo 2^30 and so turns backwards: at 44100 Hz, 1073741824 -
        // 24347887 = 1049393937.
        EXPECT_EQ(PhaseIncrement(-1000.0, r.rate), (1u << 30) - r.inc1000);
        EXPECT_EQ(ChunkFrames(r.rate), r.chunkFrames);
        EXPECT_EQ(BufferSamples(r.rate), r.bufferSamples);
        EXPECT_LE(r.bufferSamples, kMaxBufferSamples);
        // Half the rate itself is excluded, so the highest whole frequency is one below it: 22049
        // Hz at 44100 Hz.
        EXPECT_EQ(HighestFrequency(r.rate), r.rate / 2 - 1);

        const StreamPlan plan = PlanStream(no_sweep, logarithmic, 20, 20000, kSlowSweepChunks, kChunkMs, r.rate);
        ASSERT_TRUE(plan.usable);
        // A frame is two 16-bit samples, four bytes, so 11025 frames make a chunk of 44100 bytes.
        EXPECT_EQ(plan.chunkBytes, r.chunkFrames * 4);
        EXPECT_EQ(plan.rate, r.rate);

        SignalChoices c;
        c.rate = r.rate;
        c.speed = slow;
        // The slow sweep lasts 180 chunks of 250 ms, 45 s at each rate. The product is formed in
        // 64 bits.
        EXPECT_EQ(SignalFrames(c), std::int64_t{180} * r.chunkFrames);
        c.speed = fast_smooth;
        c.seconds = 1.0;  // less than one loop: one whole loop
        EXPECT_EQ(SignalFrames(c), r.smoothFrames);
        // c.seconds is still 1.0 here, so the stepped loop of 1.3 s is likewise rounded up to one
        // whole loop.
        c.speed = fast_stepped;
        EXPECT_EQ(SignalFrames(c), r.steppedFrames);
    }
    // This is the buffer at the highest rate, 192000 Hz: 1.3 × 192000 × 2 samples.
    EXPECT_EQ(kMaxBufferSamples, 499200);
    // Ties go to even at another rate too: 1.5 and 2.5 units at 48 kHz.
    EXPECT_EQ(PhaseIncrement(375.0 * 3 / 16777216, 48000), 2u);
    // 1875 / 2^24 Hz is exact in binary, and 1875 × 64 / 48000 = 2.5 units. Rounding halves away
    // from zero would give 3 here, while 1.5 gives 2 under both rules, so this line tells the two
    // apart.
    EXPECT_EQ(PhaseIncrement(375.0 * 5 / 16777216, 48000), 2u);
    for (const std::int32_t bad : {0, 22050, 32000, 44101, 384000, -44100}) EXPECT_FALSE(IsOutputRate(bad)) << bad;
}

TEST(OutputRate, TheFastLoopIsSilenceThenTheFirstStepAccumulatedAtTheRate)
{
    // The channels differ in sign and size, so swapped tables or a channel written twice would
    // show in the samples.
    const auto left = table(1.0);
    const auto right = table(-0.5);
    for (const RateFigures& r : kRates) {
        SCOPED_TRACE(r.rate);
        for (const std::int32_t steps : {1000, 20}) {
            // The fill of -32768 is a value the tables never reach. The two extra samples give the
            // check past the loop something to read even when the loop fills the whole buffer, as
            // 26 slots do.
            std::vector<audio_sample> buffer(static_cast<std::size_t>(r.bufferSamples) + 2, -32768);
            const FastSweepResult sweep = RenderFastSweep(buffer.data(), steps, 20, 20000, logarithmic,
                                                          const_cast<audio_sample*>(left.data()),
                                                          const_cast<audio_sample*>(right.data()), r.bufferSamples, r.rate);
            EXPECT_EQ(sweep.frames, steps == 1000 ? r.smoothFrames : r.steppedFrames);
            // A third of the steps, in whole numbers, is added as silent slots in front: 1000 +
            // 333 = 1333 and 20 + 6 = 26.
            const std::int32_t slots = steps + steps / 3;
            const std::int32_t slotFrames = sweep.frames / slots;
            // Doubled because the buffer is indexed in samples. At 48000 Hz with 20 steps a slot
            // is 62400 / 26 = 2400 frames, so 2 × 6 × 2400 = 28800 samples are silent.
            const std::int32_t silent = 2 * (steps / 3) * slotFrames;  // [samples]
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + silent, [](audio_sample v) { return v == 0; }));
            // The first step: 20 Hz from phase 0, both channels.
            const std::uint32_t inc = incrementOf(20.0, r.rate);
            // Only the first audible slot is compared, because the next one starts from a new
            // frequency and a carried phase.
            for (std::int32_t k = 0; k < slotFrames; ++k) {
                ASSERT_EQ(buffer[silent + 2 * k], toneSample(left, inc, k)) << "frame " << k;
                ASSERT_EQ(buffer[silent + 2 * k + 1], toneSample(right, inc, k)) << "frame " << k;
            }
            // Nothing past the loop is touched.
            EXPECT_EQ(buffer[2 * sweep.frames], -32768);
        }
    }
}

// A chunk of 997 Hz holds 249.25 periods, so a phase restarted at a chunk boundary would be a
// quarter period off and fail at the first frame of the second chunk.
TEST(OutputRate, AStreamedToneAccumulatesItsPhaseAtTheRateFromChunkToChunk)
{
    for (const RateFigures& r : kRates) {
        SCOPED_TRACE(r.rate);
        SignalChoices c;
        c.rate = r.rate;
        c.speed = no_sweep;
        c.f_min = 997;
        // The length is rounded up to whole chunks: 0.6 / 0.25 = 2.4 becomes 3.
        c.seconds = 0.6;  // three chunks
        c.left_amplitude = 1.0;
        c.right_amplitude = 1.0;
        std::vector<audio_sample> got;
        ASSERT_TRUE(RenderSignal(c, [&](const audio_sample* s, std::size_t frames) {
            got.insert(got.end(), s, s + 2 * frames);
            return true;
        }));
        ASSERT_EQ(got.size(), 3u * 2 * r.chunkFrames);
        const auto t = table(1.0);
        const std::uint32_t inc = incrementOf(997.0, r.rate);
        for (std::size_t k = 0; k < got.size() / 2; ++k) {
            // k counts from the start of the tone, not of the chunk, so the expected phase runs on
            // across both boundaries.
            ASSERT_EQ(got[2 * k], toneSample(t, inc, static_cast<std::int64_t>(k))) << "frame " << k;
            ASSERT_EQ(got[2 * k + 1], got[2 * k]) << "frame " << k;
        }
    }
}

TEST(OutputRate, FrequenciesAboveHalfTheRateAndOtherRatesAreRefusedNeverFolded)
{
    struct Case {
        std::int32_t f_min, f_max, rate;
        bool playable;
    };
    // The pairs sit on either side of the limit: 22049 Hz passes at 44100 Hz and 22050 Hz does
    // not. Either end of the range being too high, or an f_min of 0, is enough to refuse it.
    const Case cases[] = {
        {20, 20000, 44100, true},   {20, 22049, 44100, true},    {20, 22050, 44100, false},
        {25000, 20000, 44100, false}, {20, 23999, 48000, true},   {24000, 30000, 48000, false},
        {20, 30000, 96000, true},   {20, 95999, 192000, true},   {20, 96000, 192000, false},
        {0, 20000, 48000, false},   {20, 20000, 32000, false},   {20, 20000, 0, false},
    };
    // Large enough for each output rate, so a refusal below comes from the range or the rate and
    // not from the buffer.
    std::vector<audio_sample> loop(kMaxBufferSamples);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.f_min << ".." << k.f_max << " at " << k.rate);
        // RangePlayable is asked only about listed rates; the others are covered by the two calls
        // below.
        if (IsOutputRate(k.rate)) EXPECT_EQ(RangePlayable(k.f_min, k.f_max, k.rate), k.playable);
        for (const speeds speed : {fast_smooth, slow, manual, no_sweep}) {
            SignalChoices c;
            c.f_min = k.f_min;
            c.f_max = k.f_max;
            c.rate = k.rate;
            c.speed = speed;
            // The manual frequencies follow f_min, so manual mode starts inside the range whenever
            // the range is playable.
            c.manual_fl = c.manual_fr = k.f_min;
            // The length and the start of a run must agree: what BeginSignalRun refuses has no
            // frames.
            EXPECT_EQ(SignalFrames(c) > 0, k.playable) << speed;
            SignalRun run;
            EXPECT_EQ(BeginSignalRun(c, run, loop.data(), kMaxBufferSamples), k.playable) << speed;
        }
    }
}

TEST(OutputRate, ARunRefusesALoopBufferTooShortForItsRate)
{
    SignalChoices c;
    c.rate = 48000;
    std::vector<audio_sample> loop(static_cast<std::size_t>(BufferSamples(48000)));
    SignalRun run;
    // The vector is long enough, so the refusal rests on the length passed in, which falls short
    // of the 124800 samples needed at 48000 Hz.
    EXPECT_FALSE(BeginSignalRun(c, run, loop.data(), kBufferSamples));
    EXPECT_TRUE(BeginSignalRun(c, run, loop.data(), BufferSamples(48000)));
    EXPECT_EQ(run.loopFrames, 61318);
}

TEST(OutputRate, TheWaveHeaderCarriesTheRateAndItsByteRate)
{
    for (const RateFigures& r : kRates) {
        const auto h = WaveFileHeader(1000, r.rate);
        auto le32 = [&](std::size_t at) {
            // Each byte is widened before it is shifted, so a high byte of 128 or more does not
            // overflow an int, and the result does not depend on the host's byte order.
            return std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8 | std::uint32_t(h[at + 2]) << 16 |
                   std::uint32_t(h[at + 3]) << 24;
        };
        EXPECT_EQ(le32(24), std::uint32_t(r.rate));
        EXPECT_EQ(le32(28), std::uint32_t(r.rate) * 4);
        // The data size is 1000 frames of four bytes.
        EXPECT_EQ(le32(40), 4000u);
    }
}

}  // namespace
