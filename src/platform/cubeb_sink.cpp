#include "platform/cubeb_sink.h"

#include <cubeb/cubeb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/output_devices.h"

namespace {

constexpr std::uint32_t kRate = 44100;
// [ms] longest a closed stream plays on for the sound it still holds.
constexpr int kPlayOutLimitMs = 250;
// What a stream that broke while playing reports: on the system whose codes
// these are, a device that goes away under a playing handle answers with it.
constexpr MMRESULT kLostOutput = MMSYSERR_NODRIVER;

class CubebWaveOutput final : public WaveOutput {
public:
    explicit CubebWaveOutput(WaveDeviceCore& core) : m_core(core) {}
    ~CubebWaveOutput() override {
        // Destroying the stream waits for a callback in progress and stops
        // further ones; only then may the core go away.
        if (m_stream != nullptr) {
            if (m_started) cubeb_stream_stop(m_stream);
            cubeb_stream_destroy(m_stream);
        }
        if (m_context != nullptr) cubeb_destroy(m_context);
    }

    MMRESULT open() {
        if (cubeb_init(&m_context, "Kestrane", nullptr) != CUBEB_OK) {
            m_context = nullptr;
            return MMSYSERR_BADDEVICEID;
        }
        cubeb_stream_params params{};
        params.format = CUBEB_SAMPLE_S16LE;
        params.rate = kRate;
        params.channels = WaveDeviceCore::kChannels;
        params.layout = CUBEB_LAYOUT_STEREO;
        params.prefs = CUBEB_STREAM_PREF_NONE;
        // No device for the system default: the server then moves the stream
        // whenever the user changes the default output.
        const CubebOutputChoice choice(m_context);
        if (choice.missing()) return MMSYSERR_BADDEVICEID;
        const int rv = cubeb_stream_init(m_context, &m_stream, "Kestrane signal", nullptr, nullptr, choice.devid(),
                                         &params, kCubebLatencyFrames, &CubebWaveOutput::dataCallback,
                                         &CubebWaveOutput::stateCallback, this);
        if (rv != CUBEB_OK) m_stream = nullptr;
        if (rv == CUBEB_OK && !choice.id().empty()) watchChosenDevice(choice.id());
        return mmResultOfCubebOpen(rv);
    }

    // PulseAudio does not end a stream whose device goes away: it moves it to
    // the default output, where the user did not ask for it. A change in the
    // list of devices wakes the UI thread, which checks here that the chosen
    // device is still listed (the backend may not be asked from its own thread).
    void recheck() override {
        if (m_deviceId.empty() || failure() != MMSYSERR_NOERROR) return;
        const std::uint64_t changes = outputDeviceListChanges();
        if (changes == m_deviceListSeen) return;
        m_deviceListSeen = changes;
        if (cubebListsOutputDevice(m_context, m_deviceId)) return;
        // Stopped so that it plays nothing more, as after any failure.
        if (m_started) cubeb_stream_stop(m_stream);
        fail();
    }

    MMRESULT failure() const override { return m_failure.load(std::memory_order_acquire); }

    void queued() override {
        if (m_started || failure() != MMSYSERR_NOERROR) return;
        m_started = true;
        if (cubeb_stream_start(m_stream) != CUBEB_OK) fail();
    }

    // A header comes back once its frames are handed to the server, which
    // still holds up to a latency of them; stopping the stream would throw
    // those away, the last milliseconds of a run. When there are such frames
    // the stream plays on (silence after them) until its position has passed
    // them, bounded by kPlayOutLimitMs: each callback meanwhile wakes the UI
    // thread to look, so the UI thread never waits for it.
    bool beginClose() override {
        if (!m_started || failure() != MMSYSERR_NOERROR || m_core.cutOff()) return false;
        if (heardToTheEnd()) return false;
        m_closeDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlayOutLimitMs);
        m_ending.store(true, std::memory_order_release);
        return true;
    }
    bool closeFinished() const override {
        return heardToTheEnd() || std::chrono::steady_clock::now() >= m_closeDeadline;
    }

private:
    void watchChosenDevice(const std::string& id) {
        m_deviceId = id;
        watchOutputDeviceList(m_core.wakeFd(), id);
    }

    bool heardToTheEnd() const {
        std::uint64_t position = 0;
        return cubeb_stream_get_position(m_stream, &position) != CUBEB_OK ||
               position >= m_soundEnd.load(std::memory_order_acquire);
    }

    void fail() {
        MMRESULT none = MMSYSERR_NOERROR;
        if (m_failure.compare_exchange_strong(none, kLostOutput, std::memory_order_acq_rel)) m_core.wake();
    }

