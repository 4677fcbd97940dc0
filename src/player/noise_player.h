// The one player of the noise loop, for the window's noise button and for
// `kestrane --play --noise`: the chosen loop at the output's rate and the
// chosen level, played looping through the simple sound player (a stream of
// its own beside the generator's); a failure is reported as the signal's
// player reports one. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // With makeLoopsOnWorker(), a loop not made yet at this rate (NoiseImageMade) is made on a worker,
    // 50-80 ms, without this thread waiting: play() returns true and the
    // player is starting(); whatever plays meanwhile plays on. Once the loop
    // is made the noise starts (the started report, or the failure's), unless
    // a stop() or another play() came first: the latest call wins.
    bool play(NoiseKind kind, double levelDb = 0.0, std::optional<Speaker> speaker = std::nullopt);
    // From now on play() makes a loop not made yet on a worker (the window's
    // noise button); otherwise on the caller's thread, and the noise plays
    // when play() returns (the shell, the speaker calibration's steps).
    void makeLoopsOnWorker() { m_onWorker = true; }
    // Called each time a noise that was starting() starts playing.
    void onStarted(std::function<void()> started) { m_started = std::move(started); }
    // As play(), but exactly `frames` frames of the loop at rate(), its
    // passes repeated as need be; `ended` is called once they have played
    // out, to the last one the server held (bounded: PlayedOutWatch). False, nothing playing, as play() or for no frames.
    bool playFor(NoiseKind kind, double levelDb, std::int64_t frames, std::function<void()> ended,
                 std::optional<Speaker> speaker = std::nullopt);
    // Stops the loop playing, or the one starting; harmless when none plays.
    void stop();
    // Playing, or starting.
    bool playing() const { return m_playing || m_starting; }
    // Its loop being made on a worker, to play once made.
    bool starting() const { return m_starting; }
    // [Hz] the rate the noise is made at: the output's (outputPlayRate).
    static std::int32_t rate();

    // Plays the named WAVE resource, looping, as stored; as play().
    bool PlayWaveResource(const wchar_t* name);

private:
    // Makes the loop of `kind` at `rate` on a worker, then plays it as asked
    // unless a later call came meanwhile.
    bool startWhenMade(NoiseKind kind, std::int32_t rate, double levelDb, std::optional<Speaker> speaker);
    // Plays a loop's copy at its level (LeveledNoiseImage); as play().
    bool playLeveled(std::vector<std::uint8_t> image, std::optional<Speaker> speaker);
    // A later call wins over a loop being made.
    void cancelStart();
    bool playImage(const void* image, std::optional<Speaker> speaker = std::nullopt);
    // Reports the sound player's failures while the noise plays as this player's.
    void watchFailures();

    FailureReport m_report;
    std::function<void()> m_started;
    bool m_playing = false;
    bool m_starting = false;
    bool m_onWorker = false;
    // Counts play() and stop() calls: a made loop plays only for the latest.
    std::uint64_t m_calls = 0;
    // Lives as long as the player: a worker's answer finds the player through it, or nothing.
    std::shared_ptr<NoisePlayer*> m_self = std::make_shared<NoisePlayer*>(this);
    PlayedOutWatch m_playedOut;  // a limited play's end
};
