// The one player of the noise loop, for the window's noise button and for
// `kestrane --play --noise`: loads the chosen loop from the program's
// resources and plays it, looping, through the simple sound player (a stream
// of its own beside the generator's); reports a failure as the signal's
// player does. UI thread only.
#pragma once

#include <functional>

#include "player/noise_kind.h"
#include "player/player_failure.h"

class NoisePlayer {
public:
    using FailureReport = std::function<void(const PlayerFailure&)>;
    explicit NoisePlayer(FailureReport report) : m_report(std::move(report)) {}

    // Plays `kind`'s loop, replacing whatever the sound player plays. False,
    // nothing playing, when the loop is not stored or the output refuses;
    // only the output's reasons (a missing device, a server that does not
    // answer) are reported.
    bool play(NoiseKind kind);
    // Stops the loop playing; harmless when none plays.
    void stop();
    bool playing() const { return m_playing; }

    // Plays the named WAVE resource, looping; as play().
    bool PlayWaveResource(const wchar_t* name);

private:
    FailureReport m_report;
    bool m_playing = false;
};
