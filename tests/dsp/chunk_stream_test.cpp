// The streaming engine and the whole-signal renderer against a chunk model
// composed here from the plan and the tone renderer, and against the figures
// of a run (chunk counts, the first marker, step sizes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/chunk_stream.h"
#include "dsp/levels.h"
#include "dsp/signal.h"
#include "dsp/whole_signal.h"

namespace {

// This amplitude is 12 level steps at a scale of 20, about 0.2512, the same as the row {12, 20} in
// the levels test.
const double kStart = std::pow(10.0, -12.0 / 20.0);

using Samples = std::vector<audio_sample>;

// Each call builds a fresh table of kSineTableLength samples, so callers can hand out separate
// left and right tables without sharing memory.
Samples table(double amplitude)
{
    Samples t(kSineTableLength);
    BuildSineTable(amplitude, t.data());
    return t;
}

// Collects the whole signal by returning true from the sink after each piece. A piece of n frames
// holds 2n interleaved samples, left first. A failed rendering is reported but does not end the
// test, so callers check the size before they index into the result.
Samples render(const SignalChoices& c)
{
    Samples out;
    const bool ok = RenderSignal(c, [&](const audio_sample* s, std::size_t frames) {
        out.insert(out.end(), s, s + 2 * frames);
        return true;
    });
    EXPECT_TRUE(ok);
    return out;
}

// The slow sweep as heard: entry i of the plan's list is chunk i, a tone
// continuing both phases, except the first entry of each new half-octave
// band, which is silent when markers are on.
Samples slowModel(const StreamPlan& plan, bool markers, const Samples& left, const Samples& right)
{
    Samples out;
    std::uint32_t lp = 0, rp = 0;
    // The band starts as that of entry 0, so the first chunk is a tone even with markers on.
    std::int32_t band = HalfOctaveIndex(plan.chunk_freq[0]);
    Samples chunk(2 * kChunkFrames);
    for (double f : plan.chunk_freq) {
        // The chunk buffer is reused, so it is cleared each time; a marker would otherwise repeat
        // the tone of the chunk before.
        std::fill(chunk.begin(), chunk.end(), 0);
        if (markers && HalfOctaveIndex(f) != band) {
            // A marker skips both RenderTone calls, so lp and rp stay put and the next tone
            // resumes at the phase where the last one stopped.
            band = HalfOctaveIndex(f);
        } else {
            // Two calls lay the two channels into one buffer, each with its own phase, which
            // RenderTone moves on by the frames it plays. The right-hand call passes its own table
            // twice.
            RenderTone(const_cast<audio_sample*>(left.data()), nullptr, chunk.data(), f, lp, 0, kChunkFrames);
            RenderTone(const_cast<audio_sample*>(right.data()), const_cast<audio_sample*>(right.data()), chunk.data(), f, rp,
                       0, kChunkFrames);
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// Counts chunks in which both channels are zero throughout. Steps are whole chunks from the start,
// so silence lying across a boundary is not counted, nor is a shorter remainder at the end.
int silentChunks(const Samples& s)
{
    int silent = 0;
    for (std::size_t c = 0; c + 2 * kChunkFrames <= s.size(); c += 2 * kChunkFrames)
        if (std::all_of(s.begin() + c, s.begin() + c + 2 * kChunkFrames, [](audio_sample v) { return v == 0; })) ++silent;
    return silent;
}

// Both channels get the 12-step amplitude and the rest stays at the defaults of SignalChoices.
// Several tests below lean on those defaults being a logarithmic sweep from 20 to 20000 Hz.
SignalChoices startUp()
{
    SignalChoices c;
    c.left_amplitude = kStart;
    c.right_amplitude = kStart;
    return c;
}

TEST(WholeSignal, SlowSweepEqualsTheChunkModel)
{
    struct Case {
        modes law;
        bool markers;
        std::int32_t f1, f2;
        int silent;  // marker chunks
    };
    // Wide/log: 20 Hz is band 8, 20000 Hz band 28: 20 new bands, 20 markers.
    // Linear steps of 111.6 Hz leap from band 8 (20 Hz) to 14 (131.6 Hz):
    // 15 markers. 15000 down to 1000 Hz: bands 27 to 19, 8 markers.
    const Case cases[] = {
        {logarithmic, true, 20, 20000, 20}, {logarithmic, false, 20, 20000, 0}, {linear, true, 20, 20000, 15},
        {logarithmic, true, 15000, 1000, 8}, {linear, true, 1000, 1000, 0},
    };
    for (const Case& k : cases) {
        SignalChoices c = startUp();
        c.speed = slow;
        c.log_lin = k.law;
        c.do_markers = k.markers;
        c.f_min = k.f1;
        c.f_max = k.f2;
        c.seconds = 1.0;  // a slow sweep is always whole
        const Samples got = render(c);
        // 180 plan entries of one chunk each, two samples per frame. The requested 1.0 s does not
        // shorten this.
        ASSERT_EQ(got.size(), 180u * kChunkFrames * 2);
        EXPECT_EQ(SignalFrames(c), 180 * kChunkFrames);
        const Samples expected = slowModel(PlanStream(slow, k.law, k.f1, k.f2), k.markers, table(kStart), table(kStart));
        EXPECT_TRUE(got == expected) << k.f1 << ".." << k.f2 << " law " << k.law << " markers " << k.markers;
        // The model finds its bands with HalfOctaveIndex too, so a change there would move both
        // sides alike. The counts written in the cases would still show it.
        EXPECT_EQ(silentChunks(got), k.silent) << k.f1 << ".." << k.f2 << " law " << k.law;
    }
}

// The log sweep covers a factor of 1000 in 179 steps. Entry 3 is about 22.5 Hz, still in the band
// of 20 Hz, while entry 4 is about 23.3 Hz and opens the next one.
TEST(WholeSignal, FirstMarkerOfTheDefaultSweepReplacesEntryFour)
{
    SignalChoices c = startUp();
    c.speed = slow;
    c.do_markers = true;
    const Samples s = render(c);
    Samples firstFive(s.begin(), s.begin() + 5 * 2 * kChunkFrames);
    EXPECT_EQ(silentChunks(firstFive), 1);
    // The count above says that one of the five chunks is silent; this slice shows that it is the
    // fifth.
    EXPECT_EQ(silentChunks(Samples(s.begin() + 4 * 2 * kChunkFrames, s.begin() + 5 * 2 * kChunkFrames)), 1);
}

TEST(WholeSignal, SteadyToneAndManualPlayOneUnbrokenToneInWholeChunks)
{
    struct Case {
        speeds speed;
        double seconds;
        double left_hz, right_hz;
        std::int64_t chunks;
    };
    // Durations round up to whole chunks: 10 s in 40 chunks makes a chunk a quarter of a second,
    // so 0.1 s still gives 1 and 0.26 s gives 2.
    const Case cases[] = {
        {no_sweep, 10.0, 20.0, 20.0, 40}, {no_sweep, 0.1, 20.0, 20.0, 1}, {no_sweep, 0.26, 20.0, 20.0, 2},
        {manual, 1.0, 440.0, 523.25, 4},  {manual, 1.0, 20.0, 20.0, 4},
    };
    for (const Case& k : cases) {
        SignalChoices c = startUp();
        c.speed = k.speed;
        c.seconds = k.seconds;
        c.manual_fl = k.left_hz;
        c.manual_fr = k.right_hz;
        const Samples got = render(c);
        ASSERT_EQ(got.size(), std::size_t(k.chunks) * kChunkFrames * 2) << k.seconds;
        // The chunks join without a phase jump: one long tone.
        const Samples t = table(kStart);
        // The expected signal is rendered in one call per channel across the full length, so it
        // has no chunk boundaries at which a phase could restart.
        Samples expected(got.size(), 0);
        std::uint32_t lp = 0, rp = 0;
        const auto frames = static_cast<std::int32_t>(got.size() / 2);
        RenderTone(const_cast<audio_sample*>(t.data()), nullptr, expected.data(), k.left_hz, lp, 0, frames);
        Samples tr = t;
        RenderTone(tr.data(), tr.data(), expected.data(), k.right_hz, rp, 0, frames);
        EXPECT_TRUE(got == expected) << k.speed << " " << k.seconds;
    }
}

// The number of loops is the requested time rounded up. For 10 s, 441000 / 57319 is about 7.7,
// giving 8 loops. 1.3 s is 57330 frames, exactly one stepped loop, and 1.31 s needs a second.
TEST(WholeSignal, FastSweepsAreWholeLoopsOfTheLoopRenderer)
{
    struct Case {
        speeds speed;
        double seconds;
        std::int64_t loops;
        std::int32_t loopFrames;
    };
    const Case cases[] = {
        {fast_smooth, 10.0, 8, 57319}, {fast_stepped, 10.0, 8, 57330}, {fast_stepped, 1.3, 1, 57330},
        {fast_stepped, 1.31, 2, 57330}, {fast_smooth, 0.01, 1, 57319},
    };
    for (const Case& k : cases) {
        SignalChoices c = startUp();
        c.speed = k.speed;
        c.seconds = k.seconds;
        const Samples got = render(c);
        ASSERT_EQ(got.size(), std::size_t(k.loops) * k.loopFrames * 2) << k.seconds;
        const Samples t = table(kStart);
        Samples l = t, r = t;
        Samples loop(kBufferSamples, 0);
        // One loop is rendered directly, with 1000 or 20 as the argument that tells the smooth
        // sweep from the stepped one.
        RenderFastSweep(loop.data(), k.speed == fast_smooth ? 1000 : 20, 20, 20000, logarithmic, l.data(), r.data());
        // Every loop is compared with the same single rendering, so each must begin afresh and
        // carry no phase over from the loop before.
        for (std::int64_t i = 0; i < k.loops; ++i)
            EXPECT_TRUE(std::equal(loop.begin(), loop.begin() + 2 * k.loopFrames, got.begin() + i * 2 * k.loopFrames)) << i;
    }
}

TEST(WholeSignal, ChannelRelationAndSwitchesShapeTheTables)
{
    SignalChoices c = startUp();
    c.speed = no_sweep;
    c.f_min = 1000;
    c.seconds = 0.25;
    c.out_level = phase_reverse;
    Samples s = render(c);
    bool negated = true;
    // Folds the check over all frames into one flag, so a failure gives one message instead of
    // thousands.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) negated = negated && s[i + 1] == -s[i];
    EXPECT_TRUE(negated);
    // Silence would also pass as negated. At 1000 Hz a quarter period is 11.025 frames, so the
    // left sample of frame 11 lies near the peak and must not be zero.
    EXPECT_NE(s[2 * 11], 0);

    c.out_level = independent;
    // A zero amplitude gives an all-zero left table; with independent channels the right one must
    // keep sounding.
    c.left_amplitude = 0.0;  // left switched off
    s = render(c);
    bool leftSilent = true, rightSounds = false;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        leftSilent = leftSilent && s[i] == 0;
        rightSounds = rightSounds || s[i + 1] != 0;
    }
    EXPECT_TRUE(leftSilent);
    EXPECT_TRUE(rightSounds);
}

TEST(WholeSignal, UnplayableChoicesRenderNothing)
{
    struct Case {
        std::int32_t f1, f2;
        speeds speed;
        double seconds;
    };
    // The rows cover a zero and a negative frequency, then durations that are zero, negative,
    // above the maximum and not a number. NaN compares false with any limit, so a test such as
    // seconds <= 0 would not catch it.
    const Case cases[] = {
        {0, 1000, fast_smooth, 10}, {100, -5, slow, 10}, {20, 20000, no_sweep, 0},
        {20, 20000, fast_stepped, -1}, {20, 20000, manual, kMaxSignalSeconds + 0.5}, {20, 20000, no_sweep, std::nan("")},
    };
    for (const Case& k : cases) {
        SignalChoices c = startUp();
        c.f_min = k.f1;
        c.f_max = k.f2;
        c.speed = k.speed;
        c.seconds = k.seconds;
        EXPECT_EQ(SignalFrames(c), -1) << k.f1 << " " << k.f2 << " " << k.seconds;
        bool called = false;
        // The sink records the call and returns true, so a false result cannot come from the sink
        // having stopped the rendering.
        EXPECT_FALSE(RenderSignal(c, [&](const audio_sample*, std::size_t) { return called = true; }));
        EXPECT_FALSE(called);
    }
}

TEST(WholeSignal, SinkCanStopTheRendering)
{
    SignalChoices c = startUp();
    c.speed = slow;
    int pieces = 0;
    // The sink accepts pieces 1 and 2 and refuses the third. The count of exactly 3 shows that
    // nothing is delivered after a refusal, and the result is false although samples were
    // produced.
    EXPECT_FALSE(RenderSignal(c, [&](const audio_sample*, std::size_t) { return ++pieces < 3; }));
    EXPECT_EQ(pieces, 3);
}

TEST(WaveFile, HeaderDescribesStereo16BitPcmAt44100)
{
    const auto h = WaveFileHeader(441000);
    // Builds the little-endian value from single bytes, so the test does not depend on the byte
    // order or alignment of the host. The casts come before the shifts so that the top byte is not
    // shifted into the sign of an int.
    auto u32 = [&](std::size_t at) { return std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8 | std::uint32_t(h[at + 2]) << 16 | std::uint32_t(h[at + 3]) << 24; };
    auto u16 = [&](std::size_t at) { return std::uint16_t(h[at] | h[at + 1] << 8); };
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus 441000 frames
    // of 4 bytes, 1764036 in all.
    EXPECT_EQ(u32(4), 36u + 441000u * 4);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 2);
    EXPECT_EQ(u32(24), 44100u);
    // Bytes per second: 44100 frames of 2 channels with 2 bytes each.
    EXPECT_EQ(u32(28), 176400u);
    EXPECT_EQ(u16(32), 4);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
    EXPECT_EQ(u32(40), 441000u * 4);
}

// ---- The engine step by step, as the window drives it ----

struct Engine {
    ChunkStream stream;
    StreamChoices choices;
    Samples left = table(kStart), right = table(kStart);
    // Every queued chunk is written to the start of this one buffer, so a test must look at a
    // chunk before it queues the next.
    Samples buffer = Samples(kBufferSamples, 0);

    // The plan goes in first, then the rewind sets the run to its beginning, and the step request
    // is cleared so that the first chunk is not followed by a step nobody asked for.
    explicit Engine(speeds speed, modes law = logarithmic, std::int32_t f1 = 20, std::int32_t f2 = 20000)
    {
        choices.speed = speed;
        choices.log_lin = law;
        stream.takePlan(PlanStream(speed, law, f1, f2));
        stream.rewind();
        stream.askStep(holding);
    }
    // Fills a chunk and, if there was one, tells the stream that it was queued, which moves the
    // run on. After a none that second call is left out, so the counts stay as they were.
    ChunkStream::Chunk queue(bool shutoff = false)
    {
        const auto kind = stream.fillChunk(choices, left.data(), right.data(), buffer.data(), kChunkFrames, shutoff);
        if (kind != ChunkStream::Chunk::none) stream.chunkQueued(choices);
        return kind;
    }
};

TEST(ChunkStream, ManualStepIsCarriedOutOnceAfterTheNextChunk)
{
    struct Case {
        modes law;
        directions asked;
        double expected;  // [Hz] after one chunk, from 1000 Hz on the HF range
    };
    const StreamPlan plan = PlanStream(manual, logarithmic, 1000, 15000);
    // The linear step is 14000.01 / 179, about 78.21 Hz, so the linear rows expect about 1078.21
    // and 921.79 Hz. Both downward rows end below the 1000 Hz at which the range starts: a step is
    // not held to the range.
    const Case cases[] = {
        {logarithmic, up, 1000.0 * plan.f_ratio},
        {logarithmic, down, 1000.0 * plan.f_inv_ratio},
        {linear, up, 1000.0 + (15000.0 - 1000.0 + 0.01) / 179.0},
        {linear, down, 1000.0 - (15000.0 - 1000.0 + 0.01) / 179.0},
        {linear, holding, 1000.0},
    };
    for (const Case& k : cases) {
        Engine e(manual, k.law, 1000, 15000);
        e.stream.askStep(k.asked);
        e.stream.askStep(k.asked);  // two presses within a chunk give one step
        EXPECT_EQ(e.queue(), ChunkStream::Chunk::tone);
        EXPECT_EQ(e.stream.last_f(), 1000.0);  // the chunk itself still plays the old frequency
        EXPECT_NEAR(e.stream.fl(), k.expected, 1e-9) << k.law << " " << k.asked;
        EXPECT_EQ(e.stream.fr(), e.stream.fl());
        // The request is used up by the chunk that carried it out, which is why the second queue
        // below leaves the frequency alone.
        EXPECT_EQ(e.stream.direction(), holding);
        e.queue();
        EXPECT_NEAR(e.stream.fl(), k.expected, 1e-9);  // once only
    }
}

TEST(ChunkStream, FrequencyChangedBetweenChunksIsPlayedByTheNextChunk)
{
    for (speeds speed : {manual, no_sweep}) {
        Engine e(speed);
        e.queue();
        // Chunk 2 continues both phases from where chunk 1 left them.
        std::uint32_t lp = e.stream.left_angle(), rp = e.stream.right_angle();
        e.stream.setLeftFrequency(440.0);
        e.stream.setRightFrequency(880.0);
        e.queue();
        // last_f reports the left channel's frequency when the two differ.
        EXPECT_EQ(e.stream.last_f(), 440.0);
        Samples expected(2 * kChunkFrames, 0);
        RenderTone(e.left.data(), e.right.data(), expected.data(), 440.0, lp, 0, kChunkFrames);
        RenderTone(e.right.data(), e.right.data(), expected.data(), 880.0, rp, 0, kChunkFrames);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), e.buffer.begin())) << speed;
        // RenderTone has moved lp and rp on by one chunk, so the stream must end at the same
        // phases as the model, ready for chunk 3.
        EXPECT_EQ(e.stream.left_angle(), lp);
        EXPECT_EQ(e.stream.right_angle(), rp);
    }
}

