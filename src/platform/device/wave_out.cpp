#include "platform/device/wave_out.h"

#include <sys/eventfd.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "dsp/signal_types.h"
#include "platform/device/pulse_sink.h"
#include "platform/device/wave_device_core.h"
#include "platform/device/wave_sink.h"

namespace {

constexpr UINT kWaveMapper = 0xFFFFFFFF;
constexpr DWORD kCallbackTypeMask = 0x00070000;
constexpr DWORD kCallbackNull = 0;

struct Device {
    WaveMessageTarget* target = nullptr;  // nullptr: opened without a callback
    std::unique_ptr<WaveDeviceCore> core;
    std::unique_ptr<WaveSink> output;   // declared last: stops before the core goes
    bool openPosted = false;
    bool failureReported = false;
    std::string outputId;  // the output selected at the open: where it plays, and what fails
};

struct Registry {
    WaveSinkFactory open = nullptr;  // nullptr: the sound server's sink
    std::map<HWAVEOUT, Device> devices;
    // Counts up and never wraps in practice, so a handle is never reused: a
    // late message or call with an old handle cannot reach a newer device.
    HWAVEOUT lastHandle = 0x4B00;
    int noticeFd = -1;
};

Registry& registry() {
    // Never destroyed: an output still playing at exit keeps a valid core.
    static auto* devices = new Registry;
    return *devices;
}

// Closed outputs still playing what they held, and the notice descriptor as
// a sink's thread may read it: both are touched off the UI thread.
std::atomic<int> g_playingOut{0};
std::atomic<int> g_noticeFd{-1};

int noticeFd() {
    auto& reg = registry();
    if (reg.noticeFd < 0) {
        reg.noticeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        g_noticeFd.store(reg.noticeFd, std::memory_order_release);
    }
    return reg.noticeFd;
}

Device* findDevice(HWAVEOUT hwo) {
    auto& devices = registry().devices;
    const auto found = devices.find(hwo);
    return found == devices.end() ? nullptr : &found->second;
}

struct Post {
    WaveMessageTarget* target;
    UINT msg;
    HWAVEOUT device;
    WAVEHDR* header;
};

// Messages are gathered first and posted once the device's state is settled,
// so that a target reacting at once would still find a consistent device.
void deliver(const std::vector<Post>& posts) {
    for (const auto& post : posts)
        if (post.target != nullptr) post.target->postMessage(post.msg, post.device, post.header);
}

void handBack(HWAVEOUT hwo, const Device& device, const std::vector<WAVEHDR*>& headers, std::vector<Post>& posts) {
    for (WAVEHDR* header : headers) {
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        posts.push_back({device.target, MM_WOM_DONE, hwo, header});
    }
}

bool isOutputRate(DWORD rate) { return IsOutputRate(static_cast<std::int32_t>(rate)); }

bool isOutputFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == kChannels && isOutputRate(format.nSamplesPerSec) &&
           format.wBitsPerSample == kBitsPerSample && format.nBlockAlign == kFrameBytes &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * kFrameBytes;
}

bool validHeader(const WAVEHDR* pwh, UINT cbwh) { return pwh != nullptr && cbwh >= sizeof(WAVEHDR); }

}  // namespace

