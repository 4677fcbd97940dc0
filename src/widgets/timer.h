// Calls onTimer every interval() milliseconds (1000 by default) while enabled.
// Enabling a timer that is already enabled does not restart its count; setting
// the interval it already has changes nothing either. An interval of 0 never
// fires. Runs on the event loop of the UI thread, nested loops included.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }
    // A new interval restarts the count of an enabled timer.
    void setInterval(int milliseconds);

    std::function<void()> onTimer;

private:
    void restart();

    QTimer m_timer;
    bool m_enabled = false;
};
