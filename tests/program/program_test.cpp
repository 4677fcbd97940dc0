// The built program as a user meets it: a real window on a virtual X display,
// driven by keys and clicks, heard through the private sound server's null sink.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/signal.h"
#include "second_sink.h"
#include "sweep_follow.h"
#include "wave_monitor.h"

namespace {
// [px] The status line's fixed height (LevelStatus::kHeight; this test does not link the window).
constexpr int kStatusLineHeight = 20;
}  // namespace

namespace {

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A test that dies must not leave its display, program or recorder running
// into the next test's sink.
void endWithThisProcess(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The sink's monitor, recorded for as long as the recorder lives; parec asks
// for 20 ms blocks.
constexpr int kRecordLatencyMs = 20;
std::string testSinkName() {
    std::string why;
    return testSink(why);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(env("PULSE_SERVER").isEmpty())
            << "PULSE_SERVER is not set: run through scripts/test.sh, which starts the private sound server";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is missing";
        // -displayfd picks a free display and tells us which.
        endWithThisProcess(m_xvfb);
        endWithThisProcess(m_program);
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        ASSERT_TRUE(m_xvfb.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        while (!m_xvfb.canReadLine() && clock.elapsed() < 10000) m_xvfb.waitForReadyRead(100);
        const QString number = QString::fromLatin1(m_xvfb.readLine()).trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        m_display = QStringLiteral(":") + number;

        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        beforeStart(e);
        m_program.setProcessEnvironment(e);
        m_program.start(QStringLiteral(KESTRANE_BINARY), {});
        ASSERT_TRUE(m_program.waitForStarted(5000));
        m_window = waitForWindow();
        ASSERT_FALSE(m_window.isEmpty())
            << "the window did not appear"
            << (m_program.state() == QProcess::NotRunning
                    ? " (the program exited with " + std::to_string(m_program.exitCode()) + ": " +
                          m_program.readAllStandardError().toStdString() + ")"
                    : std::string(" (the program runs)"));
        // No window manager runs on the virtual display: give the window the
        // keyboard ourselves, then type as a user would (XTEST).
        QThread::msleep(500);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
        QThread::msleep(200);
    }
    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(5000)) m_program.kill();
        }
        m_xvfb.terminate();
        m_xvfb.waitForFinished(3000);
    }

    // A fixture's own set-up of the program's environment, before it starts.
    virtual void beforeStart(QProcessEnvironment&) {}

    QByteArray xdotool(const QStringList& args) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        QByteArray out = p.readAllStandardOutput();
        if (out.endsWith('\n')) out.chop(1);
        return out;
    }
    QString waitForWindow() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            const QByteArray id = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("K e s t r a n e")});
            if (!id.isEmpty()) return QString::fromLatin1(id.split('\n').first());
            QThread::msleep(100);
        }
        return {};
    }
    void keys(const QStringList& names) {
        for (const QString& key : names) {
            xdotool({QStringLiteral("key"), key});
            QThread::msleep(150);
        }
    }
    // Clicks at (x, y) of the generator's client area, which lies below the
    // menu bar: the window is the client area's 388 pixels high plus the bar
    // and the status line below, kStatusLineHeight high.
    void clickClient(int x, int y) {
        const QByteArray shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
        int menuBar = 0;
        for (const QByteArray& line : shell.split('\n'))
            if (line.startsWith("HEIGHT=")) menuBar = line.mid(7).toInt() - 388 - kStatusLineHeight;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x), QString::number(y + menuBar),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
    QString windowName() {
        return QString::fromUtf8(xdotool({QStringLiteral("getwindowname"), m_window}));
    }

    QProcess m_xvfb;
    QProcess m_program;
    QString m_display;
    QString m_window;
};

// Index of the first non-zero sample at or after `from`, or -1.
long firstSound(const std::vector<std::int16_t>& s, std::size_t from = 0) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] != 0) return static_cast<long>(i);
    return -1;
}

