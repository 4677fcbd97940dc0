// The wave-out device through its public calls, played by the virtual sink:
// the same core the sound server's sink plays, pumped by hand.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/device/pulse_sink.h"
#include "platform/device/wave_out.h"
#include "wave_test_support.h"

namespace {

// Drives the public wave-out calls against a sink that moves only when a test tells it to, so what
// is played and what is posted can be checked to the frame. A test opens a device, queues headers,
// pumps some frames with play(), then compares the sink's recording and the header flags with the
// messages gathered in a log. The sink is reached through one accessor and shared between the
// tests, so the fixture puts it in a known state before each one. Samples are interleaved stereo,
// so a recording holds two values for a frame.
constexpr DWORD kLoop = WHDR_BEGINLOOP | WHDR_ENDLOOP;

VirtualWaveSink& sink() { return virtualWaveSink(); }

std::vector<std::int16_t> silence(std::size_t frames) { return std::vector<std::int16_t>(frames * 2, 0); }

// Takes pointers so that an expected recording can be put together without copying its parts
// first; they need to live only until the call returns.
std::vector<std::int16_t> concat(std::initializer_list<const std::vector<std::int16_t>*> parts) {
    std::vector<std::int16_t> all;
    for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

std::vector<std::int16_t> repeated(const std::vector<std::int16_t>& part, int times) {
    std::vector<std::int16_t> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class VirtualDevice : public ::testing::Test {
protected:
    // The sink is chosen before a test opens anything. MMSYSERR_NOERROR cancels a refusal that an
    // earlier test set and no open used up, and the recording is emptied so that comparisons start
    // at this test's first frame.
    void SetUp() override {
        useVirtualWaveSink();
        sink().refuseNextOpen(MMSYSERR_NOERROR);
        sink().clearRecording();
    }
    // The device is closed while the virtual sink is still the chosen one. A test that has already
    // closed it gets MMSYSERR_INVALHANDLE here, which is ignored. The log is a member, so it still
    // exists to receive what this close posts.
    void TearDown() override {
        waveOutClose(hwo);
        useServerWaveSink();
    }

    // Returns the code instead of asserting on it, so that tests of a refused open can compare it.
    MMRESULT open() {
        const WAVEFORMATEX format = outputFormat();
        return waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW);
    }
    // ASSERT macros need a function that returns void, which is why this is separate from open().
    // A failure here leaves this helper, not the test that called it.
    void openOrFail() {
        ASSERT_EQ(open(), MMSYSERR_NOERROR);
        ASSERT_NE(hwo, 0u);
    }
    // The device keeps the header's address and writes its flags later, so the caller's header and
    // samples must stay in place until it comes back.
    void queue(WAVEHDR& header) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
    }
    // Keeps the arrival order, so comparing the whole list also catches a message that is missing,
    // doubled or out of place.
    std::vector<UINT> messageKinds() const {
        std::vector<UINT> kinds;
        for (const auto& m : log.messages) kinds.push_back(m.msg);
        return kinds;
    }

    MessageLog log;
    HWAVEOUT hwo = 0;
};

// Covers the normal run: the open is posted first, then one done message for each header in the
// order written, with the flags going from in queue to done.
TEST_F(VirtualDevice, OpenPostsOpenAndHeadersPlayInOrderWithDoneAtTheirLastFrame) {
    openOrFail();
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].msg, MM_WOM_OPEN);
    EXPECT_EQ(log.messages[0].device, hwo);
    EXPECT_TRUE(sink().isOpen());

    // Three different lengths and seeds, so that swapped, dropped or repeated frames show up in
    // the recording.
    auto a = testSignal(100, 1), b = testSignal(37, 2), c = testSignal(250, 3);
    WAVEHDR ha = headerFor(a), hb = headerFor(b), hc = headerFor(c);
    queue(ha);
    queue(hb);
    queue(hc);
    EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

    // Done exactly when the last frame of a header has been played, not before.
    ASSERT_TRUE(sink().play(99));
    EXPECT_TRUE(log.doneHeaders().empty());
    ASSERT_TRUE(sink().play(1));
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&ha}));
    EXPECT_EQ(ha.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(hb.dwFlags & WHDR_DONE, 0u);

    // Odd pump sizes cross the header boundaries.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(sink().play(41));
    // The first pump of 41 takes the 37 frames of b and 4 of c. The seventh ends with c's last
    // frame, as 37 + 250 = 287 = 7 * 41, and the other three find the queue empty.
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&ha, &hb, &hc}));
    for (const auto* h : {&ha, &hb, &hc}) EXPECT_EQ(h->dwFlags, WHDR_PREPARED | WHDR_DONE);
    for (const auto& m : log.messages) EXPECT_EQ(m.device, hwo);

    // 100 + 410 frames were pumped and the headers hold 100 + 37 + 250 = 387, which leaves 123
    // frames of silence at the end.
    const auto tail = silence(100 + 410 - 387);
    EXPECT_EQ(sink().recorded(), concat({&a, &b, &c, &tail}));
}

