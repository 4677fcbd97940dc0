// The simple sound player: loops a WAVE image held in memory on a cubeb stream
// of its own, beside the generator's device; the sound server mixes the two.
// Called on the UI thread (the calls are serialised, so any thread is safe);
// the samples are copied out on cubeb's audio thread. One sound at a time. It
// plays to the output selected for the wave-out device (output_devices.h),
// never to another one: when that device goes away the sound ends. A start
// waits on the sound server at most kServerAnswerMs; a stop never waits on it
// (the stream is silent at once and torn down on a thread of its own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mmsystem.h"

// With SND_ASYNC | SND_MEMORY: plays the RIFF/WAVE image at `sound` (bounded by
// its RIFF size field, see WaveImageExtent) and returns at once; SND_LOOP
// repeats it without a gap until stopped, otherwise it plays once. Whatever
// was playing is stopped first, so a new call replaces the sound. The caller
// keeps the image's bytes unchanged and alive until the sound is stopped or
// replaced. False, and nothing plays, for a malformed image (see
// ParseWaveImage), a call without SND_MEMORY or SND_ASYNC, or when no output
// stream can be opened (the selected device among them). A nil `sound` stops the sound playing: true.
bool sndPlaySoundW(const void* sound, UINT flags);

// sndPlaySoundW for an image whose size is known: never reads beyond `size` bytes.
bool sndPlaySoundImage(const void* image, std::size_t size, UINT flags);

// PlaySoundW(nullptr, 0, SND_SYNC) stops the sound playing: true. With
// SND_MEMORY, `sound` is an image as for sndPlaySoundW. Named sounds do not
// exist here: any other call stops the sound playing and gives false.
bool PlaySoundW(const wchar_t* sound, std::uintptr_t module, UINT flags);

// Why the last sound did not start, when the reason is the output's:
// kOutputMissing (the selected device is not there) or kOutputNoAnswer (the
// sound server did not answer); 0 otherwise, also after a stop. Kept apart
// from the player (sound_failure.cpp), so that a test that replaces the
// player's calls keeps it.
MMRESULT soundPlayFailure();
// The player's: records why the last start failed (0: it did not).
void noteSoundPlayFailure(MMRESULT code);