std::vector<std::int16_t> waitForSound(MonitorRecorder& recorder, int timeoutMs, std::size_t samplesAfterSound) {
    QElapsedTimer clock;
    clock.start();
    std::vector<std::int16_t> s;
    while (clock.elapsed() < timeoutMs) {
        s = recorder.samples();
        const long first = firstSound(s);
        if (first >= 0 && s.size() >= static_cast<std::size_t>(first) + samplesAfterSound) break;
        QThread::msleep(50);
    }
    return s;
}

bool holeWithin(const std::vector<bool>& hole, std::size_t fromFrame, std::size_t frames) {
    for (std::size_t f = fromFrame; f < fromFrame + frames && f < hole.size(); ++f)
        if (hole[f]) return true;
    return false;
}

// The slow sweep with markers as the renderer makes it at `rate` (Wide range,
// Log law, 12 dB below full scale on both channels): 180 chunks, a silent one
// in place of the tone at every new half-octave band, the phases carried on
// across it.
std::vector<std::int16_t> renderedSlowSweepWithMarkers(std::int32_t rate, int& silentChunks) {
    const double level = std::pow(10.0, -12.0 / 20.0);
    std::vector<audio_sample> left(kSineTableLength), right(kSineTableLength);
    BuildSineTable(level, left.data());
    BuildSineTable(level, right.data());
    const StreamPlan plan = PlanStream(slow, logarithmic, 20, 20000, kSlowSweepChunks, kChunkMs, rate);
    const std::int32_t frames = ChunkFrames(rate);
    std::vector<std::int16_t> sweep;
    std::vector<audio_sample> chunk(2 * std::size_t(frames));
    std::uint32_t leftPhase = 0;
    std::uint32_t rightPhase = 0;
    std::int32_t band = HalfOctaveIndex(plan.chunk_freq.front());
    silentChunks = 0;
    for (double f : plan.chunk_freq) {
        if (HalfOctaveIndex(f) != band) {
            band = HalfOctaveIndex(f);
            std::fill(chunk.begin(), chunk.end(), audio_sample{0});
            ++silentChunks;
        } else {
            RenderTone(left.data(), right.data(), chunk.data(), f, leftPhase, 0, frames, rate);
            RenderTone(right.data(), right.data(), chunk.data(), f, rightPhase, 0, frames, rate);
        }
        sweep.insert(sweep.end(), chunk.begin(), chunk.end());
    }
    return sweep;
}

// The default fast (smooth, log) sweep's loop at `rate` as the renderer makes
// it, 12 dB below full scale: 1000 steps from 20 Hz to 20 kHz, whole frames
// only (57319 at 44100 Hz).
std::vector<std::int16_t> renderedFastLoop(std::int32_t rate) {
    const double level = std::pow(10.0, -12.0 / 20.0);
    std::vector<audio_sample> left(kSineTableLength), right(kSineTableLength);
    BuildSineTable(level, left.data());
    BuildSineTable(level, right.data());
    std::vector<audio_sample> loop(std::size_t(BufferSamples(rate)), 0);
    const std::int32_t frames =
        RenderFastSweep(loop.data(), 1000, 20, 20000, logarithmic, left.data(), right.data(), BufferSamples(rate), rate).frames;
    loop.resize(static_cast<std::size_t>(frames) * 2);
    return loop;
}

// Which server the tests run on, and at what rate (scripts/sound-server.sh
// says so in its env).
QString soundServer() {
    const QString server = env("KESTRANE_SOUND_SERVER");
    return (server.isEmpty() ? QStringLiteral("pulseaudio") : server) + QStringLiteral(" at ") + QString::number(sinkRate()) +
           QStringLiteral(" Hz");
}