TEST(ChunkStream, SlowRunCountsItsReturnsAndEndsAfterTheLast)
{
    Engine e(slow);
    e.choices.do_markers = true;
    // Two chunks are queued ahead, so writing leads playing by two until the plan runs out.
    e.queue();
    e.queue();
    ASSERT_EQ(e.stream.buffers_written(), 2);
    int refills = 0;
    for (int back = 1; back <= 180; ++back) {
        const auto r = e.stream.bufferReturned(slow, false);
        if (back < 180) {
            // After the 178th return all 180 chunks are written. The 179th still answers refill,
            // but the queue call after it yields none, so 179 refills go with 178 further chunks.
            ASSERT_EQ(r, ChunkStream::Returned::refill) << back;
            ++refills;
            e.queue();
        } else {
            EXPECT_EQ(r, ChunkStream::Returned::runOver);
        }
    }
    EXPECT_EQ(refills, 179);
    EXPECT_EQ(e.stream.buffers_written(), 180);
    EXPECT_EQ(e.stream.buffers_played(), 180);
    EXPECT_TRUE(e.stream.all_written());
    EXPECT_NEAR(e.stream.last_f(), 20000.0, 1e-6);
    // Nothing more is filled once all are written, and nothing after a stop.
    e.buffer[0] = 123;
    EXPECT_EQ(e.queue(), ChunkStream::Chunk::none);
    // The marked sample shows that a none leaves the buffer untouched.
    EXPECT_EQ(e.buffer[0], 123);
    EXPECT_EQ(e.stream.buffers_written(), 180);
    Engine stopped(no_sweep);
    stopped.buffer[0] = 77;
    EXPECT_EQ(stopped.queue(true), ChunkStream::Chunk::none);
    EXPECT_EQ(stopped.buffer[0], 77);
    EXPECT_EQ(stopped.stream.buffers_written(), 0);
}