    static long dataCallback(cubeb_stream*, void* user, const void*, void* output, long frames) {
        auto* self = static_cast<CubebWaveOutput*>(user);
        auto* samples = static_cast<std::int16_t*>(output);
        self->m_core.render(samples, static_cast<std::int32_t>(frames));
        // Where the sound handed over so far ends, counted in the stream's
        // frames: trailing silence needs no playing out.
        long last = frames * WaveDeviceCore::kChannels - 1;
        while (last >= 0 && samples[last] == 0) --last;
        if (last >= 0)
            self->m_soundEnd.store(self->m_framesOut + static_cast<std::uint64_t>(last / WaveDeviceCore::kChannels) + 1,
                                   std::memory_order_release);
        self->m_framesOut += static_cast<std::uint64_t>(frames);
        // Closing: the UI thread checks whether the sound has been heard.
        if (self->m_ending.load(std::memory_order_acquire)) self->m_core.wake();
        return frames;
    }
    // On cubeb's thread: only atomics and the core's wake-up.
    static void stateCallback(cubeb_stream*, void* user, cubeb_state state) {
        auto* self = static_cast<CubebWaveOutput*>(user);
        if (state == CUBEB_STATE_ERROR) self->fail();
    }

    WaveDeviceCore& m_core;
    cubeb* m_context = nullptr;
    cubeb_stream* m_stream = nullptr;
    bool m_started = false;                       // UI thread only
    std::atomic<MMRESULT> m_failure{MMSYSERR_NOERROR};
    std::atomic<bool> m_ending{false};            // UI -> audio: closing, wake the UI thread each period
    std::chrono::steady_clock::time_point m_closeDeadline{};  // UI thread only
    std::uint64_t m_framesOut = 0;                // [frames] handed to cubeb; audio thread only
    std::atomic<std::uint64_t> m_soundEnd{0};     // [frames] end of the last sound handed to cubeb
    std::string m_deviceId;                       // the chosen device; empty: the system default
    // Device list changes already checked; none at first, so the first check
    // also catches a device gone between the open and the watch.
    std::uint64_t m_deviceListSeen = ~std::uint64_t{0};
};

bool readable(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

// The file libpulse would read for the client configuration, in its order of
// preference; empty when there is none.
std::string clientConfigPath() {
    if (const char* env = std::getenv("PULSE_CLIENTCONFIG"); env != nullptr && *env != '\0') return env;
    std::vector<std::string> candidates;
    if (const char* dir = std::getenv("PULSE_CONFIG_PATH"); dir != nullptr && *dir != '\0')
        candidates.push_back(std::string(dir) + "/client.conf");
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && *dir != '\0')
        candidates.push_back(std::string(dir) + "/pulse/client.conf");
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        candidates.push_back(std::string(home) + "/.config/pulse/client.conf");
        candidates.push_back(std::string(home) + "/.pulse/client.conf");
    }
    candidates.emplace_back("/etc/pulse/client.conf");
    for (const auto& path : candidates)
        if (readable(path)) return path;
    return {};
}

// The settings of `path` and of its drop-in folder, as libpulse reads them,
// followed by the one setting this process insists on.
std::string wrappedClientConfig(const std::string& path) {
    std::string text;
    if (readable(path)) {
        text += ".include " + path + "\n";
        std::vector<std::string> dropIns;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path + ".d", error)) {
            const auto& file = entry.path();
            if (file.extension() == ".conf" && readable(file.string())) dropIns.push_back(file.string());
        }
        std::sort(dropIns.begin(), dropIns.end());
        for (const auto& file : dropIns) text += ".include " + file + "\n";
    }
    text += "autospawn = no\n";
    return text;
}

}  // namespace

MMRESULT mmResultOfCubebOpen(int cubebResult) {
    switch (cubebResult) {
    case CUBEB_OK:
        return MMSYSERR_NOERROR;
    case CUBEB_ERROR_INVALID_FORMAT:
        return WAVERR_BADFORMAT;
    case CUBEB_ERROR_DEVICE_UNAVAILABLE:
        return MMSYSERR_ALLOCATED;
    default:
        return MMSYSERR_BADDEVICEID;
    }
}

void keepSoundServerFromAutospawning() {
    static bool done = false;
    if (done) return;
    done = true;
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return;

    // Held in memory rather than written to disk; the descriptor stays open
    // for the life of the process, and the /proc path by process id lets
    // child processes (which inherit the variable) read it too.
    const std::string text = wrappedClientConfig(clientConfigPath());
    const int fd = ::memfd_create("kestrane-pulse-client.conf", MFD_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    ::setenv("PULSE_CLIENTCONFIG", path.c_str(), 1);
}

std::unique_ptr<WaveOutput> openCubebWaveOutput(WaveDeviceCore& core, MMRESULT& result) {
    keepSoundServerFromAutospawning();
    auto output = std::make_unique<CubebWaveOutput>(core);
    result = output->open();
    if (result != MMSYSERR_NOERROR) return nullptr;
    return output;
}
