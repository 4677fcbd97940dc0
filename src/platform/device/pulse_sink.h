// The selected output through the sound server (output_devices.h; by default
// the server's default output): one libpulse stream per open device on the
// process's one connection (pulse_context.h), 16-bit at the rate asked for or
// the output's own, stereo or the surround layout of a selected surround
// output (speakers.h), about 100 ms of buffering so that a reset is heard at
// once. UI thread only; the stream is made, fed and watched on the
// connection's thread, where its write callback only calls
// WaveDeviceCore::render. Nothing here waits on the server.
#pragma once

#include <pulse/def.h>
#include <pulse/sample.h>

#include <memory>

#include "platform/device/mmsystem.h"
#include "platform/device/wave_device_core.h"
#include "platform/device/wave_sink.h"

// [ms] of sound the stream asks the server to hold (tlength). Under a busy
// desktop's load 46 ms left a slow sweep with over a hundred holes, 100 ms
// with about five (bench/README.md has the figures); the price is that a
// buffer comes back, and a manual step or a frequency shown is heard, up to
// this much later.
inline constexpr int kStreamLatencyMs = 100;
// [ms] of sound the server asks for at a time (minreq). Every request wakes
// the connection's thread, and a wake-up, not the copying, is what a request
// costs: a third of the latency takes about 30 requests a second instead of
// the server's 40, and leaves the output's own buffer a sixth of the latency,
// (latency - 2 requests) / 2, so that the server never drives the output at
// its shortest period for us.
inline constexpr int kStreamRequestMs = kStreamLatencyMs / 3;

// The buffer the stream asks the server for, at the stream's format: the
// latency and the request size above in whole frames, the rest the server's
// choice. Any thread; pure.
pa_buffer_attr playbackBufferAttr(const pa_sample_spec& format);

// [ms] a running stream may go without a request for data from the server
// before the output fails with kOutputStalled; and for its first request,
// since the server may take a moment to start an idle output.
inline constexpr int kStallMs = 1500;
inline constexpr int kFirstRequestMs = 2500;

// Opens a stream on the selected output that renders `core`; it starts when
// the first block is queued. Never refuses at once: the server's answer comes
// later, as opened() or failure(): MMSYSERR_BADDEVICEID (no server answers),
// kOutputMissing (the selected device is not there), kOutputNoAnswer (no
// answer within kServerAnswerMs), WAVERR_BADFORMAT (the server refused the
// format). A selected device is played with PA_STREAM_DONT_MOVE: when it goes
// away the output fails with kOutputMissing and falls silent, never moved to
// another device; the system default follows the server's default. While
// playing: kOutputServerLost (the server went away), kOutputStalled (it
// stopped asking for data).
std::unique_ptr<WaveSink> openPulseWaveSink(WaveDeviceCore& core, const WaveSinkRequest& request,
                                                MMRESULT& result);
