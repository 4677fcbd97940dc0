// The window on the virtual sink: start-up, runs, stops, restarts, refused opens.
#include <QApplication>

#include <algorithm>
#include <cmath>

#include "window_fixture.h"

namespace {
// Level position 12 stands for -12 dB, an amplitude of about 0.251.
const double kStartLevel = std::pow(10.0, -12.0 / 20.0);

// Counts the chunks whose samples are zero on both channels, which is how an octave marker is
// recorded. The recording must hold at least chunks * kChunkFrames * 2 samples, because the
// iterators are not checked against its end.
int silentChunks(const std::vector<std::int16_t>& rec, int chunks) {
    int silent = 0;
    for (int c = 0; c < chunks; ++c) {
        const auto begin = rec.begin() + static_cast<std::ptrdiff_t>(c) * kChunkFrames * 2;
        if (std::all_of(begin, begin + kChunkFrames * 2, [](std::int16_t s) { return s == 0; })) ++silent;
    }
    return silent;
}
}  // namespace

TEST_F(WindowTest, ShowsTheStartUpStateAndClearsTheReadOutASecondLater) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("   K e s t r a n e   V 2.0"));
    EXPECT_EQ(w->size(), QSize(443, 388));
    EXPECT_EQ(w->gbFrequencyRange->selectedCaption(), QStringLiteral("Wide  (20Hz .. 20KHz)"));
    EXPECT_EQ(w->grpSweepMode->selectedCaption(), QStringLiteral("Log"));
    EXPECT_EQ(w->grpSweepSpeed->selectedCaption(), QStringLiteral("Fast (smooth)"));
    EXPECT_EQ(w->grpChannels->itemIndex(), 0);
    EXPECT_EQ(w->edtF1->text(), QStringLiteral("20"));
    EXPECT_EQ(w->edtF2->text(), QStringLiteral("20000"));
    EXPECT_EQ(w->tkbLeftLevel->position(), 12);
    EXPECT_EQ(w->tkbRightLevel->position(), 12);
    EXPECT_EQ(w->tbLowPower->position(), 20);
    EXPECT_EQ(w->lblLeftLevel->caption(), QStringLiteral("-12"));
    EXPECT_EQ(w->lblRightLevel->caption(), QStringLiteral("-12"));
    EXPECT_EQ(w->lblLeftAttn->caption(), QStringLiteral("Left Attn: 0 dB"));
    for (Label* label : {w->lblFMaxL, w->lblFMaxR}) EXPECT_EQ(label->caption(), QStringLiteral("20000"));
    for (Label* label : {w->lblFMinL, w->lblFMinR}) EXPECT_EQ(label->caption(), QStringLiteral("20"));
    // The scale runs downwards: the position equal to max() is the bottom, which stands for F1, so
    // 10 of 10 reads 20 Hz.
    EXPECT_EQ(w->tkbLeftFrequency->position(), 10);
    EXPECT_EQ(w->tkbLeftFrequency->max(), 10);
    EXPECT_FALSE(w->tkbLeftFrequency->isEnabled());
    EXPECT_EQ(w->lblFLeft->caption(), QStringLiteral("20 Hz"));
    EXPECT_EQ(w->lblFRight->caption(), QStringLiteral("20 Hz"));
    EXPECT_TRUE(w->cbLockFreq->checked());
    EXPECT_FALSE(w->cbLockFreq->isEnabled());
    EXPECT_FALSE(w->chkOctaveMarker->checked());
    EXPECT_FALSE(w->chkOctaveMarker->isEnabled());
    EXPECT_FALSE(w->lblLastMarker->isEnabled());
    EXPECT_EQ(w->lblLastMarker->caption(), QStringLiteral("Last at:"));
    EXPECT_EQ(w->lblChirpCum->caption(), QStringLiteral("Cum:"));
    EXPECT_EQ(w->nsChirp->value(), 0.0);
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    EXPECT_EQ(w->btnExit->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral(" Add White Noise"));
    EXPECT_TRUE(w->btnAddWhiteNoise->font().bold());
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("fast (smooth)"));

    EXPECT_EQ(w->choices().speed, fast_smooth);
    EXPECT_EQ(w->choices().log_lin, logarithmic);
    EXPECT_EQ(w->choices().range, wide);
    EXPECT_EQ(w->choices().f_min, 20);
    EXPECT_EQ(w->choices().f_max, 20000);
    EXPECT_EQ(w->choices().out_level, phase_normal);
    EXPECT_TRUE(w->choices().locked_frequencies);
    EXPECT_EQ(w->player().stream().direction(), holding);
    EXPECT_FALSE(w->player().running());
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    // The chosen level has not reached the player yet: it still holds -1.0 while the choices
    // already hold about 0.251.
    EXPECT_EQ(PlayerTestAccess::presentLeftAmplitude(w->player()), -1.0);
    EXPECT_DOUBLE_EQ(w->choices().left_amplitude, kStartLevel);
    EXPECT_DOUBLE_EQ(w->choices().right_amplitude, kStartLevel);
    EXPECT_EQ(PlayerTestAccess::slowSweepChunks(w->player()), 180);
    // 114660 interleaved samples are 57330 stereo frames, enough for the 57319 frames of the
    // start-up fast sweep.
    EXPECT_EQ(PlayerTestAccess::bufferSamples(w->player()), 114660);
    EXPECT_EQ(PlayerTestAccess::format(w->player()).nAvgBytesPerSec, 176400u);  // the format; the open asks for the output's own rate
    // Two channels of two bytes make 4 bytes a frame; 44100 such frames a second make the 176400
    // bytes above.
    EXPECT_EQ(PlayerTestAccess::format(w->player()).nBlockAlign, 4);
    EXPECT_EQ(w->player().stream().chunk_freq(), nullptr);
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), 20.0);
    EXPECT_TRUE(shown.empty());

    // The attenuation scale: six labels across the group box, at the tops the
    // slider's geometry gives.
    const int tops[] = {24, 49, 75, 101, 127, 152};
    const char* colours[] = {"#ff0000", "#ff0000", "#ffff00", "#008000", "#008000", "#008000"};
    for (int i = 0; i < 6; ++i) {
        // The names count in steps of five: i = 3 finds lblScale15, which must read -15, stand at
        // y = 101 and be green.
        auto* label = w->GroupBox1->findChild<Label*>(QStringLiteral("lblScale%1").arg(i * 5));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->caption(), QString::number(-5 * i));
        EXPECT_EQ(label->y(), tops[i]);
        EXPECT_EQ(label->width(), w->GroupBox1->width());
        EXPECT_EQ(label->palette().color(QPalette::WindowText).name(), QString::fromLatin1(colours[i]));
    }

    // Setting the start-up levels has armed the level timer; its tick also clears the read-out
    // that shows the sweep speed.
    EXPECT_TRUE(w->Timer_->enabled());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lblFnow->caption().isEmpty(); }, 3000));
    // The clock starts after the window was built and the checks above have run, so part of the
    // timer's second may already be gone. The lower bound therefore leaves room.
    EXPECT_GT(clock.elapsed(), 500);
    EXPECT_FALSE(w->Timer_->enabled());
    // A tick while idle opens no device and leaves both sine tables marked as not valid.
    EXPECT_FALSE(PlayerTestAccess::leftTableValid(w->player()));
    EXPECT_FALSE(PlayerTestAccess::rightTableValid(w->player()));
    EXPECT_FALSE(w->player().running());
    EXPECT_FALSE(virtualWaveSink().isOpen());
}

