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

#include "platform/audio_backend.h"
#include "platform/mmsystem.h"
#include "platform/speakers.h"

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

// Any thread. Where the left and right signals play on a surround output
// opened from now on (speakers.h); a stereo output, and the system default,
// play the stereo pair whatever is selected. The selection goes with the
// selected device: whoever selects a device selects its speakers too.
void selectSpeakers(const SpeakerPair& pair);
SpeakerPair selectedSpeakers();

// Results of this layer's own, beside the system's codes (and outside their
// range), for what an open or a playing output meets here.
// The sound server did not answer within kServerAnswerMs.
inline constexpr MMRESULT kOutputNoAnswer = 0x7BE0;
// The selected device is not there (gone, or never connected).
inline constexpr MMRESULT kOutputMissing = 0x7BE1;
// Any thread. The text for one of the codes above, naming the selected device
// (UTF-8, lower case like the system's texts); empty for any other code.
std::string outputFailureText(MMRESULT code);
// Any thread. The text for what an open or a playing output answered: the
// device layer's own (outputFailureText), else the system's for the code; UTF-8.
std::string outputErrorText(MMRESULT code);

// The selected device resolved on one cubeb context, for cubeb_stream_init.
// Backend thread (it asks the server); lives until the stream is made.
class CubebOutputChoice {
public:
    explicit CubebOutputChoice(cubeb* context);
    ~CubebOutputChoice();
    CubebOutputChoice(const CubebOutputChoice&) = delete;
    CubebOutputChoice& operator=(const CubebOutputChoice&) = delete;

    // A device is selected and the context does not list it (gone, or never there).
    bool missing() const { return !m_id.empty() && m_devid == nullptr; }
    // What to open: nullptr for the system default.
    cubeb_devid devid() const { return m_devid; }
    // The selected id, empty for the system default.
    const std::string& id() const { return m_id; }
    // The layout to open the stream with: the device's surround layout for a
    // selected device that has one; CUBEB_LAYOUT_STEREO otherwise. The system
    // default stays stereo: the server moves its streams to whatever output
    // becomes the default, whose channels a layout fixed at the open would
    // not fit.
    cubeb_channel_layout layout() const { return m_layout; }
    // Where the selected speakers are among the layout's channels.
    const ChannelRoute& route() const { return m_route; }

private:
    cubeb* m_context;
    cubeb_device_collection m_collection{};
    bool m_enumerated = false;
    std::string m_id;
    cubeb_devid m_devid = nullptr;
    cubeb_channel_layout m_layout = CUBEB_LAYOUT_STEREO;
    ChannelRoute m_route;
};
