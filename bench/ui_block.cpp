// How long the device keeps the window's UI thread from its event loop: a
// 1 ms timer on the UI thread notes its longest gap while the window, on the
// real device against the private sound server, starts a fast sweep, stops,
// restarts on a speed change, plays a short slow sweep to its end, opens
// the Output menu (which lists the devices without waiting for them), and
// starts a WAV export from the window with its menu bar; then opens the
// Measure window, measures the sink's loopback, cancels one measurement
// mid-sweep and changes the smoothing. Run by
// bench/perf.sh; needs PULSE_SERVER. Prints one line per phase: the median and
// the largest of the rounds' longest gaps less the timer's period, beside the
// same figure for the window sitting idle (what the machine's load alone
// costs); then the same lines less the machine's own stalls (StallWatch), and
// how many such stalls there were; then the same lines less the time the UI
// thread slept in its event loop's own wait (LoopWaits): a timer that fires
// late because the machine woke the thread late is not the thread blocked.
// KESTRANE_UI_BLOCK_TRACE=1 also prints, for each gap over 3 ms, the events
// handled in it (type, receiver's class, [ms]): where a block comes from.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/measure_window.h"
#include "app/output_menu.h"
#include "platform/device/pulse_sink.h"
#include "platform/qt/dialogs.h"
#include "platform/device/wave_out.h"
#include "ui/generator_window.h"
#include "../tests/player/player_test_access.h"
#include "widgets/widgets.h"

namespace {

class QuietDialogs : public Dialogs {
public:
    void showMessage(const std::wstring&) override { ++shown; }
    void messageDlgWarning(const std::wstring&) override { ++shown; }
    int shown = 0;
};

using Clock = std::chrono::steady_clock;
using Span = std::pair<Clock::time_point, Clock::time_point>;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The machine's own stalls: a plain thread (no Qt, no device) that sleeps
// 1 ms at a time notes every gap longer than 5 ms. On a virtual machine whose
// host holds its CPUs back, every thread of the guest stops at once, an idle
// one too (here: 1 ms sleeps overslept by 100 ms with the thread neither
// running nor waiting for a CPU in the guest); that part of a gap on the UI
// thread is not the device's.
class StallWatch {
public:
    StallWatch() : m_thread([this] { run(); }) {}
    ~StallWatch() {
        m_stop = true;
        m_thread.join();
    }
    // How much of `gap` fell inside stalls seen here.
    Clock::duration overlap(const Span& gap) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        Clock::duration covered{};
        for (const Span& stall : m_stalls) {
            const auto from = std::max(gap.first, stall.first);
            const auto to = std::min(gap.second, stall.second);
            if (to > from) covered += to - from;
        }
        return covered;
    }
    // Stalls longer than `over` since the start, and the longest.
    std::pair<int, double> count(Clock::duration over) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        double longest = 0;
        for (const Span& stall : m_stalls) {
            if (stall.second - stall.first > over) ++n;
            longest = std::max(longest, ms(stall.second - stall.first));
        }
        return {n, longest};
    }

private:
    void run() {
        auto last = Clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = Clock::now();
            if (now - last > std::chrono::milliseconds(5)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stalls.emplace_back(last, now);
            }
            last = now;
        }
    }

    mutable std::mutex m_mutex;
    std::vector<Span> m_stalls;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The spans the UI thread spent in its event loop's wait for the next event:
// the poll of the thread's GLib main context (Qt's dispatcher on Linux, the
// nested loops of a bounded stop included). Time asleep there is the thread
// free, however late the kernel wakes it.
class LoopWaits {
public:
    LoopWaits() {
        s_self = this;
        g_main_context_set_poll_func(g_main_context_default(), &LoopWaits::poll);
    }
    ~LoopWaits() {
        g_main_context_set_poll_func(g_main_context_default(), nullptr);
        s_self = nullptr;
    }
    // Whether the loop's waits are seen at all (a dispatcher without GLib is not).
    bool seen() const { return !m_waits.empty(); }
    Clock::duration overlap(const Span& gap) const {
        Clock::duration covered{};
        for (auto it = m_waits.rbegin(); it != m_waits.rend() && it->second > gap.first; ++it) {
            const auto from = std::max(gap.first, it->first);
            const auto to = std::min(gap.second, it->second);
            if (to > from) covered += to - from;
        }
        return covered;
    }

private:
    static gint poll(GPollFD* fds, guint count, gint timeout) {
        const auto from = Clock::now();
        const gint ready = g_poll(fds, count, timeout);
        if (s_self != nullptr) s_self->note({from, Clock::now()});
        return ready;
    }
    void note(const Span& wait) {
        // Only the last seconds matter to a gap; older waits are dropped.
        if (m_waits.size() >= 200000) m_waits.erase(m_waits.begin(), m_waits.begin() + 100000);
        m_waits.push_back(wait);
    }

