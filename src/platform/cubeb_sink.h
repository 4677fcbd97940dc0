// The selected output through cubeb (output_devices.h; by default the
// system's): one stream per open device on the process's one context
// (audio_backend.h), 16-bit stereo at the output rate, a small latency so that a
// buffer is handed back about when it is heard. On a selected surround device
// the stream has all the device's channels and the callback spreads the
// core's stereo frames to the selected speakers (speakers.h). UI thread only; the stream is
// made and started on the backend thread, stopped and destroyed on a teardown
// thread of its own, and its data callback runs on cubeb's audio thread and
// only calls WaveDeviceCore::render.
#pragma once

#include <memory>

#include "platform/audio_backend.h"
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
// `result` set when the open is refused (mmResultOfCubebOpen), kOutputMissing
// when the selected device is not listed, kOutputNoAnswer when the server has
// not answered within kServerAnswerMs (the open is then abandoned); fails fast
// when no sound server runs. A selected device that goes away while open makes
// the output fail with kOutputMissing and fall silent; the server is never
// left to move it to another device.
std::unique_ptr<WaveOutput> openCubebWaveOutput(WaveDeviceCore& core, MMRESULT& result);

// The wave-out code for what cubeb answered to creating a stream: no usable
// output (no server, no device, anything unknown) MMSYSERR_BADDEVICEID, a
// device that exists but is busy or unavailable MMSYSERR_ALLOCATED, a refused
// format WAVERR_BADFORMAT. Any thread.
MMRESULT mmResultOfCubebOpen(int cubebResult);
