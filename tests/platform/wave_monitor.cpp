/*
 * Records what a sink plays by running parec on the sink's monitor and reading its standard output
 * on a thread of its own. That thread cuts the byte stream into whole frames, then appends them
 * and stamps their arrival under m_mutex; the queries take the same mutex and return copies.
 * Waiting is done by polling the frame count. Stopping ends the child first and then joins the
 * thread. The two free functions at the end work on finished stereo recordings and need no lock.
 */
#include "wave_monitor.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

std::vector<std::string> parecArguments(const std::string& sink, int latencyMs, int channels,
                                        const std::string& channelMap, int rate) {
    std::vector<std::string> argv{"parec", "--raw", "--format=s16le", "--rate=" + std::to_string(rate),
                                  "--channels=" + std::to_string(channels),
                                  "--latency-msec=" + std::to_string(latencyMs), "-d", sink + ".monitor"};
    if (!channelMap.empty()) argv.push_back("--channel-map=" + channelMap);
    return argv;
}

}  // namespace

MonitorRecorder::MonitorRecorder(const std::string& sink, int latencyMs, int channels, const std::string& channelMap,
                                 int rate)
    : m_channels(static_cast<std::size_t>(channels)),
      m_parec(parecArguments(sink, latencyMs, channels, channelMap, rate), ChildProcess::Pipe::Stdout) {
    // Started in the body, when every member the thread touches has been constructed, and only if
    // there is a child to read from.
    if (m_parec.started()) m_reader = std::thread([this] { readLoop(); });
}

MonitorRecorder::~MonitorRecorder() { stop(); }

void MonitorRecorder::readLoop() {
    std::vector<std::uint8_t> partial;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_parec.pipe(), buffer, sizeof buffer);
        // Ends the loop at end of stream and on any read error alike.
        if (got <= 0) break;
        // Taken before the lock, so that waiting for a query to finish does not make the block
        // look later than it was.
        const auto now = Clock::now();
        partial.insert(partial.end(), buffer, buffer + got);
        const std::size_t frameBytes = 2 * m_channels;
        // A read may end in the middle of a frame. With 2 bytes left over and 4096 new ones,
        // stereo gives 4098 / 4 * 4 = 4096 bytes to store and 2 to keep for the next read.
        const std::size_t whole = partial.size() / frameBytes * frameBytes;
        std::lock_guard lock(m_mutex);
        const std::size_t start = m_samples.size();
        m_samples.resize(start + whole / 2);
        std::memcpy(m_samples.data() + start, partial.data(), whole);
        partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(whole));
        // Skipped when no frame was completed, so framesAfter rises strictly from entry to entry,
        // as the binary search in arrivalOf() needs.
        if (whole > 0) m_arrivals.push_back({m_samples.size() / m_channels, now});
        if (!m_firstSound && firstSoundFrame(m_samples, m_soundSearchFrom) < m_samples.size() / 2) m_firstSound = now;
    }
}

bool MonitorRecorder::waitUntilLive(std::chrono::milliseconds timeout) { return waitForFrames(1, timeout); }

bool MonitorRecorder::waitForFrames(std::size_t frames, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        {
            // The lock covers only the check; held through the sleep, it would keep the reader
            // from appending the frames waited for.
            std::lock_guard lock(m_mutex);
            if (m_samples.size() / m_channels >= frames) return true;
        }
        if (!m_parec.started() || Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::firstSoundAt() {
    std::lock_guard lock(m_mutex);
    return m_firstSound;
}

void MonitorRecorder::forgetSound() {
    std::lock_guard lock(m_mutex);
    m_firstSound.reset();
    m_soundSearchFrom = m_samples.size() / 2;
}

void MonitorRecorder::stop() {
    // The order matters: readLoop() leaves its read only at end of stream or on an error, so a
    // join before the child ends would block.
    m_parec.stop(SIGTERM);
    if (m_reader.joinable()) m_reader.join();
}

std::vector<std::int16_t> MonitorRecorder::samples() {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

std::size_t MonitorRecorder::frames() {
    std::lock_guard lock(m_mutex);
    return m_samples.size() / m_channels;
}

std::vector<std::int16_t> MonitorRecorder::since(std::size_t from) {
    std::lock_guard lock(m_mutex);
    // Without this check a frame past the end would give an inverted iterator range.
    if (m_channels * from >= m_samples.size()) return {};
    return {m_samples.begin() + static_cast<std::ptrdiff_t>(m_channels * from), m_samples.end()};
}

MonitorRecorder::Clock::time_point MonitorRecorder::arrivalOf(std::size_t frame) {
    std::lock_guard lock(m_mutex);
    // Finds the first block whose running total exceeds `frame`. With totals of 100 and 250, frame
    // 99 belongs to the first block, 100 to the second, and 250 has not arrived.
    const auto at = std::upper_bound(m_arrivals.begin(), m_arrivals.end(), frame,
                                     [](std::size_t f, const Arrival& a) { return f < a.framesAfter; });
    return at == m_arrivals.end() ? Clock::now() : at->at;
}

void MonitorRecorder::clear() {
    std::lock_guard lock(m_mutex);
    // Everything counted in frames is reset together. Bytes of an unfinished frame stay with
    // readLoop(), so the next sample stored still begins a frame.
    m_samples.clear();
    m_arrivals.clear();
    m_firstSound.reset();
    m_soundSearchFrom = 0;
}

std::size_t firstSoundFrame(const std::vector<std::int16_t>& samples, std::size_t fromFrame) {
    for (std::size_t frame = fromFrame; frame < samples.size() / 2; ++frame)
        if (samples[2 * frame] != 0 || samples[2 * frame + 1] != 0) return frame;
    return samples.size() / 2;
}

std::size_t matchingFrames(const std::vector<std::int16_t>& recorded, std::size_t frame,
                           const std::vector<std::int16_t>& expected) {
    // The comparison comes first because the unsigned subtraction would wrap for a frame beyond
    // the recording. A recording that ends early also limits the result: 100 frames recorded,
    // looked at from 90, give at most 10.
    const std::size_t available = recorded.size() / 2 > frame ? recorded.size() / 2 - frame : 0;
    const std::size_t frames = std::min(available, expected.size() / 2);
    for (std::size_t i = 0; i < frames; ++i)
        if (recorded[2 * (frame + i)] != expected[2 * i] || recorded[2 * (frame + i) + 1] != expected[2 * i + 1])
            return i;
    return frames;
}
