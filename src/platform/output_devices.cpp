#include "platform/output_devices.h"

#include <mutex>

#include "platform/device_names.h"

#include "text/mmErrMsg.h"

namespace {

struct Selection {
    std::mutex mutex;
    std::string id;
    SpeakerPair speakers;
};

// Never destroyed: the backend thread, which outlives main, reads it.
Selection& selection() {
    static auto* instance = new Selection;
    return *instance;
}

}  // namespace

std::vector<OutputDevice> enumerateOutputDevices() {
    return listOutputDevices(std::chrono::milliseconds(kServerAnswerMs)).value_or(std::vector<OutputDevice>{});
}

std::optional<OutputDevice> findOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId) {
    return matchOutputDevice(devices, nameOrId).device;
}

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

std::string outputFailureText(MMRESULT code) {
    switch (code) {
    case kOutputNoAnswer:
        return "the sound server does not answer";
    case kOutputMissing:
        return "the output \u201C" + lastOutputDeviceName(selectedOutputDevice()) +
               "\u201D is not connected; connect it, or choose another in the Output menu";
    default:
        return {};
    }
}

std::string outputErrorText(MMRESULT code) {
    if (std::string own = outputFailureText(code); !own.empty()) return own;
    // The system's texts are plain ASCII.
    std::string text;
    for (const wchar_t* c = mmErrorText(static_cast<std::uint16_t>(code & 0xFFFF)); *c != L'\0'; ++c)
        text += static_cast<char>(*c);
    return text;
}

CubebOutputChoice::CubebOutputChoice(cubeb* context) : m_context(context), m_id(selectedOutputDevice()) {
    if (m_id.empty() || m_context == nullptr) return;
    // The devid handed to cubeb_stream_init is only valid while the collection
    // that produced it lives, so it is looked up here and kept until then.
    m_enumerated = cubeb_enumerate_devices(m_context, CUBEB_DEVICE_TYPE_OUTPUT, &m_collection) == CUBEB_OK;
    if (!m_enumerated) return;
    for (std::size_t i = 0; i < m_collection.count; ++i) {
        const cubeb_device_info& info = m_collection.device[i];
        if (info.type == CUBEB_DEVICE_TYPE_OUTPUT && info.device_id != nullptr && m_id == info.device_id) {
            m_devid = info.devid;
            if (const auto surround = surroundLayout(info.max_channels); surround != CUBEB_LAYOUT_UNDEFINED) {
                m_layout = surround;
                m_route = channelRoute(surround, selectedSpeakers());
            }
            return;
        }
    }
}

CubebOutputChoice::~CubebOutputChoice() {
    if (m_enumerated) cubeb_device_collection_destroy(m_context, &m_collection);
}