TEST_F(WindowTest, DefaultRunLoopsTheFastSweepUntilStopped) {
    start();
    EXPECT_TRUE(w->player().running());
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
    for (QWidget* off : {static_cast<QWidget*>(w->grpChannels), static_cast<QWidget*>(w->grpOctaveMarkers),
                         static_cast<QWidget*>(w->edtF1), static_cast<QWidget*>(w->edtF2)})
        EXPECT_FALSE(off->isEnabled());
    // One buffer holds the whole sweep: 57319 frames of 4 bytes, or 229276 bytes, about 1.3
    // seconds at 44.1 kHz.
    EXPECT_EQ(PlayerTestAccess::header1(w->player()).dwBufferLength, 57319u * 4);
    EXPECT_EQ(PlayerTestAccess::header1(w->player()).dwLoops, 0xFFFFFFFFu);
    // Both flags on one header make this buffer the first and the last of the loop, so it repeats
    // by itself without being queued again.
    EXPECT_EQ(PlayerTestAccess::header1(w->player()).dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP), WHDR_BEGINLOOP | WHDR_ENDLOOP);

    // What the device plays is the core's render with the start-up levels, twice over.
    std::vector<audio_sample> left(kSineTableLength), right(kSineTableLength);
    BuildSineTable(kStartLevel, left.data());
    BuildSineTable(kStartLevel, right.data());
    std::vector<audio_sample> expected(kBufferSamples, 0);
    // Rendered with the start-up range and law, so the comparison below depends on the window
    // having passed on exactly these choices.
    const FastSweepResult sweep = RenderFastSweep(expected.data(), 1000, 20, 20000, logarithmic, left.data(), right.data());
    ASSERT_EQ(sweep.frames, 57319);
    play(2 * 57319);
    const auto& rec = virtualWaveSink().recorded();
    ASSERT_EQ(rec.size(), 2u * 2 * 57319);
    // The second pass starts at sample 2 * 57319 = 114638. A gap at the seam or a wrong loop
    // length would shift it and fail the comparison.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 2 * 57319, rec.begin() + pass * 2 * 57319)) << pass;

    // No pump follows: the click itself waits for the device to close, so the idle state must be
    // complete when it returns.
    w->btnStartClick(w->btnStart);
    EXPECT_FALSE(w->player().running());
    EXPECT_TRUE((w->player().state() == PlayerState::idle));
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_FALSE(virtualWaveSink().isOpen());
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    // The window is never shown in this test, so isVisible() would be false in either case;
    // isVisibleTo() tells whether the label itself was hidden.
    EXPECT_FALSE(w->lblFnow->isVisibleTo(w));
    for (QWidget* on : {static_cast<QWidget*>(w->grpChannels), static_cast<QWidget*>(w->grpOctaveMarkers),
                        static_cast<QWidget*>(w->edtF1), static_cast<QWidget*>(w->edtF2)})
        EXPECT_TRUE(on->isEnabled());
    EXPECT_FALSE(w->chkOctaveMarker->isEnabled());  // only the slow sweep has markers
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowTest, SlowSweepWithMarkersEndsByItselfAfter180Chunks) {
    choose(w->grpSweepSpeed, "Slow");
    EXPECT_TRUE(w->chkOctaveMarker->isEnabled());
    w->chkOctaveMarker->setChecked(true);
    start();
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("20 Hz"));
    EXPECT_TRUE(w->lblFnow->isVisibleTo(w));
    // Two buffers are queued at the open, so one is still waiting while the other is handed back
    // and refilled.
    EXPECT_EQ(w->player().stream().buffers_written(), 2);

    bool sawFirstMarker = false;
    // The sweep has to end by itself; the bound of 180 keeps a run that fails to end from looping
    // forever.
    for (int chunk = 1; chunk <= 180 && w->player().running(); ++chunk) {
        // One chunk a call, because the returned buffer is refilled only when the pump delivers
        // its message.
        play(kChunkFrames);
        if (!sawFirstMarker && w->lblLastMarker->caption() != QStringLiteral("Last at:")) {
            sawFirstMarker = true;
            // The marker's frequency of about 23.3 Hz is shown in whole hertz.
            EXPECT_EQ(w->lblLastMarker->caption(), QStringLiteral("Last at:\r23 Hz"));
        }
    }
    EXPECT_TRUE(sawFirstMarker);
    EXPECT_FALSE(w->player().running());
    // Written and played counts agree, so no buffer was still out when the device closed.
    EXPECT_EQ(w->player().stream().buffers_written(), 180);
    EXPECT_EQ(w->player().stream().buffers_played(), 180);
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    EXPECT_FALSE(w->lblFnow->isVisibleTo(w));
    EXPECT_TRUE(w->chkOctaveMarker->isEnabled());
    EXPECT_EQ(w->player().stream().chunk_freq(), nullptr);
    const auto& rec = virtualWaveSink().recorded();
    // Must stop the test when the recording is short, since silentChunks reads 180 chunks without
    // checking.
    ASSERT_GE(rec.size(), 180u * kChunkFrames * 2);
    // From 20 Hz to 20 kHz is log2(1000), about 9.97 octaves or 19.9 half octaves. The first chunk
    // of each newly entered half-octave band is silent, which gives 20 here.
    EXPECT_EQ(silentChunks(rec, 180), 20);
    // Chunk 5 (list entry 4, about 23.3 Hz) is the first marker.
    EXPECT_EQ(silentChunks({rec.begin(), rec.begin() + 5 * kChunkFrames * 2}, 5), 1);
    // With one silent chunk among the first five, this slice shows that it is the fifth, so chunks
    // 1 to 4 carry sound.
    EXPECT_EQ(silentChunks({rec.begin() + 4 * kChunkFrames * 2, rec.begin() + 5 * kChunkFrames * 2}, 1), 1);
}

