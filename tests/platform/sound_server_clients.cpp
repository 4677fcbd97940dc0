/*
 * Turns interleaved samples into stereo frames, finds a run of frames in a recording, and keeps a
 * constant stereo frame playing through a pacat child fed by its own thread.
 */
#include "sound_server_clients.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::vector<StereoFrame> stereoFrames(const std::vector<std::int16_t>& samples) {
    // An odd last sample is dropped: 5 samples give 2 frames.
    std::vector<StereoFrame> frames(samples.size() / 2);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {samples[2 * i], samples[2 * i + 1]};
    return frames;
}

PacatPlayer::PacatPlayer(const std::string& sink, StereoFrame frame)
    : m_pacat({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "-d", sink},
              ChildProcess::Pipe::Stdin) {
    if (!m_pacat.started()) {
        return;
    }
    // A write into a pipe whose reader has gone must fail, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    // pacat reads only as fast as it plays: the writes block, hence a thread.
    m_writer = std::thread([this, frame] {
        const std::vector<StereoFrame> block(1024, frame);
        while (!m_stop.load()) {
            if (::write(m_pacat.pipe(), block.data(), block.size() * sizeof(StereoFrame)) < 0 && errno != EINTR) {
                return;
            }
        }
    });
}

PacatPlayer::~PacatPlayer() {
    m_stop.store(true);
    // Ending pacat makes a write blocked on its full pipe fail, so the thread can be joined;
    // m_stop alone would not wake it.
    m_pacat.signal(SIGTERM);
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

std::size_t findFrames(const std::vector<StereoFrame>& frames, const std::vector<StereoFrame>& pattern,
                       std::size_t from) {
    // No match gives frames.size(), so callers test for less than that; a `from` past the end
    // counts as the end.
    const auto begin = frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, frames.size()));
    return static_cast<std::size_t>(std::search(begin, frames.end(), pattern.begin(), pattern.end()) -
                                    frames.begin());
}
