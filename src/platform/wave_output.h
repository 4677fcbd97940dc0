// What the device layer needs of a sink that plays one open device: it starts
// rendering the device's core when made, and stops for good when destroyed.
// UI thread only.
#pragma once

class WaveOutput {
public:
    // Once the destructor has returned, the core is never rendered again.
    virtual ~WaveOutput() = default;
    // The sink's audio thread reported an error: the output has stopped.
    virtual bool failed() const = 0;
    // False for a test device that must not report its closing.
    virtual bool reportsClose() const { return true; }
};
