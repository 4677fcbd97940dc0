// How long the device keeps the window's UI thread from its event loop: a
// 1 ms timer on the UI thread notes its longest gap while the window, on the
// real device against the private sound server, starts a fast sweep, stops,
// restarts on a speed change, and plays a short slow sweep to its end. Run by
// bench/perf.sh; needs PULSE_SERVER. Prints one line per phase: the median and
// the largest of the rounds' longest gaps less the timer's period, beside the
// same figure for the window sitting idle (what the machine's load alone
// costs).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cubeb_sink.h"
#include "platform/dialogs.h"
#include "platform/wave_out.h"
#include "ui/vireno.h"
#include "widgets/widgets.h"

namespace {

class QuietDialogs : public Dialogs {
public:
    void showMessage(const std::wstring&) override { ++shown; }
    void messageDlgWarning(const std::wstring&) override { ++shown; }
    int shown = 0;
};

// The longest gap between ticks of a 1 ms timer, less the 1 ms. [ms]
class GapWatch {
public:
    GapWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void restart() {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    // Also counts the gap still open now.
    double longestMs() const { return 1e-6 * double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) - 1.0; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop (sleeping in it, as the program does) until `done`
// holds or `ms` have passed.
bool waitFor(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(2);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

void runFor(int ms) { waitFor([] { return false; }, ms); }

void choose(RadioGroup* group, const char* caption) { group->setItemIndex(group->items().indexOf(QString::fromUtf8(caption))); }

struct Phase {
    std::string name;
    std::vector<double> gaps;
};

void report(const Phase& phase, double idleMedian) {
    std::vector<double> g = phase.gaps;
    std::sort(g.begin(), g.end());
    const double median = g.empty() ? 0 : g[g.size() / 2];
    std::printf("| UI thread's longest block: %s | %.1f ms | %.1f-%.1f | the window idle, same timer | %.1f ms | %.2f | <= 5 ms | %zu |\n",
                phase.name.c_str(), median, g.empty() ? 0 : g.front(), g.empty() ? 0 : g.back(), idleMedian,
                idleMedian > 0 ? median / idleMedian : 0.0, g.size());
}

}  // namespace

int main(int argc, char** argv) {
    keepSoundServerFromAutospawning();
    QApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    auto dialogs = std::make_unique<QuietDialogs>();
    QuietDialogs* quiet = dialogs.get();
    setDialogs(std::move(dialogs));
    useCubebWaveSink();
    TfVireno window;
    window.show();
    TfVireno* w = &window;
    GapWatch watch;
    runFor(500);

    Phase idle{"idle", {}}, start{"Start (fast sweep) and its first 500 ms", {}}, stop{"Stop to the window idle, +200 ms", {}},
        restart{"Restart (speed change while playing), +500 ms", {}}, end{"a slow sweep's last second, its end, +300 ms", {}};
    auto click = [&] { w->btnStartClick(w->btnStart); };
    for (int r = 0; r < reps; ++r) {
        watch.restart();
        runFor(500);
        idle.gaps.push_back(watch.longestMs());

        choose(w->grpSweepSpeed, "Fast (smooth)");
        runFor(100);
        watch.restart();
        click();
        runFor(500);
        start.gaps.push_back(watch.longestMs());

        watch.restart();
        click();
        waitFor([&] { return w->hWave_out == 0; }, 5000);
        runFor(200);
        stop.gaps.push_back(watch.longestMs());

        click();
        runFor(500);
        watch.restart();
        choose(w->grpSweepSpeed, "Fast (stepped)");
        runFor(500);
        restart.gaps.push_back(watch.longestMs());
        click();
        waitFor([&] { return w->hWave_out == 0; }, 5000);

        // A slow sweep shortened to 8 chunks (2 s): its end is what matters.
        choose(w->grpSweepSpeed, "Slow");
        runFor(100);
        w->slow_sweep_chunks = 8;
        click();
        waitFor([&] { return w->buffers_played >= 4; }, 5000);
        watch.restart();
        waitFor([&] { return w->hWave_out == 0; }, 5000);
        runFor(300);
        end.gaps.push_back(watch.longestMs());
        w->slow_sweep_chunks = w->slow_sweep_time / w->chunk_ms;
    }
    std::vector<double> g = idle.gaps;
    std::sort(g.begin(), g.end());
    const double idleMedian = g[g.size() / 2];
    report(idle, idleMedian);
    for (const Phase* p : {&start, &stop, &restart, &end}) report(*p, idleMedian);
    if (quiet->shown != 0) std::printf("(%d message boxes were shown: a run failed)\n", quiet->shown);
    return 0;
}