    static LoopWaits* s_self;
    std::vector<Span> m_waits;  // UI thread only: the default context is iterated there alone
};
LoopWaits* LoopWaits::s_self = nullptr;

// What the UI thread handled, for KESTRANE_UI_BLOCK_TRACE: each event that
// took over 0.1 ms, by when it began.
struct HandledEvent {
    Clock::time_point at;
    double took;  // [ms]
    int type;
    const char* receiver;
};

class TracingApplication : public QApplication {
public:
    TracingApplication(int& argc, char** argv) : QApplication(argc, argv), m_on(std::getenv("KESTRANE_UI_BLOCK_TRACE") != nullptr) {}
    bool notify(QObject* receiver, QEvent* event) override {
        if (!m_on) return QApplication::notify(receiver, event);
        const auto from = Clock::now();
        const int type = event->type();
        const char* name = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        const double took = ms(Clock::now() - from);
        if (took > 0.1 && m_events.size() < 1000000) m_events.push_back({from, took, type, name});
        return handled;
    }
    void printGap(const char* phase, const Span& gap) const {
        if (!m_on) return;
        std::fprintf(stderr, "%s: a gap of %.2f ms:", phase, ms(gap.second - gap.first));
        for (const HandledEvent& e : m_events)
            if (e.at >= gap.first && e.at < gap.second)
                std::fprintf(stderr, " [+%.2f event %d to %s, %.2f ms]", ms(e.at - gap.first), e.type, e.receiver, e.took);
        std::fprintf(stderr, "\n");
    }

private:
    const bool m_on;
    std::vector<HandledEvent> m_events;
};

// The gaps between ticks of a 1 ms timer on the UI thread since restart(). [ms]
class GapWatch {
public:
    GapWatch(const StallWatch& stalls, const LoopWaits& waits) : m_stalls(stalls), m_waits(waits) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (now - m_last > std::chrono::milliseconds(2)) m_gaps.emplace_back(m_last, now);
            m_last = now;
        });
        m_timer.start();
    }
    void restart() {
        m_last = Clock::now();
        m_gaps.clear();
    }
    enum class Less { nothing, stalls, loopWaits };
    // The longest gap less the timer's 1 ms; also counts the gap still open
    // now. Less the part of each gap that the machine stalled for, or that
    // the thread slept in its event loop's wait.
    double longestMs(Less less = Less::nothing) const {
        double worst = 0;
        for (const Span& gap : gaps()) {
            auto length = gap.second - gap.first;
            if (less == Less::stalls) length -= m_stalls.overlap(gap);
            // The timer's own period is spent waiting too; it is taken off below.
            if (less == Less::loopWaits) length -= std::max(Clock::duration{}, m_waits.overlap(gap) - std::chrono::milliseconds(1));
            worst = std::max(worst, ms(length));
        }
        return std::max(0.0, worst - 1.0);
    }
    std::vector<Span> gaps() const {
        std::vector<Span> all = m_gaps;
        all.emplace_back(m_last, Clock::now());
        return all;
    }

