// A whole slow sweep (45 s) from the window through the real device into the
// private sound server's null sink, recorded from its monitor: the recording
// must hold the renderer's 180 chunks sample for sample, with no gap and no
// repeat. Long, and meant to run under load: scripts/glitch-check.sh starts the
// server and a CPU load and runs it (it is disabled in the normal suite).
#include <algorithm>
#include <iostream>

#include "wave_monitor.h"
#include "window_fixture.h"

namespace {

// The slow sweep as the renderer makes it: 180 chunks from the plan, each two
// RenderTone calls carrying both phases on.
std::vector<std::int16_t> renderedSweep(double leftAmplitude, double rightAmplitude) {
    std::vector<audio_sample> left(kSineTableLength), right(kSineTableLength);
    BuildSineTable(leftAmplitude, left.data());
    BuildSineTable(rightAmplitude, right.data());
    const StreamPlan plan = PlanStream(slow, logarithmic, 20, 20000);
    std::vector<std::int16_t> sweep;
    std::vector<audio_sample> chunk(2 * kChunkFrames);
    std::uint32_t leftPhase = 0;
    std::uint32_t rightPhase = 0;
    for (double f : plan.chunk_freq) {
        RenderTone(left.data(), right.data(), chunk.data(), f, leftPhase, 0, kChunkFrames);
        RenderTone(right.data(), right.data(), chunk.data(), f, rightPhase, 0, kChunkFrames);
        sweep.insert(sweep.end(), chunk.begin(), chunk.end());
    }
    return sweep;
}

bool sameFrame(const std::vector<std::int16_t>& a, std::size_t i, const std::vector<std::int16_t>& b, std::size_t j) {
    return a[2 * i] == b[2 * j] && a[2 * i + 1] == b[2 * j + 1];
}

// Where `pattern` frames [from, from + length) of `expected` occur in `recorded`.
std::optional<std::size_t> find(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected,
                                std::size_t from, std::size_t length) {
    const std::size_t frames = recorded.size() / 2;
    for (std::size_t at = 0; at + length <= frames; ++at) {
        std::size_t k = 0;
        while (k < length && sameFrame(recorded, at + k, expected, from + k)) ++k;
        if (k == length) return at;
    }
    return std::nullopt;
}

// A place where the recording leaves the sweep: from sweep frame `frame` it
// holds `silence` silent frames, then carries on with sweep frame `resumes`.
// A gap inserted shows as resumes == frame, a hole (frames replaced by
// silence) as resumes == frame + silence, a repeat as resumes < frame.
struct Discontinuity {
    std::size_t frame;
    std::size_t silence;
    std::size_t resumes;
    long shift() const {  // [frames] the recording gained
        return static_cast<long>(silence) - (static_cast<long>(resumes) - static_cast<long>(frame));
    }
};

bool matchesAt(const std::vector<std::int16_t>& recorded, std::size_t at, const std::vector<std::int16_t>& expected,
               std::size_t from, std::size_t length) {
    if (at + length > recorded.size() / 2 || from + length > expected.size() / 2) return false;
    for (std::size_t k = 0; k < length; ++k)
        if (!sameFrame(recorded, at + k, expected, from + k)) return false;
    return true;
}

// Follows the sweep through the recording, from sweep frame `from` at
// recorded frame start + from, to its end; false in `lostTrack` when the
// sweep cannot be found again within a second of where it broke off.
std::vector<Discontinuity> walk(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected,
                                std::size_t start, std::size_t from, bool& lostTrack) {
    constexpr long kSearch = kSampleRate;  // [frames] either way
    const std::size_t total = expected.size() / 2;
    std::vector<Discontinuity> breaks;
    std::size_t at = start + from;  // recorded frame of sweep frame i
    lostTrack = false;
    for (std::size_t i = from; i < total;) {
        if (matchesAt(recorded, at, expected, i, 1)) {
            ++i;
            ++at;
            continue;
        }
        std::size_t silence = 0;
        while (at + silence < recorded.size() / 2 && recorded[2 * (at + silence)] == 0 &&
               recorded[2 * (at + silence) + 1] == 0)
            ++silence;
        bool found = false;
        for (long delta = 0; delta <= kSearch && !found; ++delta) {
            for (long sign : {1L, -1L}) {
                const long j = static_cast<long>(i + silence) + sign * delta;
                if (j < 0 || static_cast<std::size_t>(j) >= total) continue;
                const std::size_t length = std::min<std::size_t>(64, total - static_cast<std::size_t>(j));
                if (matchesAt(recorded, at + silence, expected, static_cast<std::size_t>(j), length)) {
                    breaks.push_back({i, silence, static_cast<std::size_t>(j)});
                    at += silence;
                    i = static_cast<std::size_t>(j);
                    found = true;
                    break;
                }
                if (delta == 0) break;
            }
        }
        if (!found) {
            lostTrack = true;
            breaks.push_back({i, silence, i});
            break;
        }
    }
    return breaks;
}

TEST(GlitchCheck, DISABLED_WholeSlowSweepReachesTheSinkSampleForSample) {
    std::string why;
    const std::string sink = testSink(why);
    ASSERT_FALSE(sink.empty()) << why;

    useServerWaveSink();
    std::vector<RecordedDialog> shown;
    setDialogs(std::make_unique<DialogRecorder>(&shown));
    auto window = std::make_unique<TfVireno>();
    TfVireno* w = window.get();
    const int slowIndex = w->grpSweepSpeed->items().indexOf(QStringLiteral("Slow"));
    ASSERT_GE(slowIndex, 0);
    w->grpSweepSpeed->setItemIndex(slowIndex);

    MonitorRecorder recorder(sink);
    ASSERT_TRUE(recorder.waitUntilLive()) << "parec recorded nothing from " << sink << ".monitor";
    w->btnStartClick(w->btnStart);
    ASSERT_TRUE(w->player().running()) << (shown.empty() ? "" : std::string(shown[0].text.begin(), shown[0].text.end()));
    const double leftAmplitude = w->choices().left_amplitude;
    const double rightAmplitude = w->choices().right_amplitude;

    // Underruns of the device once the first chunk has come back: the window
    // refilling a buffer too late would show here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->player().stream().buffers_played() >= 1; }, 5000));
    const HWAVEOUT device = PlayerTestAccess::device(w->player());
    const std::int64_t underrunsAtStart = waveOutUnderruns(device);
    std::int64_t underrunsLate = underrunsAtStart;
    QElapsedTimer clock;
    clock.start();
    while (w->player().running() && clock.elapsed() < 60000) {
        QTest::qWait(100);
        if (PlayerTestAccess::device(w->player()) == device && w->player().stream().buffers_played() < 180) underrunsLate = waveOutUnderruns(device);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return (w->player().state() == PlayerState::idle) && PlayerTestAccess::device(w->player()) == 0; }, 5000)) << "the sweep did not end";
    EXPECT_EQ(w->player().stream().buffers_played(), 180);
    QTest::qWait(500);  // the tail reaches the monitor
    recorder.stop();
    window.reset();
    useVirtualWaveSink();
    EXPECT_TRUE(shown.empty());

    const std::vector<std::int16_t> expected = renderedSweep(leftAmplitude, rightAmplitude);
    const std::size_t total = expected.size() / 2;
    const std::vector<std::int16_t> recorded = recorder.samples();

    // Aligned on a point 100 ms in: a stream starting on an idle sink loses
    // its first milliseconds at the monitor.
    constexpr std::size_t kAnchor = kSampleRate / 10;
    const auto anchor = find(recorded, expected, kAnchor, 256);
    ASSERT_TRUE(anchor.has_value()) << "the sweep's frames at 100 ms are not in the recording";
    ASSERT_GE(*anchor, kAnchor);
    const std::size_t start = *anchor - kAnchor;
    ASSERT_GE(recorded.size() / 2, start + total) << "the recording ends before the sweep";

    // The frames lost at the start are silence in the recording; from the
    // first sound on the recording must follow the sweep frame for frame.
    const std::size_t firstMatch = firstSoundFrame(recorded, start) - start;
    bool lostTrack = false;
    const std::vector<Discontinuity> breaks = walk(recorded, expected, start, firstMatch, lostTrack);
    long shift = 0;
    for (const Discontinuity& d : breaks) shift += d.shift();
    const auto end = static_cast<std::size_t>(std::max(0L, static_cast<long>(start + total) + shift));
    std::size_t silentAfter = 0;
    while (end + silentAfter < recorded.size() / 2 && silentAfter < kAnchor &&
           recorded[2 * (end + silentAfter)] == 0 && recorded[2 * (end + silentAfter) + 1] == 0)
        ++silentAfter;

    std::cout << "sweep: " << total << " frames; lost at the start: " << firstMatch << " frames; breaks: " << breaks.size()
              << (lostTrack ? " (lost track of the sweep)" : "") << "; frames gained overall: " << shift
              << "; silent frames after the end: " << silentAfter
              << "; device underruns while playing: " << underrunsLate - underrunsAtStart << std::endl;
    for (std::size_t i = 0; i < breaks.size() && i < 20; ++i) {
        const Discontinuity& d = breaks[i];
        std::cout << "  at sweep frame " << d.frame << " (chunk " << d.frame / kChunkFrames << ", "
                  << d.frame * 1000.0 / kSampleRate << " ms): " << d.silence << " silent frames, then sweep frame "
                  << d.resumes << " (" << (d.shift() > 0 ? "+" : "") << d.shift() << " frames)" << std::endl;
    }

    EXPECT_LE(firstMatch, static_cast<std::size_t>(kSampleRate / 100)) << "more than 10 ms missing at the start";
    EXPECT_TRUE(breaks.empty()) << "gaps or repeats in the recording";
    EXPECT_FALSE(lostTrack);
    EXPECT_EQ(silentAfter, kAnchor) << "something other than silence follows the sweep";
    EXPECT_EQ(underrunsLate, underrunsAtStart);
}

}  // namespace
