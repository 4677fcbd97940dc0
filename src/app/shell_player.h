// kestrane --play: the signal of the command line's choices (or the noise
// loop) played through the sound output without a window or a display, on a
// QCoreApplication. A view of the same players as the window's
// (player/signal_player.h, player/noise_player.h): it hands them the
// choices and shows their reports, the frequency read-out on one line of a
// terminal and a failure as one line on stderr, so the sink receives what
// the window would play. The only thread, but for the device layer's.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/command_line.h"
#include "player/noise_player.h"
#include "player/signal_player.h"
#include "player/speaker_walk.h"

// Exit status of a play that could not start or broke off: no sound server,
// no such device, a server that does not answer, the device gone.
inline constexpr int kPlayFailedStatus = 1;

// One play of the command line's choices on the device the process selected
// (device 0), driven by its messages posted into the Qt event loop; its end
// exits the event loop with status(). Tests drive it on the virtual sink.
class ShellPlayer final : public QObject, private PlayerListener {
public:
    // Receives the read-out's bytes as they would go to the terminal
    // ("\r" + text, padded over a longer text before it; "\n" to end it).
    using ReadoutWriter = std::function<void(const QByteArray& bytes)>;
    // Receives whole lines (each ending in "\n"): the speaker's name as each
    // of --identify's turns starts.
    using LineWriter = std::function<void(const QByteArray& bytes)>;
    // `readout`: where the frequency playing is shown; none for no read-out.
    // `lines`: where --identify's names go; none for nowhere.
    ShellPlayer(const CommandLine& command, ReadoutWriter readout, LineWriter lines = {});
    ~ShellPlayer() override;
    // Opens the device (or starts the noise); false, one line on stderr and
    // status() set, when it cannot. Returns at once after an open: the rest
    // comes by messages.
    bool start();
    // SIGINT, SIGTERM, from the event loop (never from the handler): stops
    // as the window's Stop does, status 128 + `signal`.
    void interrupt(int signal);
    // The run is over: the device closed (or given up, its close overdue),
    // what the server still held played out after a run that ended by itself.
    bool finished() const { return m_finished; }
    int status() const { return m_status; }
    // The read-out's line is open: something was shown and not ended.
    bool shown() const { return m_shownWidth > 0; }
    // The read-out's text shown last (what the window's lblFnow shows).
    const QString& readout() const { return m_shownText; }
    const SignalPlayer& player() const { return *m_player; }
    const SpeakerWalk& walk() const { return m_walk; }

private:
    // PlayerListener: the reports shown.
    void opened() override {}
    void playing() override {}
    void frequencyShown(const QString& text) override { show(text); }
    void markerShown(const QString&) override {}
    void closed(bool endedByItself) override;
    void failed(const PlayerFailure& failure) override;
    void playedOut() override { finish(); }

    // A failure of the noise or the speaker walk: reported, and the play ends.
    void failedAndEnded(const PlayerFailure& failure);
    // Ends the event loop with status(); a second call does nothing.
    void finish();
    // The read-out on one line of the terminal, rewritten in place.
    void show(const QString& text);
    void printLine(const QString& text);

    const CommandLine m_command;
    const ReadoutWriter m_readout;
    const LineWriter m_lines;
    std::unique_ptr<SignalPlayer> m_player;
    NoisePlayer m_noise;
    SpeakerWalk m_walk;
    bool m_finishing = false;
    bool m_finished = false;
    int m_status = 0;
    int m_shownWidth = 0;  // [chars] of the longest read-out shown
    QString m_shownText;
};

// Plays `command` (Action::play) and returns the exit status: 0 when the
// signal ended (a slow sweep's end, --seconds passed), 128 + the signal's
// number after SIGINT or SIGTERM (the device reset and closed first),
// kPlayFailedStatus after one line on stderr. Every wait on the sound server
// is bounded: a failure ends the program within 3 s. With stdout a terminal
// the frequency read-out refreshes one line there, as the window's lblFnow.
int RunShellPlay(int argc, char** argv, const CommandLine& command);
