// Which output the wave-out device and the sound player play to: the system's
// default output (nothing selected) or one output device of the audio backend,
// selected for the whole process. Device 0 of waveOutOpen stays "the system
// default" in name; it is the selection that says where it plays. A name given
// by the user only ever selects among listed devices. A selected device that
// is missing stays selected: nothing of ours plays anywhere else meanwhile.
//
// Threads: the selection may be read and changed from any thread, never from
// an audio callback (it takes a lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dsp/signal_types.h"
#include "platform/device/sound_server.h"
#include "platform/device/mmsystem.h"
#include "platform/device/speakers.h"

// [ms] longest the device list, an open or a sound's start waits for the
// sound server before the caller is told that it does not answer.
inline constexpr int kServerAnswerMs = 2000;

// Any thread. The output devices the audio backend lists now, in its order;
// empty when there is no sound server, the backend cannot list them, or the
// server did not answer within kServerAnswerMs.
std::vector<OutputDevice> enumerateOutputDevices();

// The only device whose readable name is `nameOrId`, else the one whose id is:
// a name is what a user types, an id what settings keep (matchOutputDevice,
// device_names.h); nullopt when several share that name.
std::optional<OutputDevice> findOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId);

// Any thread. Outputs opened from now on play to the device with this id;
// empty: the system's default output, following it when it changes. An
// output already open stays where it is (the window restarts it).
void selectOutputDevice(const std::string& id);
// Any thread. The id selected; empty for the system default.
std::string selectedOutputDevice();

// Any thread, never waits. [Hz] the rate the selected output runs at: the
// one answer every reader takes (the signal's open, the noise, the status
// line, the measurement, the export's default), so that nothing we play is
// resampled by the server. The selected device's, or the server's default
// output's, as the server last reported it; a stand-in output's own while
// one is used (useOutputRateSource). nullopt when unknown (no server, the
// selected device missing, no list yet).
std::optional<std::uint32_t> outputRate();
// Any thread, never waits. [Hz] the rate our streams open at on the selected
// output: outputRate() when it is one of kOutputRates, so that nothing is
// resampled; else kSampleRate, which the server resamples (a rate not known
// yet, or one no signal of ours is made at).
std::int32_t outputPlayRate();
// Any thread. From now on outputRate() is `source`'s answer: a stand-in
// output in place of the server's (the virtual sink of the tests); nullptr:
// the server's again.
using OutputRateSource = std::optional<std::uint32_t> (*)();
void useOutputRateSource(OutputRateSource source);

// Any thread. Where the left and right signals play on a surround output
// opened from now on (speakers.h); a stereo output, and the system default,
// play the stereo pair whatever is selected. The selection goes with the
// selected device: whoever selects a device selects its speakers too.
void selectSpeakers(const SpeakerPair& pair);
SpeakerPair selectedSpeakers();

// Any thread, never waits. The speakers of the selected output in the order
// of its channels, as the server last listed it: a surround device's
// (surroundLayout); front left and right for a stereo device, the system
// default and a device not listed now.
std::vector<Speaker> outputSpeakers();

// Results of this layer's own, beside the system's codes (and outside their
// range), for what an open or a playing output meets here. They are kinds,
// not texts: each view says them in its own words (the output that failed
// is waveOutDevice's, soundPlayFailedDevice's).
// The sound server did not answer within kServerAnswerMs.
inline constexpr MMRESULT kOutputNoAnswer = 0x7BE0;
// The selected device is not there (gone, or never connected).
inline constexpr MMRESULT kOutputMissing = 0x7BE1;
// The sound server stopped answering while a stream ran: it asked for no
// data for a while (a stopped or hung server).
inline constexpr MMRESULT kOutputStalled = 0x7BE2;
// The sound server went away while a stream played.
inline constexpr MMRESULT kOutputServerLost = 0x7BE3;