// Runs the cases on one open device, so the recording and the log are cleared before each;
// otherwise the open message and earlier done messages would be counted too.
TEST_F(VirtualDevice, LoopFlagsRepeatAHeaderDwLoopsTimes) {
    struct Case {
        DWORD flags;
        DWORD loops;
        int plays;
    };
    const Case cases[] = {
        {kLoop, 3, 3},
        {kLoop, 1, 1},
        {kLoop, 0, 1},               // no loop asked for: played once
        {WHDR_BEGINLOOP, 3, 1},      // a loop needs both ends in this header
        {WHDR_ENDLOOP, 3, 1},
        {0, 5, 1},
    };
    openOrFail();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " loops " << c.loops);
        sink().clearRecording();
        log.messages.clear();
        auto data = testSignal(50, c.loops);
        WAVEHDR header = headerFor(data, c.flags, c.loops);
        queue(header);
        // Stops one frame short of the last pass. With 3 plays that is 149 of 150 frames, and no
        // done message may exist yet, not even for the two passes already complete.
        ASSERT_TRUE(sink().play(50 * c.plays - 1));
        EXPECT_TRUE(log.doneHeaders().empty());
        // One frame finishes the header and 20 more must be silent, which shows that no further
        // pass begins.
        ASSERT_TRUE(sink().play(1 + 20));
        EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&header}));
        const auto tail = silence(20);
        const auto looped = repeated(data, c.plays);
        EXPECT_EQ(sink().recorded(), concat({&looped, &tail}));
    }
}

// The header behind the loop never gets its turn, so the reset has to return both: the one that
// was playing and the one that was waiting.
TEST_F(VirtualDevice, EndlessLoopPlaysUntilResetThenSilenceWithTheDeviceStillOpen) {
    openOrFail();
    auto loop = testSignal(64, 7);
    auto next = testSignal(30, 8);
    WAVEHDR looping = headerFor(loop, kLoop, 0xFFFFFFFF);
    WAVEHDR after = headerFor(next);
    queue(looping);
    queue(after);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(sink().play(100));  // 62.5 passes of the loop
    EXPECT_TRUE(log.doneHeaders().empty());
    const auto played = sink().recorded();
    // 4000 frames are compared sample by sample. The index wraps at loop.size(), which is 128
    // samples for 64 frames, so a gap or a slip where one pass meets the next would show.
    for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], loop[i % loop.size()]) << i;

    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&looping, &after}));
    // The reset takes away WHDR_INQUEUE and adds WHDR_DONE, while the caller's loop flags stay as
    // they were.
    EXPECT_EQ(looping.dwFlags, kLoop | WHDR_PREPARED | WHDR_DONE);

    sink().clearRecording();
    ASSERT_TRUE(sink().play(200));
    EXPECT_EQ(sink().recorded(), silence(200));
    EXPECT_TRUE(sink().isOpen());
    EXPECT_EQ(log.count(MM_WOM_CLOSE), 0u);
}

// The reset comes 60 frames into a, with 40 of its frames and all of b unplayed. Both must be
// returned, and neither may be heard afterwards.
TEST_F(VirtualDevice, ResetMidBufferHandsEveryHeaderBackInOrderAndTheNextWriteStartsAfresh) {
    openOrFail();
    auto a = testSignal(100, 11), b = testSignal(100, 12);
    WAVEHDR ha = headerFor(a), hb = headerFor(b);
    queue(ha);
    queue(hb);
    ASSERT_TRUE(sink().play(60));

    // Handed back as posted messages, not delivered inside the call: the log
    // is the target's queue.
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&ha, &hb}));
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_DONE}));
    for (const auto* h : {&ha, &hb}) EXPECT_EQ(h->dwFlags, WHDR_PREPARED | WHDR_DONE);

    // The buffer may be reused at once: the device reads none of it any more,
    // and a new write plays from its first frame.
    std::fill(a.begin(), a.end(), std::int16_t{0x7777});
    sink().clearRecording();
    ASSERT_TRUE(sink().play(10));
    EXPECT_EQ(sink().recorded(), silence(10));
    auto c = testSignal(40, 13);
    WAVEHDR hc = headerFor(c);
    queue(hc);
    sink().clearRecording();
    ASSERT_TRUE(sink().play(40));
    EXPECT_EQ(sink().recorded(), c);
    EXPECT_EQ(log.doneHeaders().back(), &hc);
}

