// Streamed runs played chunk by chunk on the virtual sink and compared, sample
// for sample and read-out by read-out, with a model built from the pure
// signal functions: manual tones with unlocked sliders and keyboard steps,
// slow sweeps with markers, the chirp, a second run, the channel switches.
#include <cmath>
#include <sstream>

#include "stream_model.h"
#include "window_fixture.h"

namespace {

const double kStartLevel = std::pow(10.0, -12.0 / 20.0);

class StreamModelTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The start-up levels applied now: the level timer then stays quiet
        // and cannot restart a run in the middle of a comparison.
        w->TimerTimer(w->Timer_);
    }
    // Both channels at the start-up level, in phase.
    ChunkModel& model() { return m_model; }
    // One returned buffer; the read-out then shows the chunk that has just
    // begun to play, the one queued after the chunk returned.
    void playChunkAndCheckReadOut(const std::vector<ModelChunk>& expected) {
        const std::size_t returned = virtualWaveSink().recorded().size() / (2 * kChunkFrames) + 1;
        play(kChunkFrames);
        ASSERT_LT(returned, expected.size());
        EXPECT_EQ(w->lblFnow->caption().toStdString(), HzText(expected[returned].fl)) << "after buffer " << returned;
    }

    // The recording, chunk by chunk, against the model of the chunks heard so far.
    static testing::AssertionResult soundsLike(const std::vector<ModelChunk>& expected, ChunkModel& model) {
        const auto& rec = virtualWaveSink().recorded();
        const std::size_t chunks = rec.size() / (2 * kChunkFrames);
        if (chunks == 0 || chunks > expected.size())
            return testing::AssertionFailure() << chunks << " chunks recorded, " << expected.size() << " modelled";
        const std::vector<ModelChunk> heard(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(chunks));
        const auto want = model.render(heard);
        for (std::size_t c = 0; c < chunks; ++c) {
            for (std::size_t i = c * 2 * kChunkFrames; i < (c + 1) * 2 * kChunkFrames; ++i) {
                if (rec[i] != want[i]) {
                    const std::size_t frame = (i / 2) % kChunkFrames;
                    return testing::AssertionFailure()
                           << "chunk " << c + 1 << " (" << heard[c].fl << " / " << heard[c].fr << " Hz"
                           << (heard[c].marker ? ", marker" : "") << ") differs at frame " << frame << ", "
                           << (i % 2 == 0 ? "left" : "right") << ": " << rec[i] << " instead of " << want[i];
                }
            }
        }
        return testing::AssertionSuccess();
    }

    void stop() {
        w->btnStartClick(w->btnStart);
        ASSERT_FALSE(w->player().running());
        virtualWaveSink().clearRecording();
    }

private:
    ChunkModel m_model{kStartLevel, kStartLevel};
};

TEST_F(StreamModelTest, ManualUnlockedWithPageKeysUnderBothLaws) {
    choose(w->grpSweepSpeed, "Manual");
    w->cbLockFreq->setChecked(false);
    for (const modes law : {linear, logarithmic}) {
        SCOPED_TRACE(law == linear ? "Linear" : "Log");
        choose(w->grpSweepMode, law == linear ? "Linear" : "Log");
        w->tkbLeftFrequency->setPosition(91);
        w->tkbRightFrequency->setPosition(120);
        const StreamPlan plan = PlanStream(manual, law, 20, 20000);
        const double left = SliderLaw(law, 20, 20000, 1, 180, 91);
        const double right = SliderLaw(law, 20, 20000, 1, 180, 120);
        ASSERT_NE(left, right);

        start();
        ASSERT_TRUE(w->player().running());
        EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("20 Hz"));
        // Both buffers are queued at the open, at the sliders' frequencies.
        std::vector<ModelChunk> expected{{left, right}, {left, right}};
        std::uint16_t pageUp = 33;
        std::uint16_t pageDown = 34;

        // Page Up: the next chunk queued still plays the sliders; the step
        // comes after it and sets both channels to the stepped left frequency.
        w->btnStartKeyDown(w->btnStart, pageUp, Qt::NoModifier);
        expected.push_back({left, right});
        const double up = law == linear ? left + plan.f_step : left * plan.f_ratio;
        expected.push_back({up, up});
        playChunkAndCheckReadOut(expected);
        playChunkAndCheckReadOut(expected);

        // Page Down, one step back down by the law's own downward step.
        w->btnStartKeyDown(w->btnStart, pageDown, Qt::NoModifier);
        expected.push_back({up, up});
        const double down = law == linear ? up - plan.f_step : up * plan.f_inv_ratio;
        expected.push_back({down, down});
        playChunkAndCheckReadOut(expected);
        playChunkAndCheckReadOut(expected);

        // A slider moved while playing is heard from the next chunk queued,
        // on its own channel only.
        w->tkbRightFrequency->setPosition(60);
        const double moved = SliderLaw(law, 20, 20000, 1, 180, 60);
        expected.push_back({down, moved});
        playChunkAndCheckReadOut(expected);
        play(2 * kChunkFrames);
        EXPECT_TRUE(soundsLike(expected, model()));

        // A second run starts from phase 0 again, at the sliders' frequencies.
        stop();
        start();
        play(2 * kChunkFrames);
        EXPECT_TRUE(soundsLike({{left, moved}, {left, moved}}, model())) << "second run";
        stop();
    }
}