private:
    const StallWatch& m_stalls;
    const LoopWaits& m_waits;
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    std::vector<Span> m_gaps;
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
    explicit Phase(std::string phaseName) : name(std::move(phaseName)) {}
    std::string name;
    std::vector<double> gaps;        // [ms] each round's longest gap
    std::vector<double> lessStalls;  // [ms] the same less the machine's stalls
    std::vector<double> lessWaits;   // [ms] the same less the event loop's waits
    void note(const GapWatch& watch, const TracingApplication& app) {
        gaps.push_back(watch.longestMs());
        lessStalls.push_back(watch.longestMs(GapWatch::Less::stalls));
        lessWaits.push_back(watch.longestMs(GapWatch::Less::loopWaits));
        for (const Span& gap : watch.gaps())
            if (gap.second - gap.first > std::chrono::milliseconds(3)) app.printGap(name.c_str(), gap);
    }
};

double median(std::vector<double> g) {
    std::sort(g.begin(), g.end());
    return g.empty() ? 0 : g[g.size() / 2];
}

void report(const std::string& name, std::vector<double> g, double idleMedian) {
    std::sort(g.begin(), g.end());
    const double m = median(g);
    std::printf("| UI thread's longest block: %s | %.1f ms | %.1f-%.1f | the window idle, same timer | %.1f ms | %.2f | <= 3 ms every round | %zu |\n",
                name.c_str(), m, g.empty() ? 0 : g.front(), g.empty() ? 0 : g.back(), idleMedian,
                idleMedian > 0 ? m / idleMedian : 0.0, g.size());
}

}  // namespace

