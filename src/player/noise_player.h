// The one player of the noise loop, for the window's noise button and for
// `kestrane --play --noise`: the chosen loop at the output's rate and the
// chosen level, played looping through the simple sound player (a stream of
// its own beside the generator's); a failure is reported as the signal's
// player reports one. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "player/noise_kind.h"
#include "player/played_out_watch.h"
#include "player/player_failure.h"
#include "platform/device/speakers.h"

class NoisePlayer {
public:
    using FailureReport = std::function<void(const PlayerFailure&)>;
    explicit NoisePlayer(FailureReport report) : m_report(std::move(report)) {}
    ~NoisePlayer();
    NoisePlayer(const NoisePlayer&) = delete;
    NoisePlayer& operator=(const NoisePlayer&) = delete;

    // Plays `kind`'s loop at `levelDb` (0 down to -60: the stored loop at 0),
    // at the rate the output runs at, replacing whatever the sound player
    // plays. False, nothing playing, when there is no loop or the output
    // refuses; only the output's reasons (a missing device, a server that
    // does not answer) are reported. With `speaker`, the loop plays on that
    // speaker alone, digital silence on every other (playSoundOnSpeaker): a
    // speaker of the output (outputSpeakers).
    bool play(NoiseKind kind, double levelDb = 0.0, std::optional<Speaker> speaker = std::nullopt);
    // As play(), but exactly `frames` frames of the loop at rate(), its
    // passes repeated as need be; `ended` is called once they have played
    // out, to the last one the server held (bounded: PlayedOutWatch). False, nothing playing, as play() or for no frames.
    bool playFor(NoiseKind kind, double levelDb, std::int64_t frames, std::function<void()> ended,
                 std::optional<Speaker> speaker = std::nullopt);
    // Stops the loop playing; harmless when none plays.
    void stop();
    bool playing() const { return m_playing; }
    // [Hz] the rate the noise is made at: the output's, as the sound server
    // last told it; 44100 while it has not.
    static std::int32_t rate();

    // Plays the named WAVE resource, looping, as stored; as play().
    bool PlayWaveResource(const wchar_t* name);

private:
    bool playImage(const void* image, std::optional<Speaker> speaker = std::nullopt);
    // Reports the sound player's failures while the noise plays as this player's.
    void watchFailures();

    FailureReport m_report;
    bool m_playing = false;
    PlayedOutWatch m_playedOut;  // a limited play's end
};
