// The selected output through cubeb (output_devices.h; by default the
// system's): one context and one stream per open device, 16-bit stereo at
// 44100 Hz, a small latency so that a buffer is handed back about when it is
// heard. UI thread only; the stream's data
// callback runs on cubeb's audio thread and only calls WaveDeviceCore::render.
#pragma once

#include <memory>

#include "platform/mmsystem.h"
#include "platform/wave_device_core.h"
#include "platform/wave_output.h"

// [frames] asked of the server as latency: at most 50 ms, so that the server
// never holds much more than one period ahead of what is heard. Half of this
// (23 ms) let the server run dry now and then when the CPU was busy: a whole
// slow sweep under load came out with holes of a few milliseconds.
inline constexpr unsigned kCubebLatencyFrames = 2048;

// Opens a stream on the selected output that renders `core`, and starts it.
// Returns nullptr with `result` set when there is no usable output
// (MMSYSERR_BADDEVICEID, also when the selected device is not listed) or the
// format is refused (WAVERR_BADFORMAT); fails fast when no sound server runs.
// A selected device that goes away while open makes the output failed (and
// silent), found out when the UI thread asks failed() after the wake-up.
std::unique_ptr<WaveOutput> openCubebWaveOutput(WaveDeviceCore& core, MMRESULT& result);

// Keeps every PulseAudio client of this process (cubeb's included) from
// starting a sound server when none runs, which would stall an open for
// seconds: points PULSE_CLIENTCONFIG at an in-memory copy of the client
// configuration that libpulse would read, with autospawn turned off. Does
// nothing when PULSE_SERVER is set (libpulse then never spawns) or on a
// second call. Call it before any other thread reads the environment;
// openCubebWaveOutput calls it.
void keepSoundServerFromAutospawning();
