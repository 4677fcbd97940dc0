// The simple sound player: loops a WAVE image held in memory on a wave-out
// device of its own (wave_out.h), beside the generator's; the sound server
// mixes the two. UI thread only, like the device layer, whose notices
// (waveOutProcessNotices) carry the player's too. One sound at a time, played
// at the image's own rate. It plays to the output selected for the wave-out
// device (output_devices.h), never to another one. Neither a start nor a stop
// waits on the sound server: a failure found later (no server, the output
// missing or gone, the server stalled or lost) ends the sound, and
// soundPlayFailure says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/device/mmsystem.h"
#include "platform/device/speakers.h"

// With SND_ASYNC | SND_MEMORY: plays the RIFF/WAVE image at `sound` (bounded by
// its RIFF size field, see WaveImageExtent) and returns at once; SND_LOOP
// repeats it without a gap until stopped, otherwise it plays once. Whatever
// was playing is stopped first, so a new call replaces the sound. The caller
// keeps the image's bytes unchanged and alive until the sound is stopped or
// replaced. False, and nothing plays, for a malformed image (see
// ParseWaveImage), an image whose rate is not one of kOutputRates, a call
// without SND_MEMORY or SND_ASYNC, or an open the device layer refuses at
// once. A nil `sound` stops the sound playing: true.
bool sndPlaySoundW(const void* sound, UINT flags);

// sndPlaySoundW for an image whose size is known: never reads beyond `size` bytes.
bool sndPlaySoundImage(const void* image, std::size_t size, UINT flags);

// Plays the image as sndPlaySoundImage does with SND_LOOP, but exactly
// `frames` frames of it [frames] (whole passes, then the start of one more),
// then ends by itself: what the server still holds plays out and the end
// handler (onSoundPlayEnd) is called. False as sndPlaySoundImage, and for 0 frames.
// With `speaker`, on that speaker alone, as playSoundOnSpeaker.
bool playSoundFrames(const void* image, std::size_t size, std::uint64_t frames,
                     std::optional<Speaker> speaker = std::nullopt);

// sndPlaySoundImage with the image's first channel on `speaker` alone and
// digital silence on every other channel of the output: on a surround output
// the stream is opened with both sides on `speaker` and the right side
// silent; on a stereo output (and the system default) the sound plays on the
// right side for Speaker::frontRight, on the left for any other. The caller
// plays only speakers the output has (layoutSpeakers). Same results.
bool playSoundOnSpeaker(const void* image, std::size_t size, Speaker speaker, UINT flags);

// UI thread. `handler` is called when the output has taken a sound just
// started and it plays (the server answered its open: from
// waveOutProcessNotices, or at once for an output that needs no answer);
// replaces the last one. Not called for a sound that fails to start.
void onSoundPlayStart(std::function<void()> handler);
// The player's: the sound started is playing; calls that handler.
void reportSoundPlayStart();

// UI thread. `handler` is called (from waveOutProcessNotices) when a sound
// played once (without SND_LOOP) or for its frames (playSoundFrames) has been handed to the output to its end;
// replaces the last one. Not called for a stop, a replacement or a failure.
void onSoundPlayEnd(std::function<void()> handler);

// PlaySoundW(nullptr, 0, SND_SYNC) stops the sound playing: true. With
// SND_MEMORY, `sound` is an image as for sndPlaySoundW. Named sounds do not
// exist here: any other call stops the sound playing and gives false.
bool PlaySoundW(const wchar_t* sound, std::uintptr_t module, UINT flags);

// Why the last sound ended or did not start, when the reason is the output's:
// MMSYSERR_BADDEVICEID (no sound server), kOutputMissing (the selected device
// is not there), kOutputNoAnswer (the server did not answer the open),
// kOutputStalled (it stopped answering), kOutputServerLost (it went away);
// 0 otherwise, also after a stop or a new start. Kept apart from the player
// (sound_failure.cpp), so that a test that replaces the player's calls keeps it.
MMRESULT soundPlayFailure();
// UI thread. The id of the output device the sound that soundPlayFailure
// speaks of was to play on (waveOutDevice); empty for the system default.
std::string soundPlayFailedDevice();
// The player's, UI thread: records why the sound ended or did not start (0:
// it did not fail) and the output it was for.
void noteSoundPlayFailure(MMRESULT code, const std::string& device = {});
// UI thread. `handler` is called (from waveOutProcessNotices) when a playing
// sound ends on a failure, with soundPlayFailure's code; replaces the last one.
void onSoundPlayFailure(std::function<void(MMRESULT)> handler);
// The player's, UI thread: the playing sound on the output `device` ended on
// `code`; records both and calls the handler.
void reportSoundPlayFailure(MMRESULT code, const std::string& device);