TEST_F(StreamModelTest, SlowSweepWithMarkersUnderBothLaws) {
    choose(w->grpSweepSpeed, "Slow");
    w->chkOctaveMarker->setChecked(true);
    for (const modes law : {logarithmic, linear}) {
        SCOPED_TRACE(law == linear ? "Linear" : "Log");
        choose(w->grpSweepMode, law == linear ? "Linear" : "Log");
        const StreamPlan plan = PlanStream(slow, law, 20, 20000);
        // A marker takes the place of the first entry of each new band.
        std::vector<ModelChunk> expected;
        std::int32_t band = HalfOctaveIndex(plan.chunk_freq[0]);
        std::string lastMarker = "Last at:";
        constexpr int kChunks = 10;
        for (int i = 0; i < kChunks + 2; ++i) {
            const double f = plan.chunk_freq[static_cast<std::size_t>(i)];
            const bool marker = HalfOctaveIndex(f) != band;
            if (marker) band = HalfOctaveIndex(f);
            expected.push_back({f, f, marker});
            if (marker) lastMarker = "Last at:\r" + HzText(f);
        }
        ASSERT_GE(std::count_if(expected.begin(), expected.begin() + kChunks - 1, [](const ModelChunk& c) { return c.marker; }), 1);

        start();
        for (int chunk = 1; chunk <= kChunks; ++chunk) playChunkAndCheckReadOut(expected);
        EXPECT_TRUE(soundsLike(expected, model()));
        EXPECT_EQ(w->lblLastMarker->caption().toStdString(), lastMarker);
        stop();
    }
}

TEST_F(StreamModelTest, ChirpDriftsOnlyTheLeftChannelInNoSweepAndSlow) {
    for (const char* speedCaption : {"No sweep", "Slow"}) {
        SCOPED_TRACE(speedCaption);
        choose(w->grpSweepSpeed, speedCaption);
        const speeds speed = w->choices().speed;
        const StreamPlan plan = PlanStream(speed, logarithmic, 20, 20000);
        auto entry = [&](int i) { return speed == slow ? plan.chunk_freq[static_cast<std::size_t>(i)] : 20.0; };

        w->nsChirp->setValue(7.5);
        w->cbChirp->setChecked(true);
        w->timerChirp->setEnabled(false);  // ticked by hand below
        start();
        std::vector<ModelChunk> expected{{entry(0), entry(0)}, {entry(1), entry(1)}};
        // A tick sets the left frequency to the slider's (F1) plus the offset;
        // the right channel keeps what the run planned.
        w->timerChirpTimer(w->timerChirp);
        w->timerChirpTimer(w->timerChirp);
        expected.push_back({20.0 + 15.0, entry(2)});
        expected.push_back({speed == slow ? entry(3) : 35.0, entry(3)});
        playChunkAndCheckReadOut(expected);
        // Chunk by chunk: one call plays only what is queued.
        for (int i = 0; i < 3; ++i) play(kChunkFrames);
        EXPECT_TRUE(soundsLike(expected, model()));
        w->cbChirp->setChecked(false);
        stop();
    }
}

TEST_F(StreamModelTest, ChannelSwitchesAndPhaseReachTheNextRun) {
    choose(w->grpSweepSpeed, "No sweep");
    w->edtF1->setText(QStringLiteral("441"));
    // Each run starts with tables built for the switches and relation chosen
    // while stopped; "180° phase" chosen after a run rebuilds the right table.
    struct Case {
        const char* relation;
        bool left;
        bool right;
        double leftAmplitude;
        double rightAmplitude;  // as heard: negated under "180° phase"
    };
    const Case cases[] = {
        {"In phase", true, true, kStartLevel, kStartLevel},
        {"180° phase", true, true, kStartLevel, -kStartLevel},
        {"180° phase", true, false, kStartLevel, 0.0},
        {"In phase", false, true, 0.0, kStartLevel},
        {"Independent", true, true, kStartLevel, kStartLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.relation) + (c.left ? " L" : "") + (c.right ? " R" : ""));
        choose(w->grpChannels, c.relation);
        w->chkLeft->setChecked(c.left);
        w->chkRight->setChecked(c.right);
        w->TimerTimer(w->Timer_);  // apply the levels now instead of a second later
        start();
        play(2 * kChunkFrames);
        ChunkModel heard(c.leftAmplitude, c.rightAmplitude);
        EXPECT_TRUE(soundsLike({{441.0, 441.0}, {441.0, 441.0}}, heard));
        const auto right = recordedChannel(1, 0, kChunkFrames);
        EXPECT_EQ(std::all_of(right.begin(), right.end(), [](std::int16_t s) { return s == 0; }), !c.right);
        stop();
    }
}

}  // namespace
