#include "player/played_out_watch.h"

#include <QSocketNotifier>

#include "platform/device/wave_out.h"

PlayedOutWatch::PlayedOutWatch(QObject* parent) : QObject(parent) {
    m_bound.setSingleShot(true);
    connect(&m_bound, &QTimer::timeout, this, [this] { check(true); });
}

void PlayedOutWatch::await(std::function<void()> done) {
    m_done = std::move(done);
    if (m_notices == nullptr) {
        m_notices = new QSocketNotifier(waveOutNoticeFd(), QSocketNotifier::Read, this);
        // Handling the notices here too is harmless: whoever reads the wake-up
        // first hands every message on, and the count is read after it.
        connect(m_notices, &QSocketNotifier::activated, this, [this] {
            waveOutProcessNotices();
            check(false);
        });
    }
    m_bound.start(kBoundMs);
    check(false);
}

void PlayedOutWatch::cancel() {
    m_bound.stop();
    m_done = nullptr;
}

void PlayedOutWatch::check(bool bounded) {
    if (!m_done || (!bounded && waveOutPlayingOut())) return;
    m_bound.stop();
    // Taken first: `done` may wait again.
    const std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    done();
}