TEST(ChunkStream, ReturnsOfALoopOrAStopRefillNothing)
{
    Engine e(no_sweep);
    e.queue();
    e.queue();
    // The return of a looping fast sweep is not even counted as played.
    EXPECT_EQ(e.stream.bufferReturned(fast_smooth, false), ChunkStream::Returned::nothing);
    EXPECT_EQ(e.stream.buffers_played(), 0);
    EXPECT_EQ(e.stream.bufferReturned(no_sweep, true), ChunkStream::Returned::nothing);
    // During a stop the buffer is counted, but no refill is asked for while the other one is still
    // out.
    EXPECT_EQ(e.stream.buffers_played(), 1);
    // This is the second return for two chunks written, so nothing is left out and the run is
    // over, although a steady tone has no last chunk of its own.
    EXPECT_EQ(e.stream.bufferReturned(no_sweep, false), ChunkStream::Returned::runOver);
}

TEST(ChunkStream, MarkerHoldsThePhasesAndTakesTheEntrysPlace)
{
    Engine e(slow);
    e.choices.do_markers = true;
    std::vector<ChunkStream::Chunk> kinds;
    for (int i = 0; i < 5; ++i) kinds.push_back(e.queue());
    EXPECT_EQ(kinds[3], ChunkStream::Chunk::tone);
    EXPECT_EQ(kinds[4], ChunkStream::Chunk::marker);
    // A marker still reports the frequency of the entry it silences, here about 23.3 Hz, so the
    // sweep does not fall behind by a chunk.
    EXPECT_NEAR(e.stream.last_f(), 20.0 * std::pow(PlanStream(slow, logarithmic, 20, 20000).f_ratio, 4), 1e-9);
    EXPECT_EQ(std::lround(e.stream.last_f()), 23);
    const std::uint32_t held = e.stream.left_angle();
    EXPECT_TRUE(std::all_of(e.buffer.begin(), e.buffer.begin() + 2 * kChunkFrames, [](audio_sample v) { return v == 0; }));
    EXPECT_EQ(e.queue(), ChunkStream::Chunk::tone);
    // Entry 5, about 24.3 Hz, runs for roughly 6.06 periods in a chunk, so the angle cannot come
    // back to the same value by chance.
    EXPECT_NE(e.stream.left_angle(), held);
}

