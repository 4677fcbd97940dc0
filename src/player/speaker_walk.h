// The walk that finds each speaker of a rig: every speaker of the chosen
// output in turn, in the order of its channels, plays some 2 s of pulsed
// pink noise while every other channel is digital silence; a stereo output
// and the system default are walked as left and right. Below the window's
// "Identify speakers" and `kestrane --play --identify`, which show the
// speaker it reports. The bursts are the pink loop at the output's rate
// times a raised-cosine envelope, so nothing clicks. Rendering is pure (any
// thread); SpeakerWalk plays through the simple sound player on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/device/speakers.h"
#include "player/noise_kind.h"
#include "player/noise_player.h"
#include "player/player_failure.h"

// A speaker's turn: kWalkBursts bursts, each kWalkBurstMs of noise then
// kWalkGapMs of silence; each burst rises and falls over kWalkRampMs.
inline constexpr int kWalkBursts = 4;
inline constexpr int kWalkBurstMs = 250;
inline constexpr int kWalkGapMs = 250;
inline constexpr int kWalkRampMs = 5;

// [frames] at `rate` [Hz]: a burst, a gap, a ramp, a speaker's whole turn.
inline constexpr std::size_t walkBurstFrames(std::int32_t rate) { return static_cast<std::size_t>(rate) * kWalkBurstMs / 1000; }
inline constexpr std::size_t walkGapFrames(std::int32_t rate) { return static_cast<std::size_t>(rate) * kWalkGapMs / 1000; }
inline constexpr std::size_t walkRampFrames(std::int32_t rate) { return static_cast<std::size_t>(rate) * kWalkRampMs / 1000; }
inline constexpr std::size_t walkTurnFrames(std::int32_t rate) {
    return kWalkBursts * (walkBurstFrames(rate) + walkGapFrames(rate));
}

// The envelope at frame `i` of a turn [0..1]: 0 in the gaps, 1 inside a
// burst, 0.5*(1 - cos(pi*k/ramp)) k frames into a burst's rise or before its end.
double walkEnvelope(std::size_t i, std::int32_t rate);

// A speaker's turn at `rate`: frame i is loop[i mod size] times
// walkEnvelope(i), rounded. Empty for an empty loop.
std::vector<std::int16_t> walkTurn(const std::vector<std::int16_t>& loop, std::int32_t rate);

// UI thread. One walk at a time over the sound player (it replaces the
// noise playing). Each speaker's turn is queued when the one before has been
// handed to the output, so a turn starts while the last gap of the one
// before plays out, never over its noise.
class SpeakerWalk {
public:
    using SpeakerReport = std::function<void(Speaker speaker)>;
    using EndReport = std::function<void()>;
    using FailureReport = std::function<void(const PlayerFailure&)>;
    // `playing`: a speaker's turn sounds (the output took it); `ended`: the walk ended by itself
    // (not after stop() or a failure); `failed`: as the noise's player reports.
    SpeakerWalk(SpeakerReport playing, EndReport ended, FailureReport failed);
    ~SpeakerWalk();
    SpeakerWalk(const SpeakerWalk&) = delete;
    SpeakerWalk& operator=(const SpeakerWalk&) = delete;

    // Walks outputSpeakers() at the output's rate (NoisePlayer::rate()),
    // reporting each speaker once its sound plays. False, nothing playing,
    // when there is no pink loop or the output refuses (reported).
    bool start();
    // Ends the walk at once; harmless when none walks.
    void stop();
    bool walking() const { return m_speaker.has_value(); }
    // The speaker playing; nullopt when none.
    std::optional<Speaker> speaker() const { return m_speaker; }

private:
    bool playTurn();
    void turnEnded();
    void fail(const PlayerFailure& failure);

    SpeakerReport m_playing;
    EndReport m_ended;
    FailureReport m_failed;
    std::vector<Speaker> m_speakers;
    std::size_t m_next = 0;
    std::optional<Speaker> m_speaker;
    std::vector<std::uint8_t> m_image;  // a turn's mono WAVE image, the same for every speaker
};

// UI thread. Levelling a rig's speakers one at a time, stepped by the user:
// each step plays a calibration noise at its own level (-20 dBFS RMS, what a
// meter is set against) on the next speaker of the output, in the order of
// its channels; the step after the last ends it. Plays through the sound
// player, as the walk and the noise do: one of them at a time.
class CalibrationSteps {
public:
    using FailureReport = std::function<void(const PlayerFailure&)>;
    // `failed`: as the noise's player reports; the steps have ended then.
    explicit CalibrationSteps(FailureReport failed);
    CalibrationSteps(const CalibrationSteps&) = delete;
    CalibrationSteps& operator=(const CalibrationSteps&) = delete;

    // The next speaker plays `kind`; the first step takes outputSpeakers()
    // afresh. The speaker now playing, or nullopt when the steps have ended:
    // past the last speaker, or the output refused (reported).
    std::optional<Speaker> step(NoiseKind kind);
    // Ends the steps at once; harmless when none run.
    void stop();
    bool stepping() const { return m_next > 0; }
    // The speaker playing; nullopt when none.
    std::optional<Speaker> speaker() const;
    // The speaker playing is the output's last: the next step ends.
    bool atLast() const { return stepping() && m_next == m_speakers.size(); }

private:
    NoisePlayer m_noise;
    std::vector<Speaker> m_speakers;  // the output's, stepped through
    std::size_t m_next = 0;           // index of the next speaker; 0: not stepping
};
