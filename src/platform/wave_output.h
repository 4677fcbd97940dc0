// What the device layer needs of a sink that plays one open device: it renders
// the device's core from the first queued block on, and stops for good when
// destroyed. UI thread only, but for failure(), which any thread may read.
#pragma once

#include <memory>

#include "platform/mmsystem.h"

class WaveDeviceCore;

class WaveOutput {
public:
    // Once the destructor has returned, the core is never rendered again.
    virtual ~WaveOutput() = default;
    // 0 while the output works. Once the sink's audio side has failed (the
    // sound server or the device went away, the stream broke), the wave-out
    // code that describes it best; the output then plays nothing more, and the
    // sink has woken the device layer (the core's wake-up) to say so.
    virtual MMRESULT failure() const = 0;
    // A block was queued. A sink starts its stream on the first one, so that
    // the server's first request is answered with sound, not silence.
    virtual void queued() {}
    // Called by a close after the core was reset. `playOut`: the reset took
    // nothing back unplayed (a run that ended by itself), so sound handed over
    // and not yet heard is let play first. True when destroying the output may
    // wait on the sound server: the device layer then destroys it, and the
    // core after it, on a thread of its own. False: it is destroyed at once.
    virtual bool closeOffThread(bool /*playOut*/) { return false; }
    // UI thread, whenever the device layer was woken: a sink checks here what
    // it may not check on its own threads, and fails (failure()) if need be.
    // Never waits on the sound server.
    virtual void recheck() {}
    // False for a test device that must not report its closing.
    virtual bool reportsClose() const { return true; }
};

// Opens an output that renders `core`, or returns nullptr with `result` set.
using WaveOutputFactory = std::unique_ptr<WaveOutput> (*)(WaveDeviceCore& core, MMRESULT& result);
// UI thread. Devices opened from now on play through `factory`; nullptr: the
// cubeb sink (the program's, and the default).
void useWaveOutputFactory(WaveOutputFactory factory);
