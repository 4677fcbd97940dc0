// The simple sound player: loops a WAVE image held in memory on a cubeb stream
// of its own, beside the generator's device. UI thread.
#pragma once

#include <cstdint>

#include "platform/mmsystem.h"

// With SND_ASYNC | SND_MEMORY | SND_LOOP: validates the RIFF/WAVE image at
// `sound` and plays it over and over until stopped; returns at once. A new call
// replaces the sound playing. A malformed image plays nothing: false.
bool sndPlaySoundW(const void* sound, UINT flags);
// PlaySoundW(nullptr, nullptr, SND_SYNC) stops the sound playing.
bool PlaySoundW(const wchar_t* sound, std::uintptr_t module, UINT flags);
