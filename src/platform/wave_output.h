// What the device layer needs of a sink that plays one open device: it renders
// the device's core from the first queued block on, and stops for good when
// destroyed. UI thread only, but for failure(), which any thread may read.
#pragma once

#include "platform/mmsystem.h"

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
    // Called by a close after the core was reset. True when the output still
    // holds sound handed over that has not been heard (a run that ended by
    // itself): it goes on playing that without the UI thread waiting, and
    // wakes the device layer until closeFinished() holds. False: destroy now.
    virtual bool beginClose() { return false; }
    // The sound that beginClose() let play has been heard (or its time is up).
    virtual bool closeFinished() const { return true; }
    // UI thread, whenever the device layer was woken: a sink checks here what
    // it may not check on its own threads, and fails (failure()) if need be.
    virtual void recheck() {}
    // False for a test device that must not report its closing.
    virtual bool reportsClose() const { return true; }
};