TEST_F(WindowTest, SlowSweepWithoutMarkersPlaysEveryChunk) {
    choose(w->grpSweepSpeed, "Slow");
    start();
    for (int chunk = 1; chunk <= 180 && w->player().running(); ++chunk) play(kChunkFrames);
    EXPECT_FALSE(w->player().running());
    // The marker box starts unchecked, so band changes must not silence a chunk.
    EXPECT_EQ(silentChunks(virtualWaveSink().recorded(), 180), 0);
    // The label keeps the last chunk's text after the run, which shows that the list of
    // frequencies ends at F2.
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("20000 Hz"));
}

TEST_F(WindowTest, RefusedOpenShowsTheTextOfItsCode) {
    struct Case {
        MMRESULT code;
        std::wstring text;
    };
    // The line breaks differ on purpose of the comparison: the format text has a carriage return
    // and line feed, the others a lone carriage return.
    const Case cases[] = {
        {WAVERR_BADFORMAT, L"Sorry, your sound card does not support\r\nstereo, 16-bit, 44.1KHz audio"},
        // The cause beside the system's text depends on the sound server there.
        {MMSYSERR_BADDEVICEID, L"Error opening waveform audio.\rdevice ID out of range ("},
        {MMSYSERR_ALLOCATED, L"Error opening waveform audio.\rdevice already allocated"},
    };
    for (const Case& c : cases) {
        shown.clear();
        // The refusal applies to one open, so each case sets it again and the start after the loop
        // succeeds.
        virtualWaveSink().refuseNextOpen(c.code);
        start();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        // This text ends in a cause that varies, so only its beginning is compared: rfind with
        // position 0 returns 0 just when the text starts with the given words.
        if (c.code == MMSYSERR_BADDEVICEID)
            EXPECT_EQ(shown[0].text.rfind(c.text, 0), 0u) << std::string(shown[0].text.begin(), shown[0].text.end());
        else
            EXPECT_EQ(shown[0].text, c.text);
        EXPECT_FALSE(w->player().running());
        EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        // The controls locked for a run have to be usable again although no run took place.
        EXPECT_TRUE(w->edtF1->isEnabled());
        EXPECT_TRUE(w->grpChannels->isEnabled());
    }
    // The window is usable afterwards.
    start();
    EXPECT_TRUE(w->player().running());
}

