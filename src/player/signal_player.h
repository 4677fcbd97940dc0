// The one player of a signal: plays a SignalChoices on the selected output
// (wave-out device 0) and reports what a view shows. It owns the device
// handle, the two headers and buffers (global memory blocks), the two sine
// tables, the engine's run (ChunkStream), the refill cycle, the device's
// messages, the bounded stop-and-wait and the failure and stall detection.
// The window and `kestrane --play` are views of it: they hand it choices and
// steering and show its reports. UI thread only (the thread of its event
// loop); the device reaches it only through posted messages.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

#include "dsp/chunk_stream.h"
#include "dsp/signal_choices.h"
#include "dsp/signal_types.h"
#include "platform/device/mmsystem.h"
#include "platform/device/wave_out.h"
#include "player/played_out_watch.h"
#include "player/player_failure.h"

class QSocketNotifier;
// Lets a test see and set what no view can: the device, the buffers, the tables.
struct PlayerTestAccess;

// Where a run stands. Every change goes through SignalPlayer::moveTo.
enum class PlayerState {
    idle,       // no device open
    opening,    // the device is asked for; its MM_WOM_OPEN not yet handled
    playing,    // the signal on its way
    ending,     // ended by itself (a slow sweep's end, a budget spent): closing, the output plays out
    refusing,   // the open's choices were refused or unplayable: closing, nothing played
    stopping,   // a stop waits, bounded, for the device's close
    released,   // the memory is freed: the player plays no more
};

// What a view shows of a run. Called on the UI thread, from the player's
// calls and its message handling; a report may start or stop a run.
class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    // The device opened for a run: the choices it plays stay fixed until closed().
    virtual void opened() = 0;
    // The device is ready and the signal on its way (the window's "&STOP").
    virtual void playing() = 0;
    // The frequency playing: lblFnow's text ("1000 Hz"; F1 at the open).
    virtual void frequencyShown(const QString& text) = 0;
    // lblLastMarker's text: "Last at:" at a start, "Last at:\r" + Hz at a marker.
    virtual void markerShown(const QString& text) = 0;
    // The device closed, or was given up on: idle again ("&Start").
    // `endedByItself`: every chunk came back (a slow sweep's end, a budget
    // spent), so the output still plays out what the server holds.
    virtual void closed(bool endedByItself) = 0;
    // Something went wrong. One that ends a run comes after closed().
    virtual void failed(const PlayerFailure& failure) = 0;
    // After closed(true): the output has played what the server held (or
    // was given up on); not after a run started since.
    virtual void playedOut() {}
};

class SignalPlayer final : public QObject, public WaveMessageTarget {
public:
    // Longest the window's stop waits for the device's close. [ms]
    static constexpr int kStopWaitMs = 3000;
    // A streamed run gets a buffer back every 250 ms: none for this long
    // means the output stopped answering. The first may take longer: an idle
    // sink wakes up first. [ms]
    static constexpr int kBufferReturnStallMs = 1200;
    static constexpr int kFirstBufferReturnStallMs = 2500;

    // `listener` outlives the player. Watches the device's notices itself.
    explicit SignalPlayer(PlayerListener& listener, QObject* parent = nullptr);
    ~SignalPlayer() override;

    // The headers, buffers and tables; a failure is reported (as a plain
    // message) and start then reports it again instead of playing.
    void allocate();
    // Stops and frees them; the player plays no more.
    void release();
    // [ms] the stop's bound; kStopWaitMs unless a view needs less.
    void setStopWait(int ms) { m_stopWaitMs = ms; }
    // The run ends by itself after the choices' `seconds`: a streamed run
    // after the whole chunks an export of them holds (Slow: its whole sweep),
    // a looping one after the whole loops it holds; to the frame, played out.
    void setLimitedToSeconds(bool limited) { m_limited = limited; }

    // ---- A run ----
    // Stops a run playing, then opens the device for `choices`; the rest
    // comes by the device's messages. A refusal is reported, the player idle.
    void start(const SignalChoices& choices);
    // Resets the device and waits, handling events, for its close; bounded
    // by setStopWait: a device that never answers is given up. Harmless
    // when no run plays (an ending run closes by itself).
    void stop();
    // start(choices) when a run is opening or playing.
    void restartIfRunning(const SignalChoices& choices);
    PlayerState state() const { return m_state; }
    // Opening or playing: what the view's Start button stops.
    bool running() const { return m_state == PlayerState::opening || m_state == PlayerState::playing; }
    // A stop waits for the device's close.
    bool stopping() const { return m_state == PlayerState::stopping; }
    // No device open (from a successful open to its close).
    bool idle() const { return hWave_out == 0; }
    // [Hz] The rate the open device plays at; 0 while idle or not yet open.
    std::int32_t playingRate() const { return hWave_out == 0 ? 0 : static_cast<std::int32_t>(waveOutRate(hWave_out)); }