namespace {

MMRESULT openDevice(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD fdwOpen,
                    const char* mediaName, WaveSinkFactory factory, const std::optional<SpeakerPair>& speakers) {
    if (phwo == nullptr || pwfx == nullptr) return MMSYSERR_INVALPARAM;
    *phwo = 0;
    const DWORD callbackType = fdwOpen & kCallbackTypeMask;
    if ((fdwOpen & ~kCallbackTypeMask) != 0) return MMSYSERR_INVALFLAG;
    if (callbackType == CALLBACK_WINDOW) {
        if (dwCallback == 0) return MMSYSERR_INVALPARAM;
    } else if (callbackType != kCallbackNull) {
        return MMSYSERR_INVALFLAG;
    }
    if (uDeviceID != 0 && uDeviceID != kWaveMapper) return MMSYSERR_BADDEVICEID;
    if (!isOutputFormat(*pwfx)) return WAVERR_BADFORMAT;

    auto& reg = registry();
    Device device;
    device.target = callbackType == CALLBACK_WINDOW ? reinterpret_cast<WaveMessageTarget*>(dwCallback) : nullptr;
    device.core = std::make_unique<WaveDeviceCore>(noticeFd());
    device.outputId = selectedOutputDevice();
    MMRESULT result = MMSYSERR_NOERROR;
    const WaveSinkRequest request{pwfx->nSamplesPerSec, mediaName, speakers};
    device.output = factory != nullptr ? factory(*device.core, request, result)
                                       : openPulseWaveSink(*device.core, request, result);
    if (device.output == nullptr) return result != MMSYSERR_NOERROR ? result : MMSYSERR_ERROR;

    const HWAVEOUT handle = ++reg.lastHandle;
    WaveMessageTarget* target = device.target;
    // A sink that needs no server's answer is open at once; the others say
    // so through the wake-up, and waveOutProcessNotices posts it.
    device.openPosted = device.output->opened() && device.output->failure() == MMSYSERR_NOERROR;
    const bool openNow = device.openPosted;
    reg.devices.emplace(handle, std::move(device));
    *phwo = handle;
    if (openNow) deliver({{target, MM_WOM_OPEN, handle, nullptr}});
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR,
                     DWORD fdwOpen) {
    return openDevice(phwo, uDeviceID, pwfx, dwCallback, fdwOpen, "Signal", registry().open, std::nullopt);
}

MMRESULT waveOutOpenOnServer(HWAVEOUT* phwo, const WAVEFORMATEX* pwfx, WaveMessageTarget* target,
                             const char* mediaName, const std::optional<SpeakerPair>& speakers) {
    return openDevice(phwo, 0, pwfx, reinterpret_cast<DWORD_PTR>(target), CALLBACK_WINDOW, mediaName, nullptr,
                      speakers);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    if (findDevice(hwo) == nullptr) return MMSYSERR_INVALHANDLE;
    if (!validHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if ((pwh->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    if (findDevice(hwo) == nullptr) return MMSYSERR_INVALHANDLE;
    if (!validHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if ((pwh->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    Device* device = findDevice(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!validHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if ((pwh->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((pwh->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    const std::uint32_t frames = pwh->dwBufferLength / static_cast<DWORD>(kFrameBytes);
    if (pwh->lpData == nullptr && frames > 0) return MMSYSERR_INVALPARAM;

    constexpr DWORD kLoopFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    WaveBlock block;
    block.header = pwh;
    block.data = pwh->lpData;
    block.frames = frames;
    block.plays = (pwh->dwFlags & kLoopFlags) == kLoopFlags ? pwh->dwLoops : 1;
    if (!device->core->queue(block)) return MMSYSERR_NOMEM;
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    device->output->queued();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    Device* device = findDevice(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    std::vector<WAVEHDR*> headers;
    device->core->reset(headers);
    std::vector<Post> posts;
    handBack(hwo, *device, headers, posts);
    deliver(posts);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    auto& devices = registry().devices;
    const auto found = devices.find(hwo);
    if (found == devices.end()) return MMSYSERR_INVALHANDLE;
    Device device = std::move(found->second);
    devices.erase(found);

    // The core is reset before the output learns of the close: what it has
    // not played it never plays, and a cut-off run is not played out.
    std::vector<WAVEHDR*> headers;
    device.core->reset(headers);
    std::vector<Post> posts;
    handBack(hwo, device, headers, posts);
    const bool reportsClose = device.output->reportsClose();
    const bool playOut = !device.core->cutOff();
    // Counted before the sink may finish, on its own thread.
    if (playOut && device.output->playsOutAfterClose()) g_playingOut.fetch_add(1, std::memory_order_acq_rel);
    if (device.output->closeOffThread(playOut)) {
        // Stopping a stream waits on the sound server, which may not answer:
        // the window is told at once, the stream goes whenever the server
        // answers or dies. The output goes before its core.
        std::thread([output = std::move(device.output), core = std::move(device.core)]() mutable {
            output.reset();
            core.reset();
        }).detach();
    } else {
        device.output.reset();
    }
    if (reportsClose) posts.push_back({device.target, MM_WOM_CLOSE, hwo, nullptr});
    deliver(posts);
    return MMSYSERR_NOERROR;
}

bool waveOutPlayingOut() { return g_playingOut.load(std::memory_order_acquire) > 0; }

void waveOutPlayedOut() {
    g_playingOut.fetch_sub(1, std::memory_order_acq_rel);
    const int fd = g_noticeFd.load(std::memory_order_acquire);
    if (fd < 0) return;
    const std::uint64_t one = 1;
    const ssize_t written = ::write(fd, &one, sizeof one);
    static_cast<void>(written);
}

MMRESULT waveOutFailure(HWAVEOUT hwo) {
    const Device* device = findDevice(hwo);
    return device != nullptr ? device->output->failure() : MMSYSERR_NOERROR;
}

std::string waveOutDevice(HWAVEOUT hwo) {
    const Device* device = findDevice(hwo);
    return device != nullptr ? device->outputId : std::string();
}

DWORD waveOutRate(HWAVEOUT hwo) {
    const Device* device = findDevice(hwo);
    return device != nullptr && device->openPosted ? device->output->rate() : 0;
}

bool waveOutFailed(HWAVEOUT hwo) { return waveOutFailure(hwo) != MMSYSERR_NOERROR; }

std::int64_t waveOutUnderruns(HWAVEOUT hwo) {
    const Device* device = findDevice(hwo);
    return device != nullptr ? device->core->underruns() : 0;
}

int waveOutNoticeFd() { return noticeFd(); }

void waveOutProcessNotices() {
    const int fd = noticeFd();
    if (fd >= 0) {
        // Cleared before the rings are read: a header finishing meanwhile
        // makes the descriptor readable again, so nothing is missed.
        std::uint64_t count = 0;
        const ssize_t got = ::read(fd, &count, sizeof count);
        static_cast<void>(got);
    }
    auto& reg = registry();
    std::vector<Post> posts;
    std::vector<WAVEHDR*> headers;
    for (auto& [handle, device] : reg.devices) {
        // Failure is read first: a device whose open failed never posts
        // MM_WOM_OPEN, only kWomFailed.
        if (!device.openPosted && device.output->failure() == MMSYSERR_NOERROR && device.output->opened()) {
            device.openPosted = true;
            posts.push_back({device.target, MM_WOM_OPEN, handle, nullptr});
        }
        headers.clear();
        device.core->takeFinished(headers);
        handBack(handle, device, headers, posts);
        device.output->recheck();
        if (!device.failureReported && device.output->failure() != MMSYSERR_NOERROR) {
            device.failureReported = true;
            posts.push_back({device.target, kWomFailed, handle, nullptr});
        }
    }
    deliver(posts);
}

void useWaveSinkFactory(WaveSinkFactory factory) { registry().open = factory; }

void useServerWaveSink() {
    useWaveSinkFactory(nullptr);
    useOutputRateSource(nullptr);
}