int main(int argc, char** argv) {
    TracingApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    auto dialogs = std::make_unique<QuietDialogs>();
    QuietDialogs* quiet = dialogs.get();
    setDialogs(std::move(dialogs));
    useServerWaveSink();
    TfVireno window;
    window.show();
    TfVireno* w = &window;
    OutputMenu menu(&window);
    StallWatch stalls;
    LoopWaits waits;
    GapWatch watch(stalls, waits);
    runFor(500);

    // The window's first pink noise at the output's rate (48 kHz on a server
    // started with KESTRANE_SINK_RATE=48000): its loop is made once a run, at
    // the first play, so this is one round a run. The button clicked, then
    // 300 ms while the noise starts; then off again.
    Phase firstPink{"the first pink noise at " + std::to_string(outputPlayRate()) + " Hz, on, +300 ms (one a run)"};
    w->chooseNoise(NoiseKind::pink);
    runFor(100);
    watch.restart();
    w->btnAddWhiteNoiseClick(nullptr);
    runFor(300);
    firstPink.note(watch, app);
    if (!w->WhiteRunning()) std::printf("(the pink noise did not play)\n");
    w->btnAddWhiteNoiseClick(nullptr);
    w->chooseNoise(NoiseKind::white);
    runFor(100);

    Phase idle{"idle"}, start{"Start (fast sweep) and its first 500 ms"}, stop{"Stop to the window idle, +200 ms"},
        restart{"Restart (speed change while playing), +500 ms"}, end{"a slow sweep's last second, its end, +300 ms"},
        menuOpen{"opening the Output menu, +300 ms"};
    auto click = [&] { w->btnStartClick(w->btnStart); };
    for (int r = 0; r < reps; ++r) {
        watch.restart();
        runFor(500);
        idle.note(watch, app);

        choose(w->grpSweepSpeed, "Fast (smooth)");
        runFor(100);
        watch.restart();
        click();
        runFor(500);
        start.note(watch, app);

        watch.restart();
        click();
        waitFor([&] { return PlayerTestAccess::device(w->player()) == 0; }, 5000);
        runFor(200);
        stop.note(watch, app);

        click();
        runFor(500);
        watch.restart();
        choose(w->grpSweepSpeed, "Fast (stepped)");
        runFor(500);
        restart.note(watch, app);
        click();
        waitFor([&] { return PlayerTestAccess::device(w->player()) == 0; }, 5000);

        // A slow sweep shortened to 8 chunks (2 s): its end is what matters.
        choose(w->grpSweepSpeed, "Slow");
        runFor(100);
        const std::int32_t wholeSweep = PlayerTestAccess::slowSweepChunks(w->player());
        PlayerTestAccess::slowSweepChunks(w->player()) = 8;
        click();
        waitFor([&] { return w->player().stream().buffers_played() >= 4; }, 5000);
        watch.restart();
        waitFor([&] { return PlayerTestAccess::device(w->player()) == 0; }, 5000);
        runFor(300);
        end.note(watch, app);
        PlayerTestAccess::slowSweepChunks(w->player()) = wholeSweep;

        watch.restart();
        menu.popup(window.mapToGlobal(QPoint(0, 0)));
        runFor(300);
        menuOpen.note(watch, app);
        menu.hide();
        runFor(100);
    }

    // Starting an export, as File > Export WAV does once the file is named:
    // the rendering and the writing are another thread's. Cancelled after
    // the 500 ms watched, so that no round fills the disk.
    Phase exportStart{"starting an export (600 s), +500 ms"};
    {
        MainWindow exporter;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.wav"));
        for (int r = 0; r < reps; ++r) {
            runFor(100);
            watch.restart();
            exporter.startExport(path, 600.0);
            runFor(500);
            exportStart.note(watch, app);
            exporter.cancelExport();
            waitFor([&] { return !exporter.exportRunning(); }, 10000);
        }
    }

    // The Measure window, measuring the null sink's loopback with a 1 s sweep:
    // opening it, starting, the result drawn, a cancel mid-sweep, a change of
    // smoothing redrawing every curve.
    Phase measureOpen{"opening the Measure window, +300 ms"}, measureStart{"Measure (1 s sweep) and its first 500 ms"},
        measureEnd{"a measurement's end, its result drawn, +300 ms"}, measureCancel{"Cancel mid-sweep, +200 ms"},
        measureSmoothing{"a change of smoothing, every curve redrawn, +300 ms"};
    {
        const char* sink = std::getenv("PULSE_SINK");
        const std::string output = sink != nullptr ? sink : "kestrane_null";
        MeasureChoices choices;
        choices.outputId = output;
        choices.inputId = output + ".monitor";
        choices.sweep.seconds = 1.0;
        for (int r = 0; r < reps; ++r) {
            runFor(100);
            watch.restart();
            MeasureWindow measure;
            measure.show();
            runFor(300);
            measureOpen.note(watch, app);
            measure.setChoices(choices);
            runFor(100);

            watch.restart();
            measure.startMeasurement();
            runFor(500);
            measureStart.note(watch, app);
            waitFor([&] { return measure.measurementState() == MeasurementSessionState::analysing || !measure.measuring(); },
                    10000);
            watch.restart();
            waitFor([&] { return !measure.measuring(); }, 10000);
            runFor(300);
            measureEnd.note(watch, app);

            measure.startMeasurement();
            runFor(500);
            watch.restart();
            measure.cancelMeasurement();
            runFor(200);
            measureCancel.note(watch, app);

            watch.restart();
            measure.setSmoothing(r % 2 == 0 ? measure::Smoothing::third : measure::Smoothing::twentyFourth);
            runFor(300);
            measureSmoothing.note(watch, app);
        }
    }

    const std::vector<const Phase*> phases{&firstPink, &idle,        &start,        &stop,       &restart,       &end,
                                           &menuOpen,    &exportStart,  &measureOpen, &measureStart, &measureEnd,
                                           &measureCancel, &measureSmoothing};
    const double idleMedian = median(idle.gaps);
    for (const Phase* p : phases) report(p->name, p->gaps, idleMedian);
    // The rows again without what the machine stalled for: the device's part.
    const double idleLessStalls = median(idle.lessStalls);
    for (const Phase* p : phases) report(p->name + ", less the machine's stalls", p->lessStalls, idleLessStalls);
    if (waits.seen()) {
        // The rows again without the time the thread slept in its event loop:
        // what kept it from handling events, its own work and waits.
        const double idleLessWaits = median(idle.lessWaits);
        for (const Phase* p : phases) report(p->name + ", less the event loop's waits", p->lessWaits, idleLessWaits);
    } else {
        std::printf("(the event loop's waits were not seen: Qt's event dispatcher does not use GLib here)\n");
    }
    const auto [count, longest] = stalls.count(std::chrono::milliseconds(20));
    std::printf("machine stalls (a plain thread's 1 ms sleep overslept by more than 20 ms): %d, the longest %.1f ms\n",
                count, longest);
    if (quiet->shown != 0) std::printf("(%d message boxes were shown: a run failed)\n", quiet->shown);
    return 0;
}