TEST_F(WindowTest, ChoiceWhilePlayingRestartsWithTheNewSetting) {
    start();
    // The handle is kept because a restart closes this device and opens another, which shows as a
    // different handle.
    const HWAVEOUT first = PlayerTestAccess::device(w->player());
    choose(w->grpSweepSpeed, "No sweep");
    EXPECT_TRUE(w->player().running());
    EXPECT_NE(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_NE(PlayerTestAccess::device(w->player()), first);
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
    // The count starts again with the new run: these are the two buffers queued at its open.
    EXPECT_EQ(w->player().stream().buffers_written(), 2);
    // 44100 bytes are 11025 frames of 4 bytes, a quarter of a second at 44.1 kHz.
    EXPECT_EQ(PlayerTestAccess::header1(w->player()).dwBufferLength, 44100u);
    // Drops what the fast sweep recorded, so frame 0 below belongs to the new run.
    virtualWaveSink().clearRecording();
    play(3 * kChunkFrames);
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("20 Hz"));
    // A steady 20 Hz tone on both channels, identical since the levels are coupled.
    EXPECT_EQ(recordedChannel(0, 0, 3 * kChunkFrames), recordedChannel(1, 0, 3 * kChunkFrames));
}

TEST_F(WindowTest, StopWaitIsBoundedWhenTheDeviceNeverReportsItsClosing) {
    // The closing message never arrives for this run, so the stop can end only by its deadline.
    virtualWaveSink().neverReportNextClose();
    start();
    ASSERT_TRUE(w->player().running());
    QElapsedTimer clock;
    clock.start();
    w->btnStartClick(w->btnStart);
    // The two seconds on top are slack for a slow machine, not part of the wait.
    EXPECT_LT(clock.elapsed(), TfVireno::kStopWaitMs + 2000);
    EXPECT_FALSE(w->player().running());
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    EXPECT_TRUE(w->edtF1->isEnabled());
    // Giving up on the old device must not block the next start.
    start();
    EXPECT_TRUE(w->player().running());
}