// The longest run of frames that arrived without a hole in either channel, of
// a sweep `total` frames long. [frames]
std::size_t longestWholeStretch(const FollowedStereo& f, std::size_t total) {
    std::vector<std::pair<std::size_t, std::size_t>> holes;  // [frame, resumes]
    for (const Followed* c : {&f.left, &f.right})
        for (const Hole& h : c->holes) holes.emplace_back(h.frame, h.resumes);
    std::sort(holes.begin(), holes.end());
    std::size_t longest = 0;
    std::size_t from = std::max(f.left.lostAtStart, f.right.lostAtStart);
    for (const auto& [frame, resumes] : holes) {
        if (frame > from) longest = std::max(longest, frame - from);
        from = std::max(from, resumes);
    }
    return std::max(longest, total > from ? total - from : 0);
}

// A second null sink on the same server, for a reference stream played beside
// the program's; unloaded when done.
class ReferenceSink {
public:
    ReferenceSink() {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                              QStringLiteral("sink_name=") + name(), QStringLiteral("format=s16le"),
                                              QStringLiteral("rate=") + QString::number(sinkRate()),
                                              QStringLiteral("channels=2")});
        pactl.waitForFinished(10000);
        m_module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    }
    ~ReferenceSink() {
        if (m_module.isEmpty()) return;
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
        pactl.waitForFinished(10000);
    }
    bool loaded() const { return !m_module.isEmpty(); }
    static QString name() { return QStringLiteral("kestrane_reference"); }

private:
    QString m_module;
};

}  // namespace

TEST_F(ProgramTest, EnterPlaysTheDefaultFastSweepSampleForSampleAndEnterStopsIt) {
    EXPECT_EQ(windowName(), QStringLiteral("   K e s t r a n e   V 2.0"));

    // What the default run must sound like: the loop of the fast (smooth) log
    // sweep at 12 dB below full scale, at the sink's rate.
    const std::int32_t rate = sinkRate();
    const std::vector<std::int16_t> loop = renderedFastLoop(rate);
    const long loopSound = firstSound(loop);
    ASSERT_GT(loopSound, 0);

    MonitorRecorder recorder(testSinkName(), kRecordLatencyMs, 2, {}, rate);
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 2000, 2);
    std::ptrdiff_t first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink within 2 s";
    s = waitForSound(recorder, 6000, 2 * loop.size() + 4096);
    first = firstSound(s);
    // The recording may have begun in the middle of a pass: align on the
    // start of the loop's sound, found by its first 400 samples.
    const auto marker = std::search(s.begin(), s.end(), loop.begin() + loopSound, loop.begin() + loopSound + 400);
    ASSERT_NE(marker, s.end()) << "the start of the sweep never arrived unchanged";
    first = marker - s.begin();
    ASSERT_EQ(first % 2, loopSound % 2) << "channels swapped";
    // Four passes: on a busy machine both servers leave holes in any stream
    // (pacat's too), which are reported, not failed on; a whole pass must
    // still arrive unchanged.
    std::vector<std::int16_t> expected;
    for (std::size_t k = 0; k < 4 * loop.size(); ++k) expected.push_back(loop[(std::size_t(loopSound) + k) % loop.size()]);
    s = waitForSound(recorder, 10000, loop.size() + expected.size());
    ASSERT_GE(s.size(), std::size_t(first) + expected.size());
    FollowedStereo heard = followStereo(std::vector<std::int16_t>(s.begin() + first, s.end()), expected);
    // Holes the server inserted delay the end.
    for (clock.start(); (heard.left.ranOut || heard.right.ranOut) && clock.elapsed() < 10000;) {
        QThread::msleep(500);
        s = recorder.samples();
        heard = followStereo(std::vector<std::int16_t>(s.begin() + first, s.end()), expected);
    }
    std::cout << "holes at the sink on " << soundServer().toStdString() << ", fast loop:\n    " << describe(heard, false) << std::endl;
    EXPECT_FALSE(heard.broken()) << "the loop did not arrive sample for sample";
    EXPECT_TRUE(heard.inStep()) << "the channels";
    EXPECT_GE(longestWholeStretch(heard, expected.size() / 2), loop.size() / 2) << "no whole pass arrived without a hole";

    keys({QStringLiteral("Return")});
    // The recorder's pipe lags behind the sink; well after the stop, what
    // arrives is silence.
    QThread::msleep(1500);
    const std::size_t stoppedAt = recorder.samples().size();
    QThread::msleep(600);
    s = recorder.samples();
    ASSERT_GT(s.size(), stoppedAt + std::size_t(rate) / 5);
    EXPECT_EQ(firstSound(s, stoppedAt), -1) << "still playing after Stop";
}