// A close with a header still queued acts as a reset first: the done message has to come before
// the close message, so the target has its buffer back by the time it hears of the close.
TEST_F(VirtualDevice, CloseHandsBackWhatIsQueuedThenPostsCloseAndTheHandleDies) {
    openOrFail();
    auto a = testSignal(100, 31);
    WAVEHDR ha = headerFor(a);
    queue(ha);
    ASSERT_TRUE(sink().play(30));
    // Kept apart from hwo so that the checks below plainly use the handle that was closed.
    const HWAVEOUT closedHandle = hwo;
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_CLOSE}));
    EXPECT_EQ(log.messages.back().device, closedHandle);
    EXPECT_FALSE(sink().isOpen());
    EXPECT_FALSE(sink().play(10));

    // Every call on the closed handle: code 5, nothing done, nothing posted.
    log.messages.clear();
    auto b = testSignal(10, 32);
    // This header is already marked prepared, so the refused write can only be due to the handle.
    // The other one is unmarked, to show that a refused prepare leaves the flags alone.
    WAVEHDR hb = headerFor(b, WHDR_PREPARED);
    WAVEHDR unprepared = headerFor(b);
    EXPECT_EQ(waveOutPrepareHeader(closedHandle, &unprepared, kWaveHdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(closedHandle, &hb, kWaveHdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(closedHandle, &hb, kWaveHdrSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(closedHandle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(closedHandle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(unprepared.dwFlags, 0u);
    EXPECT_EQ(hb.dwFlags, WHDR_PREPARED);
    EXPECT_TRUE(log.messages.empty());
    // The queries have no error code to return, so a dead handle reads as not failed and with no
    // underruns.
    EXPECT_FALSE(waveOutFailed(closedHandle));
    EXPECT_EQ(waveOutUnderruns(closedHandle), 0);
}

// The later calls must add nothing to the log: two done messages and one close, however often the
// sequence is run.
TEST_F(VirtualDevice, TheStopSequenceRepeatedOnAClosedDeviceIsHarmless) {
    // What a streamed stop does: each returned buffer resets and closes again.
    openOrFail();
    auto a = testSignal(10, 41), b = testSignal(10, 42);
    WAVEHDR ha = headerFor(a), hb = headerFor(b);
    queue(ha);
    queue(hb);
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);  // nothing left to hand back
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_DONE, MM_WOM_CLOSE}));
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&ha, &hb}));
}

// A call made late with an old handle must not reach the device opened after it, so the first
// handle stays invalid while the second works. Zero is refused as well.
TEST_F(VirtualDevice, HandlesAreNeverReused) {
    openOrFail();
    const HWAVEOUT first = hwo;
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    openOrFail();
    EXPECT_NE(hwo, first);
    EXPECT_EQ(waveOutReset(first), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(0), MMSYSERR_INVALHANDLE);
}

// The count goes up by one for a pump that falls short, however many frames were missing: 10
// missing frames add one, and so do 5.
TEST_F(VirtualDevice, AnUnderrunIsCountedForEachPumpThatRunsOutOfQueuedFrames) {
    openOrFail();
    EXPECT_EQ(sink().underruns(), 0);
    ASSERT_TRUE(sink().play(10));
    EXPECT_EQ(sink().underruns(), 1);
    EXPECT_EQ(sink().recorded(), silence(10));

    auto a = testSignal(100, 51);
    WAVEHDR ha = headerFor(a);
    queue(ha);
    ASSERT_TRUE(sink().play(60));
    ASSERT_TRUE(sink().play(40));  // ends exactly with the buffer: no shortfall
    EXPECT_EQ(sink().underruns(), 1);
    ASSERT_TRUE(sink().play(5));
    EXPECT_EQ(sink().underruns(), 2);
    EXPECT_EQ(waveOutUnderruns(hwo), 2);

    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(sink().underruns(), 2);  // kept after the close
    openOrFail();
    EXPECT_EQ(sink().underruns(), 0);  // counted per device
}

