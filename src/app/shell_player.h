// kestrane --play: the signal of the command line's choices (or the noise
// loop) played through the sound output without a window or a display, on a
// QCoreApplication. The device is driven as the window drives it, from its
// messages queued into the event loop: a fast sweep (or the noise) as one
// looping header, a streamed speed through two one-chunk buffers refilled on
// each MM_WOM_DONE from the one engine (ChunkStream), so the sink receives
// what the window would play. The only thread, but for the device layer's.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "app/command_line.h"
#include "dsp/whole_signal.h"
#include "platform/wave_out.h"

// Exit status of a play that could not start or broke off: no sound server,
// no such device, a server that does not answer, the device gone.
inline constexpr int kPlayFailedStatus = 1;

// One play of the command line's choices on the device the process selected
// (device 0), driven by its messages posted into the Qt event loop; its end
// exits the event loop with status(). Tests drive it on the virtual sink.
class ShellPlayer final : public QObject, public WaveMessageTarget {
public:
    // `readout`: show the frequency playing on stdout, a terminal.
    ShellPlayer(const CommandLine& command, bool readout);
    // Opens the device; false, one line on stderr and status() set, when it
    // cannot. Returns at once after an open: the rest comes by messages.
    bool start();
    // SIGINT, SIGTERM, from the event loop (never from the handler): stops
    // as the window's Stop does, status 128 + `signal`.
    void interrupt(int signal) { stop(128 + signal); }
    // The run is over: the device closed (or given up, its close overdue),
    // what the server still held played out after a run that ended by itself.
    bool finished() const { return m_finished; }
    int status() const { return m_status; }
    // The read-out's line is open: something was shown and not ended.
    bool shown() const { return m_shownWidth > 0; }

    void postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) override;

private:
    // One line on stderr.
    void report(const QString& reason);
    bool fail(const QString& reason);
    void dispatch(UINT msg, HWAVEOUT device, WAVEHDR* header);
    void womOpen();
    void queueChunk(WAVEHDR* header);
    void womDone(WAVEHDR* header);
    void womClose();
    void stop(int status);
    void finish();
    // The read-out on one line of the terminal, rewritten in place.
    void show(const QString& text);

    const CommandLine m_command;
    const bool m_readout;
    SignalRun m_run;
    std::vector<audio_sample> m_buffer1;  // the loop, or the first chunk buffer
    std::vector<audio_sample> m_buffer2;  // the second chunk buffer
    WAVEHDR m_header1{};
    WAVEHDR m_header2{};
    std::int32_t m_loopFrames = 0;    // [frames] of a looping run
    bool m_looping = false;           // one looping header, not streamed chunks
    std::int64_t m_chunkBudget = -1;  // chunks to play; -1: until stopped or the sweep's end
    HWAVEOUT m_device = 0;
    bool m_shutoff = false;        // no further chunk; a returned buffer closes the device
    bool m_stopping = false;       // a stop is under way: its status stands
    bool m_endedByItself = false;  // the last chunk came back
    bool m_finishing = false;
    bool m_finished = false;
    int m_status = 0;
    int m_shownWidth = 0;   // [chars] of the longest read-out shown
    QTimer m_secondsTimer;  // a looping run's --seconds
    QTimer m_stallTimer;    // a streamed run's buffers stopped coming back
    QTimer m_stopDeadline;  // a stop's bound
};

// Plays `command` (Action::play) and returns the exit status: 0 when the
// signal ended (a slow sweep's end, --seconds passed), 128 + the signal's
// number after SIGINT or SIGTERM (the device reset and closed first),
// kPlayFailedStatus after one line on stderr. Every wait on the sound server
// is bounded: a failure ends the program within 3 s. With stdout a terminal
// the frequency read-out refreshes one line there, as the window's lblFnow.
int RunShellPlay(int argc, char** argv, const CommandLine& command);