TEST_F(ProgramTest, SlowSweepWithMarkersArrivesAsExportedChunkForChunkWithTwentySilentChunks) {
    const std::int32_t rate = sinkRate();
    const std::size_t chunkFrames = std::size_t(ChunkFrames(rate));
    int silentChunks = 0;
    const std::vector<std::int16_t> rendered = renderedSlowSweepWithMarkers(rate, silentChunks);
    ASSERT_EQ(silentChunks, 20);
    // The export of the same choices is the renderer's sweep, and the sink's
    // recording is followed against the export: the file and a live run are
    // one signal.
    const std::vector<std::int16_t> sweep =
        exportedSamples({QStringLiteral("--speed"), QStringLiteral("slow"), QStringLiteral("--markers")});
    ASSERT_EQ(sweep.size(), rendered.size());
    const auto exportMismatch = std::mismatch(sweep.begin(), sweep.end(), rendered.begin());
    ASSERT_EQ(exportMismatch.first, sweep.end())
        << "the export differs from the renderer at sample " << (exportMismatch.first - sweep.begin());

    // pacat plays the same sweep into a second sink at the program's latency
    // (2048 frames), at the same time: its holes say what the server does to
    // any stream in this run, beside the program's.
    ReferenceSink reference;
    ASSERT_TRUE(reference.loaded()) << "pactl could not load a second null sink";
    QTemporaryDir scratch;
    const QString sweepFile = scratch.filePath(QStringLiteral("sweep.raw"));
    {
        QFile file(sweepFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(sweep.data()), qint64(sweep.size() * 2));
    }
    MonitorRecorder referenceRecorder(ReferenceSink::name().toStdString(), kRecordLatencyMs, 2, {}, rate);
    QProcess pacat;
    endWithThisProcess(pacat);

    // Focus starts in the range group: Tab to the law group, Tab to the speed
    // group, Down twice to "Slow", Tab to F1, F2, then the marker box.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Tab"),
          QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    MonitorRecorder recorder(testSinkName(), kRecordLatencyMs, 2, {}, rate);
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    pacat.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("-d"), ReferenceSink::name(),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=") + QString::number(rate),
                                          QStringLiteral("--channels=2"), QStringLiteral("--latency=8192"),
                                          QStringLiteral("--process-time=2048"), sweepFile});
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2);
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    // The sweep lasts 180 chunks of a quarter of a second (11025 frames at
    // 44100 Hz); wait for it and a second more.
    const std::size_t sweepSamples = 180u * chunkFrames * 2;
    const std::size_t second = 2u * std::size_t(rate);  // [samples]
    QElapsedTimer clock;
    clock.start();
    while (s.size() < std::size_t(first) + sweepSamples + second && clock.elapsed() < 90000) {
        QThread::msleep(200);
        s = recorder.samples();
    }
    ASSERT_GE(s.size(), std::size_t(first) + sweepSamples + second);
    // Holes the server inserted delay the end: wait for the whole sweep and a
    // second after it.
    for (Followed f = follow(channel(s, 0), channel(sweep, 0));
         (f.ranOut || (!f.brokenAt && s.size() / 2 < f.endAt + std::size_t(rate) * 11 / 10)) && clock.elapsed() < 90000;
         f = follow(channel(s, 0), channel(sweep, 0))) {
        QThread::msleep(200);
        s = recorder.samples();
    }
    // Markers are runs of silent frames one chunk long (longer by a hole
    // beside one); a tone never is silent for more than a frame or two.
    const Followed left = follow(channel(s, 0), channel(sweep, 0));
    std::size_t holeSilence = 0;
    for (const Hole& h : left.holes) holeSilence += h.silence;
    int markers = 0;
    std::size_t run = 0;
    std::size_t lastSound = std::size_t(first);
    for (std::size_t i = std::size_t(first) & ~std::size_t(1); i + 1 < s.size(); i += 2) {
        if (s[i] == 0 && s[i + 1] == 0) {
            ++run;
            continue;
        }
        if (run >= chunkFrames - 200 && run <= chunkFrames + 200 + holeSilence) ++markers;
        run = 0;
        lastSound = i;
    }

    // Every chunk arrives as rendered and in order, the silent ones in place.
    const FollowedStereo program = followStereo(s, sweep);
    pacat.waitForFinished(10000);
    QThread::msleep(500);  // pacat's tail reaches the monitor
    referenceRecorder.stop();
    const FollowedStereo byPacat = followStereo(referenceRecorder.samples(), sweep);
    std::cout << "holes at the sink on " << soundServer().toStdString() << ", slow sweep:\n  program\n    " << describe(program, true)
              << "\n  pacat, same run\n    " << describe(byPacat, true) << std::endl;
    EXPECT_FALSE(program.broken()) << "the program's sweep";
    EXPECT_TRUE(program.inStep()) << "the program's channels";
    EXPECT_FALSE(byPacat.broken()) << "pacat's sweep (the server, not the program)";
    EXPECT_EQ(markers, 20) << "runs of one silent chunk (a hole next to a marker lengthens it)";
    // It ends by itself, 45 s after it began (give or take the first lost
    // milliseconds of the stream and the holes' silence), and silence follows.
    const double seconds = (double(lastSound - std::size_t(first)) / 2.0 - double(program.left.gained())) / rate;
    EXPECT_NEAR(seconds, 45.0, 0.1);
    EXPECT_GE(run, std::size_t(rate));
}