// The code set on the sink comes back unchanged from waveOutOpen, and since no device came to
// exist, there is no open message and no close to wait for.
TEST_F(VirtualDevice, ARefusedOpenReturnsTheCodeAndPostsNothing) {
    for (const MMRESULT code : {MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, WAVERR_BADFORMAT}) {
        SCOPED_TRACE(code);
        sink().refuseNextOpen(code);
        // A value that is not zero, so that the zero checked below proves the failed open cleared
        // the handle.
        hwo = 0x1234;
        EXPECT_EQ(open(), code);
        EXPECT_EQ(hwo, 0u);
        EXPECT_TRUE(log.messages.empty());
        EXPECT_FALSE(sink().isOpen());
    }
    openOrFail();  // a refusal holds for one open only
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN}));
}

// The cases change a valid format, device number or flag word one way at a time. Where one field
// determines others, those are adjusted as well, so that the refusal comes from the property
// named.
TEST_F(VirtualDevice, BadOpenArgumentsAreRefusedWithoutAMessage) {
    struct Case {
        const char* what;
        void (*change)(WAVEFORMATEX&, UINT&, DWORD&);
        MMRESULT expected;
    };
    // Mono, for example, needs 1 * 2 = 2 bytes for a frame and 44100 * 2 = 88200 bytes a second.
    // Without these two changes the frame size or byte rate check could refuse it instead.
    const Case cases[] = {
        {"mono", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nChannels = 1, f.nBlockAlign = 2, f.nAvgBytesPerSec = 88200; },
         WAVERR_BADFORMAT},
        {"8-bit", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.wBitsPerSample = 8, f.nBlockAlign = 2, f.nAvgBytesPerSec = 88200; },
         WAVERR_BADFORMAT},
        {"22050 Hz", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nSamplesPerSec = 22050, f.nAvgBytesPerSec = 88200; },
         WAVERR_BADFORMAT},
        {"384 kHz", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nSamplesPerSec = 384000, f.nAvgBytesPerSec = 1536000; },
         WAVERR_BADFORMAT},
        {"48 kHz at 44.1 kHz's byte rate", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nSamplesPerSec = 48000; },
         WAVERR_BADFORMAT},
        {"own rate with a byte rate", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nSamplesPerSec = 0; }, WAVERR_BADFORMAT},
        // 0 no longer means "the output's rate": the caller asks outputRate().
        {"0 Hz", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nSamplesPerSec = 0, f.nAvgBytesPerSec = 0; }, WAVERR_BADFORMAT},
        {"not PCM", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.wFormatTag = 3; }, WAVERR_BADFORMAT},
        {"frame size", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nBlockAlign = 8; }, WAVERR_BADFORMAT},
        {"byte rate", [](WAVEFORMATEX& f, UINT&, DWORD&) { f.nAvgBytesPerSec = 1; }, WAVERR_BADFORMAT},
        {"device 1", [](WAVEFORMATEX&, UINT& id, DWORD&) { id = 1; }, MMSYSERR_BADDEVICEID},
        {"callback kind", [](WAVEFORMATEX&, UINT&, DWORD& flags) { flags = 0x00030000; }, MMSYSERR_INVALFLAG},
        {"query flag", [](WAVEFORMATEX&, UINT&, DWORD& flags) { flags |= 1; }, MMSYSERR_INVALFLAG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WAVEFORMATEX format = outputFormat();
        UINT id = 0;
        DWORD flags = CALLBACK_WINDOW;
        c.change(format, id, flags);
        hwo = 0x1234;
        EXPECT_EQ(waveOutOpen(&hwo, id, &format, log.callback(), 0, flags), c.expected);
        EXPECT_EQ(hwo, 0u);
    }
    const WAVEFORMATEX format = outputFormat();
    // Without a place for the handle, a format or a callback target, the open is refused as a bad
    // parameter, and the sink is not opened.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&hwo, 0, nullptr, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&hwo, 0, &format, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_FALSE(sink().isOpen());
}

// The second open is refused with MMSYSERR_ALLOCATED and its handle set to zero, while the first
// device gets no message about it.
TEST_F(VirtualDevice, TheVirtualSinkPlaysOneDeviceAtATime) {
    openOrFail();
    HWAVEOUT second = 0x1234;
    const WAVEFORMATEX format = outputFormat();
    EXPECT_EQ(waveOutOpen(&second, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN}));
}

