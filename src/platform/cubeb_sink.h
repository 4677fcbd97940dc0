// The selected output through cubeb (output_devices.h; by default the
// system's): one context and one stream per open device, 16-bit stereo at
// 44100 Hz, a small latency so that a buffer is handed back about when it is
// heard. UI thread only; the stream's data callback runs on cubeb's audio
// thread and only calls WaveDeviceCore::render.
#pragma once

#include <memory>

#include "platform/mmsystem.h"
#include "platform/wave_device_core.h"
#include "platform/wave_output.h"

// [frames] asked of the server as latency: 100 ms. Under a busy desktop's load
// (CPU, disk and memory pressure) 46 ms left a slow sweep with over a hundred
// holes (pacat alike), 100 ms with about five (pacat about eight), 200 ms
// with 0 to 4; the price is that a buffer comes back, and a manual step or a
// frequency shown is heard, up to this much later. bench/README.md has the
// figures.
inline constexpr unsigned kCubebLatencyFrames = 4410;

// Opens a stream on the selected output (output_devices.h) that renders
// `core`; it starts when the first block is queued. Returns nullptr with
// `result` set when the open is refused (mmResultOfCubebOpen;
// MMSYSERR_BADDEVICEID also when the selected device is not listed); fails
// fast when no sound server runs. A selected device that goes away while open
// makes the output fail (and fall silent), found by recheck() after the wake-up.
std::unique_ptr<WaveOutput> openCubebWaveOutput(WaveDeviceCore& core, MMRESULT& result);

// The wave-out code for what cubeb answered to creating a stream: no usable
// output (no server, no device, anything unknown) MMSYSERR_BADDEVICEID, a
// device that exists but is busy or unavailable MMSYSERR_ALLOCATED, a refused
// format WAVERR_BADFORMAT. Any thread.
MMRESULT mmResultOfCubebOpen(int cubebResult);

// Keeps every PulseAudio client of this process (cubeb's included) from
// starting a sound server when none runs, which would stall an open for
// seconds: points PULSE_CLIENTCONFIG at an in-memory copy of the client
// configuration that libpulse would read, with autospawn turned off. Does
// nothing when PULSE_SERVER is set (libpulse then never spawns) or on a
// second call. The program calls it first thing in main, before any thread
// exists (setenv racing another thread's getenv is undefined); the call in
// openCubebWaveOutput only covers hosts that did not (the tests).
void keepSoundServerFromAutospawning();