TEST_F(ProgramTest, SteadyToneArrivesAsExportedAndALevelChangeApplesAboutASecondLater) {
    const std::int32_t rate = sinkRate();
    // Its first two seconds as the export of the same choices writes them.
    const std::vector<std::int16_t> tone =
        exportedSamples({QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--seconds"), QStringLiteral("2")});
    ASSERT_EQ(tone.size(), 2u * 2 * std::size_t(rate));
    // Speed group: Tab, Tab, then Down four times to "No sweep".
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down")});
    MonitorRecorder recorder(testSinkName(), kRecordLatencyMs, 2, {}, rate);
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 6000, tone.size() + std::size_t(rate));
    const long first = firstSound(s);
    ASSERT_GE(first, 0);
    const FollowedStereo heard = followStereo(s, tone);
    std::cout << "holes at the sink on " << soundServer().toStdString() << ", steady tone:\n    " << describe(heard, true) << std::endl;
    EXPECT_FALSE(heard.broken()) << "the steady tone did not arrive as exported";
    EXPECT_TRUE(heard.inStep()) << "the channels";
    const double before = rms(s, static_cast<std::size_t>(first), std::size_t(rate));
    EXPECT_NEAR(before, 32767 * std::pow(10.0, -12.0 / 20.0) / std::sqrt(2.0), 200);

    // Focus to the left level slider: click it, then End (full attenuation, 26 dB).
    clickClient(360, 60);
    QThread::msleep(200);
    const std::size_t changedAt = recorder.samples().size();
    keys({QStringLiteral("End")});
    QThread::msleep(3000);
    s = recorder.samples();
    ASSERT_GT(s.size(), changedAt + 3 * std::size_t(rate));
    // Within half a second of the change it still sounds as before...
    const std::size_t window = std::size_t(rate) / 5;  // [samples] 100 ms
    EXPECT_NEAR(rms(s, changedAt, window), before, 0.1 * before);
    // ...and two seconds later it is quieter.
    EXPECT_LT(rms(s, changedAt + 4 * std::size_t(rate), window), 0.5 * before);
}

namespace {
// Frequency of the left channel over `frames` frames from frame `from` of a
// recording at `rate`, by interpolated rising zero crossings. [Hz]
double leftFrequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t frames, std::int32_t rate) {
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (std::size_t f = from + 1; f < from + frames && 2 * f < s.size(); ++f) {
        const double a = s[2 * (f - 1)], b = s[2 * f];
        if (a < 0 && b >= 0) {
            const double at = double(f - 1) + (-a) / (b - a);
            if (firstCrossing < 0) firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * double(rate) / (lastCrossing - firstCrossing);
}
}  // namespace

TEST_F(ProgramTest, ManualToneStepsOnceAfterPageUpOnTheStartButton) {
    // HF range (1000..15000 Hz), then Manual: the sliders stand at the bottom, F1.
    keys({QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down")});
    const std::int32_t rate = sinkRate();
    const std::size_t window = std::size_t(rate) / 20;  // [frames] 50 ms
    MonitorRecorder recorder(testSinkName(), kRecordLatencyMs, 2, {}, rate);
    QThread::msleep(300);
    // A click on Start starts the tone and gives the button the focus, where
    // Page Up works.
    clickClient(48, 356);
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2 * std::size_t(rate));
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    xdotool({QStringLiteral("key"), QStringLiteral("Prior")});
    QThread::msleep(2500);
    s = recorder.samples();
    const std::size_t firstFrame = std::size_t(first) / 2 + window;
    const std::size_t lastFrame = s.size() / 2 - window;
    ASSERT_GT(lastFrame, firstFrame + 3 * std::size_t(rate));

    // Frequencies are measured where the server left no hole.
    const std::vector<bool> hole = holeFrames(s);
    const std::size_t span = 4 * window;  // [frames] 200 ms
    std::size_t early = firstFrame;
    while (holeWithin(hole, early, span) && early + span < lastFrame) early += window;
    std::size_t late = lastFrame - span;
    while (holeWithin(hole, late, span) && late > firstFrame) late -= window;
    ASSERT_LT(early, late) << "holes everywhere";
    const double step = std::exp(std::log(15000.0 / 1000.0) / 179.0);
    EXPECT_NEAR(leftFrequency(s, early, span, rate), 1000.0, 0.5);
    EXPECT_NEAR(leftFrequency(s, late, span, rate), 1000.0 * step, 0.5);
    // Every window of 50 ms plays one of the two frequencies, apart from the
    // one that holds the change.
    int between = 0;
    int withHoles = 0;
    for (std::size_t f = firstFrame; f + window < lastFrame; f += window) {
        if (holeWithin(hole, f, window)) {
            ++withHoles;
            continue;
        }
        const double hz = leftFrequency(s, f, window, rate);
        if (std::abs(hz - 1000.0) > 1.5 && std::abs(hz - 1000.0 * step) > 1.5) ++between;
    }
    EXPECT_LE(between, 1) << withHoles << " windows with holes left out";
}

TEST_F(ProgramTest, NoiseButtonPlaysAlongsideTheToneAndOutlivesIt) {
    // No sweep: a steady 20 Hz tone at 12 dB below full scale.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down")});
    const std::int32_t rate = sinkRate();
    MonitorRecorder recorder(testSinkName(), kRecordLatencyMs, 2, {}, rate);
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2 * std::size_t(rate));
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    const double tone = rms(s, std::size_t(first), std::size_t(rate));
    EXPECT_NEAR(tone, 32767 * std::pow(10.0, -12.0 / 20.0) / std::sqrt(2.0), 200);

    auto click = [&](int x, int y) { clickClient(x, y); };
    auto rmsOfNext = [&](int ms) {
        QThread::msleep(1500);  // past the recorder's lag
        const std::size_t from = recorder.samples().size();
        QThread::msleep(ms);
        return rms(recorder.samples(), from, std::size_t(ms) * 2 * std::size_t(rate) / 1000);
    };
    click(239, 230);  // White noise on, over the tone
    const double both = rmsOfNext(500);
    EXPECT_GT(both, 2 * tone);
    click(48, 356);  // Stop the generator: the noise plays on
    const double noise = rmsOfNext(500);
    EXPECT_GT(noise, 2 * tone);
    EXPECT_LT(noise, both + 1000);
    click(239, 230);  // Noise off: silence
    EXPECT_EQ(rmsOfNext(500), 0.0);
}

TEST_F(ProgramTest, ExportedFastLoopIsWhatEnterPlays) {
    // Two whole loops of the default fast (smooth) sweep (57319 frames at
    // 44100 Hz; from 1.25 to 1.3 s each at every rate, so 2.5 s takes two);
    // the device repeats the first.
    const std::int32_t rate = sinkRate();
    const std::size_t loopSamples = renderedFastLoop(rate).size();
    const std::vector<std::int16_t> file = exportedSamples({QStringLiteral("--seconds"), QStringLiteral("2.5")});
    ASSERT_EQ(file.size(), 2 * loopSamples);
    const std::vector<std::int16_t> loop(file.begin(), file.begin() + long(loopSamples));
    ASSERT_TRUE(std::equal(loop.begin(), loop.end(), file.begin() + long(loopSamples)));
    const long loopSound = firstSound(loop);
    ASSERT_GT(loopSound, 0);

    MonitorRecorder recorder(testSinkName(), kRecordLatencyMs, 2, {}, rate);
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 8000, 2 * loop.size() + 4096);
    // Aligned on the start of the loop's sound, two passes heard as exported.
    const auto marker = std::search(s.begin(), s.end(), loop.begin() + loopSound, loop.begin() + loopSound + 400);
    ASSERT_NE(marker, s.end()) << "the start of the exported sweep never arrived";
    const std::size_t first = std::size_t(marker - s.begin());
    ASSERT_EQ(first % 2, std::size_t(loopSound) % 2) << "channels swapped";
    std::vector<std::int16_t> expected;
    for (std::size_t k = 0; k < loop.size(); ++k) expected.push_back(loop[(std::size_t(loopSound) + k) % loop.size()]);
    ASSERT_GE(s.size(), first + expected.size());
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), s.begin() + long(first));
    EXPECT_EQ(mismatch.first, expected.end()) << "differs at sample " << (mismatch.first - expected.begin());
    keys({QStringLiteral("Return")});
    QThread::msleep(1500);  // the sink drains before the next test listens
}