TEST_F(WindowTest, ClosingTheWindowStopsTheOutputFirst) {
    // Without this the check that the window is no longer visible would pass trivially.
    w->show();
    start();
    ASSERT_TRUE(virtualWaveSink().isOpen());
    w->close();
    // Checked with no pump in between, so the output must have stopped by the time close()
    // returns.
    EXPECT_FALSE(w->player().running());
    EXPECT_FALSE(virtualWaveSink().isOpen());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, FrequencyTextsAreReadAtStartWithFallbacksAndZeroIsRefused) {
    struct Case {
        const char* f1;
        const char* f2;
        bool starts;
        std::int32_t f_min;
        std::int32_t f_max;
    };
    // Text that is not a whole number falls back to 150 for F1 and 300 for F2: "440 Hz" has
    // trailing text, and 2147483648 is one more than 32 signed bits hold. A leading blank is
    // accepted, and $1F4 and 0x1f4 are both hexadecimal for 500. Zero and negative numbers do
    // parse and are then refused, as is 30000, above half of 44100. Equal ends are allowed.
    const Case cases[] = {
        {"abc", "", true, 150, 300},   {" 440", "880", true, 440, 880}, {"440 Hz", "$1F4", true, 150, 500},
        {"0x1f4", "1000", true, 500, 1000}, {"0", "1000", false, 0, 1000}, {"100", "-20", false, 100, -20},
        {"2147483648", "99999999999", true, 150, 300}, {"1", "30000", false, 1, 30000}, {"500", "500", true, 500, 500},
    };
    for (const Case& c : cases) {
        shown.clear();
        w->edtF1->setText(QString::fromLatin1(c.f1));
        w->edtF2->setText(QString::fromLatin1(c.f2));
        // The scale label copies the typed text as it stands, before a start reads it as a number.
        EXPECT_EQ(w->lblFMinL->caption(), QString::fromLatin1(c.f1));
        start();
        EXPECT_EQ(w->player().running(), c.starts) << c.f1 << " " << c.f2;
        // Holds for refused starts too: the numbers read are stored in the choices before the
        // refusal, so "0" leaves 0 there and not the fallback.
        EXPECT_EQ(w->choices().f_min, c.f_min) << c.f1;
        EXPECT_EQ(w->choices().f_max, c.f_max) << c.f2;
        if (c.starts) {
            EXPECT_TRUE(shown.empty());
            play(1000);
            w->btnStartClick(w->btnStart);
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].warning);
            // The warning names the end at fault: 0 and 1000 must name F1, while 1 and 30000 must
            // name F2.
            EXPECT_NE(shown[0].text.find(c.f_min <= 0 ? L"F1" : L"F2"), std::wstring::npos);
            EXPECT_FALSE(virtualWaveSink().isOpen());
            EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        }
        // A fallback is not written back: "abc" stays in the edit although 150 was played.
        EXPECT_EQ(w->edtF1->text(), QString::fromLatin1(c.f1));
        EXPECT_FALSE(w->player().running());
    }
}

