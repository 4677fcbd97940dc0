// The virtual sink's side of an open device, the factory useVirtualWaveSink
// installs (the test-facing part is VirtualWaveSink in wave_out.h). UI thread
// only.
#pragma once

#include <memory>

#include "platform/device/mmsystem.h"
#include "platform/device/wave_device_core.h"
#include "platform/device/wave_sink.h"

// Makes the virtual sink play `core` until the returned output is destroyed.
// On refusal (a refusal asked for by the test, or MMSYSERR_ALLOCATED while
// another device plays there) returns nullptr with `result` set.
// It plays at the request's rate.
std::unique_ptr<WaveSink> openVirtualWaveSink(WaveDeviceCore& core, const WaveSinkRequest& request,
                                                  MMRESULT& result);