namespace {

// The program with a 6-channel sink (5.1) chosen as its output, as a user's
// settings from an earlier run choose it; the sink is recorded channel by channel.
class SurroundProgramTest : public ProgramTest {
protected:
    static constexpr const char* kMap = "front-left,front-right,front-center,lfe,rear-left,rear-right";
    void beforeStart(QProcessEnvironment& e) override {
        six = std::make_unique<SecondSink>("k6", "Kestrane Six", kMap);
        ASSERT_TRUE(six->loaded());
        ASSERT_TRUE(QDir(m_config.path()).mkpath(QStringLiteral("Kestrane")));
        QFile conf(m_config.filePath(QStringLiteral("Kestrane/Kestrane.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[output]\ndevice=k6\n");
        conf.close();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    }
    void TearDown() override {
        ProgramTest::TearDown();
        six.reset();
    }
    std::unique_ptr<MonitorRecorder> record() {
        auto recorder = std::make_unique<MonitorRecorder>("k6", kRecordLatencyMs, 6, kMap);
        EXPECT_TRUE(recorder->waitUntilLive());
        return recorder;
    }
    // The channels in the order they sounded; false when two sounded in one frame.
    static bool soundingOrder(const std::vector<std::int16_t>& s, std::vector<std::size_t>& order) {
        for (std::size_t f = 0; f < s.size() / 6; ++f) {
            int sounding = 0;
            for (std::size_t c = 0; c < 6; ++c)
                if (s[f * 6 + c] != 0) {
                    ++sounding;
                    if (order.empty() || order.back() != c) order.push_back(c);
                }
            if (sounding > 1) return false;
        }
        return true;
    }
    // The modal message, closed as a user does, with Return; false when none
    // showed within `waitMs`.
    bool closeMessage(int waitMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitMs) {
            const QByteArray ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                            QStringLiteral("^Kestrane$")});
            if (!ids.isEmpty()) {
                const QString box = QString::fromLatin1(ids.split('\n').first());
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
                QThread::msleep(200);
                keys({QStringLiteral("Return")});
                QThread::msleep(300);
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_window});
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir m_config;
    std::unique_ptr<SecondSink> six;
};

}  // namespace