TEST(ChunkStream, RewindStartsANewRunFromPhaseZero)
{
    Engine e(no_sweep);
    e.queue();
    e.queue();
    e.stream.bufferReturned(no_sweep, false);
    // Two chunks at 20 Hz are close to ten whole periods, so the angle is near zero but not on it.
    // Without this check the reset below could pass with nothing to reset.
    ASSERT_NE(e.stream.left_angle(), 0u);
    e.stream.rewind();
    EXPECT_EQ(e.stream.left_angle(), 0u);
    EXPECT_EQ(e.stream.right_angle(), 0u);
    EXPECT_EQ(e.stream.buffers_written(), 0);
    EXPECT_EQ(e.stream.buffers_played(), 0);
    // The first chunk after it is the first chunk of the run, sample for sample.
    Engine fresh(no_sweep);
    e.queue();
    fresh.queue();
    EXPECT_EQ(e.buffer, fresh.buffer);
}

TEST(ChunkStream, AReleasedListIsGoneWithItsLength)
{
    Engine e(slow);
    e.queue();
    e.queue();
    // The frequency of the third chunk was taken from the list when the second was queued. The
    // stream holds it itself, so it outlives the list.
    const double next = e.stream.fl();
    e.stream.releaseList();
    EXPECT_EQ(e.stream.chunk_freq(), nullptr);
    EXPECT_EQ(e.stream.listLength(), 0);
    // A slow chunk queued after it plays on and plans nothing from a list.
    EXPECT_EQ(e.queue(), ChunkStream::Chunk::tone);
    EXPECT_EQ(e.stream.last_f(), next);
    EXPECT_EQ(e.stream.fl(), next);
}

