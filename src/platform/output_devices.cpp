/*
 * Keeps the process-wide choice of output device and speaker pair, and answers questions about it.
 * Setters and getters share one mutex-guarded record and exchange copies, so no caller holds a
 * reference into it. The rate and speaker queries copy the selected id first, then look it up in
 * lastOutputDevices(). Error texts are built in two stages: this layer's own codes first, the
 * system's text for the rest.
 */
#include "platform/output_devices.h"

#include <mutex>

#include "platform/device_names.h"

#include "text/mmErrMsg.h"

namespace {

// The mutex guards both fields; reach them only with it held.
struct Selection {
    std::mutex mutex;
    std::string id;
    SpeakerPair speakers;
};

// Never destroyed: the connection's thread, which outlives main, may read it.
Selection& selection() {
    static auto* instance = new Selection;
    return *instance;
}

}  // namespace

// An unanswered listing and an empty one both come back as an empty vector.
std::vector<OutputDevice> enumerateOutputDevices() {
    return listOutputDevices(std::chrono::milliseconds(kServerAnswerMs)).value_or(std::vector<OutputDevice>{});
}

std::optional<OutputDevice> findOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId) {
    return matchOutputDevice(devices, nameOrId).device;
}

// The id is stored unchecked, so a device that is not listed can be selected.
void selectOutputDevice(const std::string& id) {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    sel.id = id;
}

std::string selectedOutputDevice() {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    return sel.id;
}

std::optional<std::uint32_t> outputRate() {
    const std::string id = selectedOutputDevice();
    if (id.empty()) {
        if (const auto fallback = lastDefaultOutput()) return fallback->second;
        return std::nullopt;
    }
    // A selected device missing from the list gives nullopt, not the default output's rate, as
    // nothing plays there in its place.
    for (const auto& device : lastOutputDevices())
        if (device.id == id) return device.rate;
    return std::nullopt;
}

void selectSpeakers(const SpeakerPair& pair) {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    sel.speakers = pair;
}

SpeakerPair selectedSpeakers() {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    return sel.speakers;
}

std::vector<Speaker> outputSpeakers() {
    const std::string id = selectedOutputDevice();
    // The system default, an unlisted device and one without a surround layout all fall through to
    // the stereo pair.
    if (!id.empty())
        for (const auto& device : lastOutputDevices())
            if (device.id == id)
                if (const SpeakerLayout surround = surroundLayout(device.channels); surround != kLayoutUndefined)
                    return layoutSpeakers(surround);
    return layoutSpeakers(kLayoutStereo);
}

std::string outputFailureText(MMRESULT code, OutputTextFor reader) {
    switch (code) {
    case kOutputNoAnswer:
        return "the sound server does not answer";
    case kOutputStalled:
        return "the sound server stopped answering";
    case kOutputServerLost:
        return "the sound server was lost";
    case kOutputMissing:
        return "the output \u201C" + lastOutputDeviceName(selectedOutputDevice()) + "\u201D is not connected; connect it, or " +
               (reader == OutputTextFor::window ? "choose another in the Output menu"
                                                : "choose another with --device (--list-devices lists them)");
    default:
        return {};
    }
}

std::string outputErrorText(MMRESULT code, OutputTextFor reader) {
    // Own codes go first: they lie outside the system's range, so mmErrorText is asked only about
    // what is left.
    if (std::string own = outputFailureText(code, reader); !own.empty()) return own;
    // The system's texts are plain ASCII.
    std::string text;
    // Only the low 16 bits are looked up: 0x10002 is read as 2.
    for (const wchar_t* c = mmErrorText(static_cast<std::uint16_t>(code & 0xFFFF)); *c != L'\0'; ++c)
        text += static_cast<char>(*c);
    // No usable output: say which of the two it is. A server always lists an
    // output (a null one at least), so an empty list means none answers.
    if (code == MMSYSERR_BADDEVICEID)
        text += lastOutputDevices().empty() ? " (no sound server answers)" : " (the sound server offers no output)";
    return text;
}