// Output → Identify speakers, with the keys a user presses (Alt+O, I): each of
// the six channels in turn, alone, and the walk ends by itself.
TEST_F(SurroundProgramTest, IdentifySpeakersFromTheOutputMenuWalksTheSixChannelsInTurn) {
    auto recorder = record();
    keys({QStringLiteral("alt+o"), QStringLiteral("i")});
    QThread::msleep(6 * 2000 + 1500);  // six turns of 2 s, and the recorder's lag
    recorder->stop();
    std::vector<std::size_t> order;
    EXPECT_TRUE(soundingOrder(recorder->samples(), order)) << "two speakers at once";
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "on " << soundServer().toStdString();
}

// F7 on the window: the calibration noise on each speaker in turn, alone;
// the seventh press ends it.
TEST_F(SurroundProgramTest, F7StepsTheCalibrationNoiseThroughTheSixChannels) {
    auto recorder = record();
    for (int press = 0; press < 6; ++press) {
        keys({QStringLiteral("F7")});
        QThread::msleep(600);
    }
    keys({QStringLiteral("F7")});
    QThread::msleep(2500);  // the recorder's lag, generously
    const std::size_t ended = recorder->frames();
    QThread::msleep(600);
    recorder->stop();
    const std::vector<std::int16_t> s = recorder->samples();
    std::vector<std::size_t> order;
    EXPECT_TRUE(soundingOrder(s, order)) << "two speakers at once";
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "on " << soundServer().toStdString();
    EXPECT_EQ(firstSound(s, ended * 6), -1) << "still playing after the last F7";
}

// The noise button after the output was unplugged under it: one message, and
// once the output is back one press plays the noise again.
TEST_F(SurroundProgramTest, TheNoiseButtonPlaysAgainWithOnePressAfterItsOutputWasUnplugged) {
    {
        auto recorder = record();
        clickClient(239, 230);
        ASSERT_FALSE(waitForSound(*recorder, 5000, 6 * 4410).empty());
        ASSERT_GE(firstSound(recorder->samples()), 0) << "the noise did not reach the sink";
    }
    ASSERT_TRUE(six->unload());
    ASSERT_TRUE(closeMessage()) << "no message named the unplugged output";
    EXPECT_FALSE(closeMessage(1500)) << "a second message";
    six = std::make_unique<SecondSink>("k6", "Kestrane Six", kMap);
    ASSERT_TRUE(six->loaded());
    QThread::msleep(1000);  // the server tells the program it is back
    auto recorder = record();
    clickClient(239, 230);
    const std::vector<std::int16_t> s = waitForSound(*recorder, 5000, 6 * 4410);
    EXPECT_GE(firstSound(s), 0) << "one press after the unplugging played nothing";
}