// The request is made before the open and applies to the device opened next. Its close still
// succeeds, closes the sink and ends the handle; just the close message is left out.
TEST_F(VirtualDevice, ADeviceToldNeverToReportItsCloseClosesSilently) {
    sink().neverReportNextClose();
    openOrFail();
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN}));
    EXPECT_FALSE(sink().isOpen());
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_INVALHANDLE);

    log.messages.clear();
    openOrFail();  // only that one device
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_CLOSE}));
}

// A timeout of zero makes this a look without waiting. Polling does not use up the notice, so it
// stays pending until waveOutProcessNotices() runs.
bool noticePending() {
    pollfd watched{waveOutNoticeFd(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

// The failure arrives with a finished and b untouched, so the test can tell the done message
// posted before it from the header the device still holds.
TEST_F(VirtualDevice, AFailurePlayingWakesTheUiSideAndIsPostedOnceAfterTheDoneMessages) {
    openOrFail();
    auto a = testSignal(100, 71), b = testSignal(100, 72);
    WAVEHDR ha = headerFor(a), hb = headerFor(b);
    queue(ha);
    queue(hb);
    ASSERT_TRUE(sink().play(100));
    EXPECT_FALSE(noticePending());
    EXPECT_EQ(waveOutFailure(hwo), MMSYSERR_NOERROR);

    ASSERT_TRUE(sink().failPlaying(MMSYSERR_NODRIVER));
    // The audio side only wakes the UI thread; the message comes from there.
    EXPECT_TRUE(noticePending());
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE}));
    // This call both clears the descriptor and posts kWomFailed. Until it runs, the log shows
    // nothing of the failure.
    waveOutProcessNotices();
    EXPECT_FALSE(noticePending());
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, kWomFailed}));
    EXPECT_EQ(log.messages.back().device, hwo);
    EXPECT_EQ(waveOutFailure(hwo), MMSYSERR_NODRIVER);
    EXPECT_TRUE(waveOutFailed(hwo));

    // Stopped: nothing more is played, and the failure is told only once.
    EXPECT_FALSE(sink().play(100));
    waveOutProcessNotices();
    EXPECT_EQ(log.count(kWomFailed), 1u);
    // Just a's 100 frames were recorded: the refused pump added neither b's samples nor silence.
    EXPECT_EQ(sink().recorded(), a);

    // The failed device still hands back what it holds and reports its close.
    log.messages.clear();
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_DONE, MM_WOM_CLOSE}));
    // The header held since the failure is returned by the reset, not by the failure itself, so a
    // target must still reset or close to get its buffers back.
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&hb}));
    EXPECT_FALSE(sink().failPlaying(MMSYSERR_NODRIVER));  // nothing open

    // The next device works.
    log.messages.clear();
    openOrFail();
    queue(ha);
    EXPECT_TRUE(sink().play(100));
    EXPECT_EQ(messageKinds(), (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE}));
    EXPECT_EQ(waveOutFailure(hwo), MMSYSERR_NOERROR);
}

// The sink's rate is the output's, as outputRate() tells every reader; an
// open plays at the rate it asks for.
TEST_F(VirtualDevice, PlaysAtEachOutputRateAndTellsWhichOnceOpenAndItsOwnIsTheOutputRate) {
    EXPECT_EQ(waveOutRate(0x1234), 0u);
    sink().setRate(96000);
    EXPECT_EQ(outputRate(), std::optional<std::uint32_t>(96000));
    for (const DWORD rate : {44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
        SCOPED_TRACE(rate);
        WAVEFORMATEX format = outputFormat();
        format.nSamplesPerSec = rate;
        // A frame is 4 bytes, two channels of 16 bits, so 44100 Hz needs 176400 bytes a second. An
        // open whose byte rate does not match is refused.
        format.nAvgBytesPerSec = rate * 4;
        ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutRate(hwo), rate);
        // The sink takes one device at a time, so without this close the next rate would be
        // refused with MMSYSERR_ALLOCATED.
        waveOutClose(hwo);
        EXPECT_EQ(waveOutRate(hwo), 0u);
    }
    // Put back by hand because SetUp() does not set the rate.
    sink().setRate(44100);
    EXPECT_EQ(outputRate(), std::optional<std::uint32_t>(44100));
}

