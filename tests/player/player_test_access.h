// What a test sees and sets of the signal player that no view can: the
// device, the headers and buffers, the tables and the run's choices, and a
// device message handled at once instead of queued. UI thread, as the player.
#pragma once

#include "player/signal_player.h"

struct PlayerTestAccess {
    // The choices of the run the player has started, as no control can change them.
    static SignalChoices& choices(SignalPlayer& player) { return player.m_choices; }
    static HWAVEOUT device(const SignalPlayer& player) { return player.hWave_out; }
    static const WAVEHDR& header1(const SignalPlayer& player) { return *player.p_wave_hdr1; }
    static const WAVEFORMATEX& format(const SignalPlayer& player) { return player.pcm; }
    // [samples] of one output buffer.
    static std::int32_t bufferSamples(const SignalPlayer& player) { return player.buffer_bytes; }
    static std::int32_t& slowSweepChunks(SignalPlayer& player) { return player.slow_sweep_chunks; }
    static std::int32_t slowSweepChunks(const SignalPlayer& player) { return player.slow_sweep_chunks; }
    static bool leftTableValid(const SignalPlayer& player) { return player.left_sine_table_valid; }
    static bool rightTableValid(const SignalPlayer& player) { return player.right_sine_table_valid; }
    static const audio_sample* leftTable(const SignalPlayer& player) { return player.left_sine_table; }
    static const audio_sample* rightTable(const SignalPlayer& player) { return player.right_sine_table; }
    static double presentLeftAmplitude(const SignalPlayer& player) { return player.present_left_amplitude; }
    static double presentRightAmplitude(const SignalPlayer& player) { return player.present_right_amplitude; }
    // Both tables built from `choices`, as a start outside a run builds them.
    static void buildTables(SignalPlayer& player, const SignalChoices& choices) {
        player.m_choices = choices;
        player.BuildLeftTable();
        player.BuildRightTable();
    }
    // The open device's message handled now, ahead of whatever it has queued.
    static void deliver(SignalPlayer& player, UINT msg) { player.dispatchWaveMessage(msg, player.hWave_out, nullptr); }
};