    // ---- Steering, at any time ----
    void setLeftFrequency(double frequency) { m_stream.setLeftFrequency(frequency); }    // [Hz]
    void setRightFrequency(double frequency) { m_stream.setRightFrequency(frequency); }  // [Hz]
    void askStep(directions step) { m_stream.askStep(step); }
    // The channel relation changed: both tables are built afresh at the next start.
    void invalidateTables();
    // The levels changed: the tables whose amplitude differs from `choices`
    // are built afresh at the next start. False when neither does.
    bool invalidateChangedTables(const SignalChoices& choices);

    // WaveMessageTarget: queues the device's message for the event loop.
    void postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) override;

    // ---- Read-outs ----
    const ChunkStream& stream() const { return m_stream; }
    const SignalChoices& choices() const { return m_choices; }  // the run's
    // `choices` with the amplitudes a start would play: a valid table's as
    // built, an invalid one's from `choices` (it is rebuilt at the start).
    SignalChoices withTableAmplitudes(SignalChoices choices) const;
    // Chunks of a slow sweep: the manual sliders' steps.
    std::int32_t slowSweepChunks() const { return slow_sweep_chunks; }

private:
    friend struct PlayerTestAccess;

    // ---- The run's steps, with the names the window's design gives them ----
    void BuildLeftTable();
    void BuildRightTable();
    // Frames of the loop (looping speeds) or 0 (streamed); -1 when F1 and F2
    // cannot be planned.
    std::int32_t PrepareSignal();
    void QueueChunk(WAVEHDR* header);
    // MM_WOM_OPEN: the buffers, the first queue.
    void WomOpen();
    void WomDone(WAVEHDR* header);
    void WomClose();
    // The device stopped on a failure of the audio side (kWomFailed); before
    // MM_WOM_OPEN that is a failed open.
    void WomFailed();

    // The one writer of m_state.
    void moveTo(PlayerState next);
    // Resets and closes the device. `handledNow`: its close is handled here
    // (WomClose), for a device whose MM_WOM_CLOSE would come too late or never.
    void closeDevice(bool handledNow);
    // WomOpen's steps.
    // Both headers pointed at their buffers, empty.
    void resetHeaders();
    // The signal's first buffers queued: the loop, or the first two chunks.
    void queueFirst(std::int32_t loopFrames);

    void dispatchWaveMessage(UINT msg, HWAVEOUT device, WAVEHDR* header);
    StreamChoices streamChoices() const;
    // The stream's fill and return stop making chunks: the run is no longer playing.
    bool shutoff() const { return m_state != PlayerState::playing; }
    // Reports F1 or F2 above half `rate` [Hz] (aboveHalfRate): false then.
    bool refuseAboveHalfRate(const SignalChoices& choices, std::int32_t rate);
    // Ends a run on a failure: the device reset and closed, idle, then reported.
    void failRun(const PlayerFailure& failure);

    PlayerListener& m_listener;
    PlayerState m_state = PlayerState::idle;
    SignalChoices m_choices;
    ChunkStream m_stream;
    QSocketNotifier* m_notices = nullptr;
    QTimer m_stall;        // a streamed run's buffers stopped coming back
    PlayedOutWatch m_playedOut;  // after a run that ended by itself
    int m_stopWaitMs = kStopWaitMs;
    bool m_limited = false;
    std::int64_t m_chunkBudget = -1;  // chunks to play; -1: until stopped or the sweep's end

    // The device and what it reads from.
    PSineTable left_sine_table = nullptr;
    PSineTable right_sine_table = nullptr;
    bool left_sine_table_valid = false;
    bool right_sine_table_valid = false;
    double present_left_amplitude = -1.0;
    double present_right_amplitude = -1.0;
    HGLOBAL hWave_hdr1 = 0;
    HGLOBAL hWave_hdr2 = 0;
    WAVEHDR* p_wave_hdr1 = nullptr;
    WAVEHDR* p_wave_hdr2 = nullptr;
    HGLOBAL hBuffer1 = 0;
    HGLOBAL hBuffer2 = 0;
    PBuffer p_buffer1 = nullptr;
    PBuffer p_buffer2 = nullptr;
    std::int32_t buffer_bytes = 0;  // [samples] of one output buffer
    HWAVEOUT hWave_out = 0;
    WAVEFORMATEX pcm{};
    std::int32_t slow_sweep_time = 0;  // [ms]
    std::int32_t slow_sweep_chunks = 0;
    std::int32_t chunk_ms = 0;  // [ms]
};