// Follows one header through its states: it must be prepared before it is written, and between the
// write and its last frame it can be neither written, prepared nor unprepared again.
TEST_F(VirtualDevice, HeaderStateIsChecked) {
    openOrFail();
    auto a = testSignal(10, 61);
    WAVEHDR header = headerFor(a);
    EXPECT_EQ(waveOutWrite(hwo, &header, kWaveHdrSize), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutPrepareHeader(hwo, &header, kWaveHdrSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(hwo, nullptr, kWaveHdrSize), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveOutPrepareHeader(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
    ASSERT_EQ(waveOutWrite(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(hwo, &header, kWaveHdrSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &header, kWaveHdrSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutPrepareHeader(hwo, &header, kWaveHdrSize), WAVERR_STILLPLAYING);
    ASSERT_TRUE(sink().play(10));
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
    // Unpreparing removes WHDR_PREPARED alone; the done mark from the last play stays.
    EXPECT_EQ(header.dwFlags, WHDR_DONE);

    WAVEHDR noData{};
    // A length with no data pointer passes the prepare and is caught by the write. The refused
    // header is not queued, so the done count stays at one.
    noData.dwBufferLength = 400;
    ASSERT_EQ(waveOutPrepareHeader(hwo, &noData, kWaveHdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(hwo, &noData, kWaveHdrSize), MMSYSERR_INVALPARAM);
    EXPECT_EQ(log.count(MM_WOM_DONE), 1u);
}

// The write takes down the data pointer, length and loop settings. If they were read again while
// playing, the changes made after queue() would give 20 frames of the other signal, repeated,
// instead of 10 frames of the first.
TEST_F(VirtualDevice, WhatPlaysIsFixedAtWriteTime) {
    openOrFail();
    auto a = testSignal(20, 71), other = testSignal(20, 72);
    WAVEHDR header = headerFor(a);
    // 43 bytes hold 10 whole frames of 4 bytes, and the 3 bytes left over are dropped.
    header.dwBufferLength = 4 * 10 + 3;  // a trailing partial frame is not played
    queue(header);
    header.lpData = reinterpret_cast<char*>(other.data());
    header.dwBufferLength = 4 * 20;
    header.dwFlags |= kLoop;
    header.dwLoops = 5;
    ASSERT_TRUE(sink().play(20));
    // 20 samples are 10 frames, as each frame has a left and a right value.
    const std::vector<std::int16_t> firstTen(a.begin(), a.begin() + 20);
    const auto tail = silence(10);
    EXPECT_EQ(sink().recorded(), concat({&firstTen, &tail}));
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&header}));
}

// A pass over zero frames uses up none of the pump, so repeating it would never get to the header
// behind it. It is returned without being looped, and all 5 pumped frames come from the next
// header.
TEST_F(VirtualDevice, AnEmptyHeaderComesBackAtOnceEvenWhenLooping) {
    openOrFail();
    auto a = testSignal(5, 81);
    WAVEHDR empty = headerFor(a, kLoop, 0xFFFFFFFF);
    empty.dwBufferLength = 0;
    WAVEHDR after = headerFor(a);
    queue(empty);
    queue(after);
    ASSERT_TRUE(sink().play(5));
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&empty, &after}));
    EXPECT_EQ(sink().recorded(), a);
}

TEST_F(VirtualDevice, TheQueueHoldsSixtyFourHeaders) {
    openOrFail();
    auto a = testSignal(1, 91);
    // The vector is built at its full size because the device holds the addresses of its elements,
    // and growing it would move them. All 65 headers share the same one-frame buffer.
    std::vector<WAVEHDR> headers(65, headerFor(a));
    for (std::size_t i = 0; i < 64; ++i) queue(headers[i]);
    ASSERT_EQ(waveOutPrepareHeader(hwo, &headers[64], kWaveHdrSize), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(hwo, &headers[64], kWaveHdrSize), MMSYSERR_NOMEM);
    // The refused header stays prepared and out of the queue, so it can be written again below
    // without another prepare.
    EXPECT_EQ(headers[64].dwFlags, WHDR_PREPARED);
    ASSERT_TRUE(sink().play(1));  // one comes back, one fits again
    EXPECT_EQ(waveOutWrite(hwo, &headers[64], kWaveHdrSize), MMSYSERR_NOERROR);
    // 63 of the first headers and the late one are still queued, one frame each, so 64 frames
    // finish them all and bring the done count to 1 + 64 = 65.
    ASSERT_TRUE(sink().play(64));
    EXPECT_EQ(log.count(MM_WOM_DONE), 65u);
}

}  // namespace
