/*
 * Renders one turn of pulsed noise and plays it on one speaker after another, either by itself or
 * stepped by the caller. In the walk, start() renders the image once, playTurn() sets the notices
 * and queues it, and the end notice leads through turnEnded() to the next turn. Both classes keep
 * m_next one past the speaker playing.
 */
#include "player/speaker_walk.h"

#include <algorithm>
#include <cmath>

#include "platform/qt/noise_loop.h"
#include "platform/device/output_devices.h"
#include "platform/sound/sound_player.h"
#include "player/noise_player.h"
#include "player/sound_output.h"
#include "white_noise_image.h"

// At 48000 Hz a burst is 12000 frames, the period 24000 and the ramp 240: frame 120 has edge 120
// and gives 0.5, frame 6000 gives 1, frame 12000 lies in the gap and gives 0.
double walkEnvelope(std::size_t i, std::int32_t rate) {
    const std::size_t period = walkBurstFrames(rate) + walkGapFrames(rate);
    const std::size_t burst = walkBurstFrames(rate);
    const std::size_t ramp = walkRampFrames(rate);
    const std::size_t at = i % period;
    if (i >= walkTurnFrames(rate) || at >= burst) return 0.0;
    const std::size_t edge = std::min(at, burst - 1 - at);  // frames from the nearer end
    if (edge >= ramp) return 1.0;
    const double pi = std::acos(-1.0);
    return 0.5 * (1.0 - std::cos(pi * static_cast<double>(edge) / static_cast<double>(ramp)));
}

std::vector<std::int16_t> walkTurn(const std::vector<std::int16_t>& loop, std::int32_t rate) {
    if (loop.empty()) return {};
    std::vector<std::int16_t> turn(walkTurnFrames(rate));
    for (std::size_t i = 0; i < turn.size(); ++i)
        turn[i] = static_cast<std::int16_t>(std::lround(loop[i % loop.size()] * walkEnvelope(i, rate)));
    return turn;
}

SpeakerWalk::SpeakerWalk(SpeakerReport playing, EndReport ended, FailureReport failed)
    : m_playing(std::move(playing)), m_ended(std::move(ended)), m_failed(std::move(failed)) {}

// The notices capture this, so they must be cleared before the object goes.
SpeakerWalk::~SpeakerWalk() { stop(); }

bool SpeakerWalk::start() {
    stop();
    const std::int32_t rate = NoisePlayer::rate();
    const auto turn = walkTurn(NoiseLoop(NoiseKind::pink, rate), rate);
    if (turn.empty()) {
        fail({PlayerFailure::Kind::noNoise});
        return false;
    }
    m_image = MakeWaveImage(turn, 1, static_cast<std::uint32_t>(rate));
    m_speakers = outputSpeakers();
    m_next = 0;
    return playTurn();
}

void SpeakerWalk::stop() {
    // Without a walk nothing is touched, so another user's sound and notices survive.
    if (!m_speaker) return;
    m_speaker.reset();
    onSoundPlayStart({});
    soundOutput().onEnd({});
    onSoundPlayFailure({});
    soundOutput().stop();
}

bool SpeakerWalk::playTurn() {
    const Speaker speaker = m_speakers[m_next++];
    m_speaker = speaker;
    // Named once it sounds: a walk that cannot start names no speaker.
    onSoundPlayStart([this, speaker] { m_playing(speaker); });
    soundOutput().onEnd([this] { turnEnded(); });
    onSoundPlayFailure([this](MMRESULT why) { fail(SoundFailure(why)); });
    // SND_ASYNC with SND_MEMORY needs the image to stay in place while it plays; hence a member,
    // which start() replaces only after stop().
    if (!soundOutput().playOnSpeaker(m_image.data(), m_image.size(), speaker, SND_ASYNC | SND_MEMORY)) {
        fail(SoundFailure(soundPlayFailure()));
        return false;
    }
    return true;
}

void SpeakerWalk::turnEnded() {
    if (!m_speaker) return;
    if (m_next < m_speakers.size()) {
        playTurn();
        return;
    }
    // Stopped before reporting, so m_ended sees no walk and may start a new one.
    stop();
    m_ended();
}

void SpeakerWalk::fail(const PlayerFailure& failure) {
    stop();
    m_failed(failure);
}

CalibrationSteps::CalibrationSteps(FailureReport failed) : m_noise(std::move(failed)) {}

std::optional<Speaker> CalibrationSteps::step(NoiseKind kind) {
    if (m_next == 0) m_speakers = outputSpeakers();
    // With two speakers the third step ends here and the fourth starts again at the first, with a
    // fresh list.
    if (m_next >= m_speakers.size()) {
        stop();
        return std::nullopt;
    }
    const Speaker speaker = m_speakers[m_next++];
    if (!m_noise.play(kind, 0.0, speaker)) {
        stop();
        return std::nullopt;
    }
    return speaker;
}

void CalibrationSteps::stop() {
    if (m_next > 0) m_noise.stop();
    m_next = 0;
    m_speakers.clear();
}

std::optional<Speaker> CalibrationSteps::speaker() const {
    if (m_next == 0) return std::nullopt;
    return m_speakers[m_next - 1];
}
