// Waits, bounded, for the outputs closed after a run that ended by itself to
// have played what the server still held (waveOutPlayingOut), and says so:
// a run's last sound is heard before a view ends. UI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

class PlayedOutWatch final : public QObject {
public:
    // Longest a wait lasts: the device gives up on its own after 250 ms; this
    // only guards against a report that never comes. [ms]
    static constexpr int kBoundMs = 1000;

    explicit PlayedOutWatch(QObject* parent = nullptr);

    // Calls `done` once nothing plays out, woken by the device's notices; at
    // once (before returning) when nothing does. Replaces a wait under way.
    void await(std::function<void()> done);
    // Drops a wait under way; harmless when none.
    void cancel();
    bool waiting() const { return static_cast<bool>(m_done); }

private:
    void check(bool bounded);

    QSocketNotifier* m_notices = nullptr;  // made at the first wait, once an event loop runs
    QTimer m_bound;
    std::function<void()> m_done;
};
