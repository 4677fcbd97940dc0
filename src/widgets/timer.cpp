#include "widgets/timer.h"

#include <algorithm>

Timer::Timer(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (onTimer) onTimer();
    });
}

void Timer::setEnabled(bool enabled) {
    // QTimer::start on a running timer would restart its count.
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    restart();
}

void Timer::setInterval(int milliseconds) {
    milliseconds = std::max(0, milliseconds);
    if (milliseconds == m_timer.interval()) return;
    m_timer.setInterval(milliseconds);
    restart();
}

void Timer::restart() {
    // A QTimer with interval 0 would fire whenever the event loop is idle.
    if (m_enabled && m_timer.interval() > 0)
        m_timer.start();
    else
        m_timer.stop();
}
