// The sink interface the device layer renders into (wave_out.h is the device
// itself): what the device layer needs of a sink that plays one open device. It renders the device's
// core from the first queued block on, and stops for good when destroyed. A
// sink of another platform goes behind the same interface. UI thread only,
// but for failure(), opened() and rate(), which any thread may read.
#pragma once

#include <memory>
#include <optional>

#include "platform/device/mmsystem.h"
#include "platform/device/speakers.h"

class WaveDeviceCore;

class WaveSink {
public:
    // Once the destructor has returned, the core is never rendered again.
    virtual ~WaveSink() = default;
    // 0 while the output works. Once the sink's audio side has failed (no
    // server answered the open, the device or the server went away, the server
    // stopped answering, the stream broke), the wave-out code that describes it
    // best; the output then plays nothing more, and the sink has woken the
    // device layer (the core's wake-up) to say so.
    virtual MMRESULT failure() const = 0;
    // The stream is ready to play: the device layer then posts MM_WOM_OPEN. A
    // sink whose open needs the server's answer wakes the device layer when it
    // arrives (ready, or failure()).
    virtual bool opened() const = 0;
    // [Hz] the rate the stream plays at; valid once opened().
    virtual DWORD rate() const = 0;
    // A block was queued. A sink starts its stream on the first one, so that
    // the server's first request is answered with sound, not silence.
    virtual void queued() {}
    // Called by a close after the core was reset. `playOut`: the reset took
    // nothing back unplayed (a run that ended by itself), so sound handed over
    // and not yet heard is let play first. True when destroying the output may
    // wait (on the sound server, or on a lock the sink's own thread holds): the
    // device layer then destroys it, and the core after it, on a thread of its
    // own. False: it is destroyed at once.
    virtual bool closeOffThread(bool /*playOut*/) { return false; }
    // True when a close with `playOut` lets the output play on after it: the
    // sink then calls waveOutPlayedOut() once, when it has played what it
    // held or given up on it.
    virtual bool playsOutAfterClose() const { return false; }
    // UI thread, whenever the device layer was woken: a sink checks here what
    // it may not check on its own threads, and fails (failure()) if need be.
    // Never waits on the sound server.
    virtual void recheck() {}
    // False for a test device that must not report its closing.
    virtual bool reportsClose() const { return true; }
};

// Any thread, real-time safe: an output closed with `playOut` whose sink
// plays out after the close (playsOutAfterClose) has finished doing so.
void waveOutPlayedOut();

// What an open asks of a sink.
struct WaveSinkRequest {
    DWORD rate = 0;                     // [Hz] one of kOutputRates
    const char* mediaName = "Signal";   // what mixers show for the stream
    // Where the two sides play on a surround output; nullopt: selectedSpeakers().
    std::optional<SpeakerPair> speakers;
};

// Opens an output that renders `core`, or returns nullptr with `result` set
// (a refusal known without asking the server).
using WaveSinkFactory = std::unique_ptr<WaveSink> (*)(WaveDeviceCore& core, const WaveSinkRequest& request,
                                                          MMRESULT& result);
// UI thread. Devices opened from now on play through `factory`; nullptr: the
// sound server's sink (the program's, and the default).
void useWaveSinkFactory(WaveSinkFactory factory);