// A start refused for F1 or F2 leaves the manual sliders' scale on ends that
// can be played: the last that played, else the range choice's; a playable
// end keeps the text typed for it, and the edits keep what was typed.
TEST_F(WindowTest, ARefusedFrequencyNeverStaysOnTheSliderScale) {
    struct Case {
        const char* what;
        const char* played[2];  // F1, F2 started and stopped first; nullptr: none
        DWORD playedAt;         // [Hz] the output's rate for that run
        const char* typed[2];   // F1, F2 then refused at 44.1 kHz
        const char* bottom;     // the scale's ends after the refusal
        const char* top;
    };
    // The first row has to stay first, because later rows leave a played range behind in the same
    // window. Each end falls back separately: after a run of 100 to 5000, typing 300 and 30000
    // keeps 300 and returns the top to 5000. In the last row 40000 was playable at 96 kHz but lies
    // above 22050, half of 44.1 kHz, so the top goes back to the range choice's 20000.
    const Case cases[] = {
        {"F1 above half the rate, nothing played", {nullptr, nullptr}, 0, {"30000", "20000"}, "20", "20000"},
        {"F1 above half the rate after a run", {"100", "5000"}, 44100, {"30000", "20000"}, "100", "20000"},
        {"F2 above half the rate after a run", {"100", "5000"}, 44100, {"300", "30000"}, "300", "5000"},
        {"both above half the rate", {"100", "5000"}, 44100, {"25000", "30000"}, "100", "5000"},
        {"F1 at zero", {"100", "5000"}, 44100, {"0", "7000"}, "100", "7000"},
        {"F2 below zero", {"100", "5000"}, 44100, {"200", "-20"}, "200", "5000"},
        {"the last run's F2 out of reach at this rate", {"100", "40000"}, 96000, {"100", "40000"}, "100", "20000"},
    };
    choose(w->grpSweepSpeed, "Manual");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.played[0] != nullptr) {
            virtualWaveSink().setRate(c.playedAt);
            w->edtF1->setText(QString::fromLatin1(c.played[0]));
            w->edtF2->setText(QString::fromLatin1(c.played[1]));
            start();
            ASSERT_TRUE(w->player().running());
            w->btnStartClick(w->btnStart);
            pump();
        }
        // The run above may have used another rate; the refusal is judged at this one.
        virtualWaveSink().setRate(44100);
        // Cleared after the preparing run, so the single dialog counted below is the refusal.
        shown.clear();
        w->edtF1->setText(QString::fromLatin1(c.typed[0]));
        w->edtF2->setText(QString::fromLatin1(c.typed[1]));
        start();
        ASSERT_FALSE(w->player().running());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(w->lblFMinL->caption().toStdString(), c.bottom);
        EXPECT_EQ(w->lblFMinR->caption().toStdString(), c.bottom);
        EXPECT_EQ(w->lblFMaxL->caption().toStdString(), c.top);
        EXPECT_EQ(w->lblFMaxR->caption().toStdString(), c.top);
        EXPECT_EQ(w->edtF1->text().toStdString(), c.typed[0]);
        EXPECT_EQ(w->edtF2->text().toStdString(), c.typed[1]);
    }

    // Typing shows each text at once again, and a start that plays keeps it.
    w->edtF1->setText(QStringLiteral("440"));
    // As F2 this reads as the fallback 300, below F1. The start still plays, and the label goes on
    // showing the typed text.
    w->edtF2->setText(QStringLiteral("abc"));
    EXPECT_EQ(w->lblFMinL->caption().toStdString(), "440");
    start();
    ASSERT_TRUE(w->player().running());
    for (Label* end : {w->lblFMinL, w->lblFMinR}) EXPECT_EQ(end->caption().toStdString(), "440");
    for (Label* end : {w->lblFMaxL, w->lblFMaxR}) EXPECT_EQ(end->caption().toStdString(), "abc");
    w->btnStartClick(w->btnStart);
    pump();
}

TEST_F(WindowTest, StartPressedDuringTheStopWaitIsIgnored) {
    // Keeps the stop waiting until its deadline, long enough for the 200 ms timer below to fire
    // inside it.
    virtualWaveSink().neverReportNextClose();
    start();
    bool pressedDuringWait = false;
    // Runs from the events that the stop handles while it waits, so this second click is nested
    // inside the first.
    QTimer::singleShot(200, w, [&] {
        pressedDuringWait = w->stopping();
        w->btnStartClick(w->btnStart);
    });
    w->btnStartClick(w->btnStart);
    // Without this check the test could pass with the second click falling outside the wait.
    EXPECT_TRUE(pressedDuringWait);
    // Had the nested click counted as a start, a device would be open here.
    EXPECT_FALSE(w->player().running());
    EXPECT_FALSE(virtualWaveSink().isOpen());
}

TEST_F(WindowTest, OpenWithAnUnplannableRangeClosesTheDeviceInsteadOfPlayingNothing) {
    for (const char* speedCaption : {"Fast (smooth)", "Slow"}) {
        choose(w->grpSweepSpeed, speedCaption);
        w->btnStartClick(w->btnStart);  // opened; the open message is still waiting
        ASSERT_TRUE(w->player().running());
        // Changes the player's own copy after the start has accepted F1, so only the handling of
        // the open can notice the zero. The edits still hold 20, which lets the second round start
        // normally.
        PlayerTestAccess::choices(w->player()).f_min = 0;  // as if F1 had become unusable before the open was handled
        // Delivers the open message; finding nothing to play, its handling closes the device
        // again.
        pump();
        EXPECT_FALSE(w->player().running()) << speedCaption;
        EXPECT_FALSE(virtualWaveSink().isOpen());
        EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        EXPECT_TRUE(w->edtF1->isEnabled());
    }
}
