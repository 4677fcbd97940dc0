// Following a sweep through a recording of the sink: every chunk must arrive
// in order with its samples unchanged, broken only by the holes a sound server
// leaves in any stream on a busy machine. Shared by the program tests.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rate the test sink runs at [frames/s]: KESTRANE_TEST_RATE, which
// scripts/sound-server.sh writes into its env from what the server reports;
// 44100 when it is not set. Recordings are made at it and compared with the
// export at it.
std::int32_t sinkRate();

// One channel's samples of an interleaved stereo recording.
std::vector<std::int16_t> channel(const std::vector<std::int16_t>& stereo, std::size_t which);

// Where the recording of one channel leaves the sweep, as a sound server does
// when a stream's data comes late: from sweep frame `frame` on it holds
// `silence` silent frames (maybe none), then carries on with sweep frame
// `resumes`, frame <= resumes <= frame + silence + kMaxLost: silence inserted,
// sweep frames replaced by it, or a few blocks of them lost. PipeWire's holes
// come in blocks of 512 frames, at times in one channel only. Anything else
// (a repeat, a lost chunk, a changed sample) leaves the sweep.
constexpr std::size_t kMaxLost = 2048;  // [frames] well under a chunk
struct Hole {
    std::size_t frame;
    std::size_t silence;
    std::size_t resumes;
    long gained() const { return long(silence) - long(resumes - frame); }  // [frames]
};

struct Followed {
    std::size_t lostAtStart = 0;          // [frames] of the sweep before the first recorded sound
    std::vector<Hole> holes;
    std::optional<std::size_t> brokenAt;  // sweep frame where the recording left it otherwise
    bool ranOut = false;                  // the recording ended first
    std::size_t endAt = 0;                // recorded frame after the sweep's last
    long gained() const {
        long sum = 0;
        for (const Hole& h : holes) sum += h.gained();
        return sum;
    }
};

// Follows one channel of the sweep through the recording sample by sample
// from its first sound (the first 100 ms of the sweep may be lost): every chunk must arrive in order with its samples
// unchanged, broken only by holes.
Followed follow(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& sweep);

// Both channels of a stereo recording, followed.
struct FollowedStereo {
    Followed left;
    Followed right;
    bool broken() const { return left.brokenAt || right.brokenAt; }
    bool inStep() const { return left.endAt == right.endAt; }
};

FollowedStereo followStereo(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& sweep);

// Holes by sweep frame, and by chunk (of the sink's rate) when the sweep is made of chunks.
std::string describe(const Followed& f, bool inChunks);
std::string describe(const FollowedStereo& f, bool inChunks);

// Runs of at least this many silent frames in a tone are holes the sound
// server left; a tone is silent for a frame or two at most.
constexpr std::size_t kHoleFrames = 64;

// Which frames of a stereo recording lie in holes.
std::vector<bool> holeFrames(const std::vector<std::int16_t>& s);

// RMS of `count` samples of a stereo recording from sample `from`, leaving
// out holes (0 when all is silence).
double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count);

// Runs the built program as `kestrane ARGS --export FILE --rate sinkRate()`
// in `environment` and returns the file's samples after its 44-byte header;
// empty on any failure.
std::vector<std::int16_t> exportedSamples(const QStringList& args,
                                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