TEST(Levels, StepsAndScaleGiveTheAmplitude)
{
    struct Case {
        std::int32_t steps, scale;
        double amplitude;
    };
    // The rows follow 10 to the power of -steps / scale: 26 steps at scale 20 give 10^-1.3, about
    // 0.0501. Zero steps give full amplitude at any scale.
    const Case cases[] = {
        {0, 20, 1.0}, {0, 1, 1.0}, {20, 20, 0.1}, {26, 20, 0.0501187}, {26, 30, 0.1359356}, {12, 20, 0.2511886}, {10, 10, 0.1},
    };
    for (const Case& k : cases) EXPECT_NEAR(LevelToAmplitude(k.steps, k.scale), k.amplitude, 1e-7) << k.steps << "/" << k.scale;
    EXPECT_EQ(LevelToAmplitude(0, 7), 1.0);
    EXPECT_EQ(ChannelAmplitude(false, 0, 20), 0.0);
    EXPECT_TRUE(LevelsCoupled(phase_normal));
    EXPECT_TRUE(LevelsCoupled(phase_reverse));
    EXPECT_FALSE(LevelsCoupled(independent));
    // The reversed phase lies in the sign of the right table's amplitude, so the tone renderer
    // needs no case for it.
    EXPECT_EQ(RightTableAmplitude(phase_reverse, 0.5), -0.5);
    EXPECT_EQ(RightTableAmplitude(independent, 0.5), 0.5);
    EXPECT_EQ(RightTableAmplitude(phase_normal, 0.5), 0.5);
}

}  // namespace
