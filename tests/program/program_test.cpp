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
#include <vector>

#include "dsp/signal.h"

namespace {

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A test that dies must not leave its display, program or recorder running
// into the next test's sink.
void endWithThisProcess(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Records the null sink's monitor for as long as it lives, into a file so that
// parec never blocks on a full pipe while the test sleeps.
class Recorder {
public:
    Recorder() {
        m_file = m_dir.filePath(QStringLiteral("monitor.raw"));
        m_process.setStandardOutputFile(m_file);
        endWithThisProcess(m_process);
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                         QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), env("PULSE_SINK") + QStringLiteral(".monitor")});
        m_process.waitForStarted(5000);
    }
    ~Recorder() { stop(); }
    // Everything recorded so far, as interleaved stereo samples.
    std::vector<std::int16_t> samples() const {
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray data = file.readAll();
        std::vector<std::int16_t> out(static_cast<std::size_t>(data.size()) / 2);
        if (!out.empty()) std::memcpy(out.data(), data.constData(), out.size() * 2);
        return out;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        m_process.waitForFinished(3000);
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
    QProcess m_process;
};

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
        m_program.setProcessEnvironment(e);
        m_program.start(QStringLiteral(KESTRANE_BINARY), {});
        ASSERT_TRUE(m_program.waitForStarted(5000));
        m_window = waitForWindow();
        ASSERT_FALSE(m_window.isEmpty()) << "the window did not appear";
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
    // menu bar: the window is the client area's 388 pixels high plus the bar.
    void clickClient(int x, int y) {
        const QByteArray shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
        int menuBar = 0;
        for (const QByteArray& line : shell.split('\n'))
            if (line.startsWith("HEIGHT=")) menuBar = line.mid(7).toInt() - 388;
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

std::vector<std::int16_t> waitForSound(Recorder& recorder, int timeoutMs, std::size_t samplesAfterSound) {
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

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

}  // namespace

TEST_F(ProgramTest, EnterPlaysTheDefaultFastSweepSampleForSampleAndEnterStopsIt) {
    EXPECT_EQ(windowName(), QStringLiteral("   K e s t r a n e   V 2.0"));

    // What the default run must sound like: the loop of the fast (smooth) log
    // sweep at 12 dB below full scale.
    const double level = std::pow(10.0, -12.0 / 20.0);
    std::vector<audio_sample> left(kSineTableLength), right(kSineTableLength);
    BuildSineTable(level, left.data());
    BuildSineTable(level, right.data());
    std::vector<audio_sample> loop(kBufferSamples, 0);
    const std::int32_t frames = RenderFastSweep(loop.data(), 1000, 20, 20000, logarithmic, left.data(), right.data()).frames;
    loop.resize(static_cast<std::size_t>(frames) * 2);
    const long loopSound = firstSound(loop);
    ASSERT_GT(loopSound, 0);

    Recorder recorder;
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
    std::vector<std::int16_t> expected;
    for (std::size_t k = 0; k < 2 * loop.size(); ++k) expected.push_back(loop[(std::size_t(loopSound) + k) % loop.size()]);
    ASSERT_GE(s.size(), std::size_t(first) + expected.size());
    const auto at = s.begin() + first;
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), at);
    const long m = mismatch.first - expected.begin();
    long shift = 0;
    if (mismatch.first != expected.end() && m + 400 < long(expected.size())) {
        for (long d = -40000; d <= 40000; d += 2) {
            const long r = first + m + d;
            if (r < 0 || r + 400 > long(s.size())) continue;
            if (std::equal(expected.begin() + m, expected.begin() + m + 400, s.begin() + r)) {
                shift = d;
                break;
            }
        }
    }
    EXPECT_EQ(mismatch.first, expected.end())
        << "differs at sample " << m << " after the first sound, continues shifted by " << shift << " samples";

    keys({QStringLiteral("Return")});
    // The recorder's pipe lags behind the sink; well after the stop, what
    // arrives is silence.
    QThread::msleep(1500);
    const std::size_t stoppedAt = recorder.samples().size();
    QThread::msleep(600);
    s = recorder.samples();
    ASSERT_GT(s.size(), stoppedAt + 8820);
    EXPECT_EQ(firstSound(s, stoppedAt), -1) << "still playing after Stop";
}

TEST_F(ProgramTest, SlowSweepWithMarkersChosenByKeyboardHasTwentySilentChunks) {
    // Focus starts in the range group: Tab to the law group, Tab to the speed
    // group, Down twice to "Slow", Tab to F1, F2, then the marker box.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Tab"),
          QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    Recorder recorder;
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2);
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    // The sweep lasts 180 chunks of 11025 frames; wait for it and a second more.
    const std::size_t sweepSamples = 180u * kChunkFrames * 2;
    QElapsedTimer clock;
    clock.start();
    while (s.size() < std::size_t(first) + sweepSamples + 88200 && clock.elapsed() < 60000) {
        QThread::msleep(200);
        s = recorder.samples();
    }
    ASSERT_GE(s.size(), std::size_t(first) + sweepSamples + 88200);
    // Markers are runs of silent frames one chunk long; a tone never is silent
    // for more than a frame or two.
    int markers = 0;
    std::size_t run = 0;
    std::size_t lastSound = std::size_t(first);
    for (std::size_t i = std::size_t(first) & ~std::size_t(1); i + 1 < s.size(); i += 2) {
        if (s[i] == 0 && s[i + 1] == 0) {
            ++run;
            continue;
        }
        if (run >= kChunkFrames - 200 && run <= kChunkFrames + 200) ++markers;
        run = 0;
        lastSound = i;
    }
    EXPECT_EQ(markers, 20);
    // It ends by itself, 45 s after it began (give or take the first lost
    // milliseconds of the stream), and silence follows.
    const double seconds = double(lastSound - std::size_t(first)) / 88200.0;
    EXPECT_NEAR(seconds, 45.0, 0.1);
    EXPECT_GE(run, 44100u);
}

TEST_F(ProgramTest, LevelChangeWhileASteadyTonePlaysApplesAboutASecondLater) {
    // Speed group: Tab, Tab, then Down four times to "No sweep".
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down")});
    Recorder recorder;
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 44100 * 2);
    const long first = firstSound(s);
    ASSERT_GE(first, 0);
    const double before = rms(s, static_cast<std::size_t>(first), 44100);
    EXPECT_NEAR(before, 32767 * std::pow(10.0, -12.0 / 20.0) / std::sqrt(2.0), 200);

    // Focus to the left level slider: click it, then End (full attenuation, 26 dB).
    clickClient(360, 60);
    QThread::msleep(200);
    const std::size_t changedAt = recorder.samples().size();
    keys({QStringLiteral("End")});
    QThread::msleep(3000);
    s = recorder.samples();
    ASSERT_GT(s.size(), changedAt + 3 * 44100);
    // Within half a second of the change it still sounds as before...
    EXPECT_NEAR(rms(s, changedAt, 8820), before, 0.1 * before);
    // ...and two seconds later it is quieter.
    EXPECT_LT(rms(s, changedAt + 2 * 88200, 8820), 0.5 * before);
}

namespace {
// Frequency of the left channel over `frames` frames from frame `from`, by
// interpolated rising zero crossings. [Hz]
double leftFrequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t frames) {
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
    return (crossings - 1) * 44100.0 / (lastCrossing - firstCrossing);
}
}  // namespace

TEST_F(ProgramTest, ManualToneStepsOnceAfterPageUpOnTheStartButton) {
    // HF range (1000..15000 Hz), then Manual: the sliders stand at the bottom, F1.
    keys({QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down")});
    Recorder recorder;
    QThread::msleep(300);
    // A click on Start starts the tone and gives the button the focus, where
    // Page Up works.
    clickClient(48, 356);
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2 * 44100);
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    xdotool({QStringLiteral("key"), QStringLiteral("Prior")});
    QThread::msleep(2500);
    s = recorder.samples();
    const std::size_t firstFrame = std::size_t(first) / 2 + 2205;
    const std::size_t lastFrame = s.size() / 2 - 2205;
    ASSERT_GT(lastFrame, firstFrame + 3 * 44100);

    const double step = std::exp(std::log(15000.0 / 1000.0) / 179.0);
    EXPECT_NEAR(leftFrequency(s, firstFrame, 8820), 1000.0, 0.5);
    EXPECT_NEAR(leftFrequency(s, lastFrame - 8820, 8820), 1000.0 * step, 0.5);
    // Every window of 50 ms plays one of the two frequencies, apart from the
    // one that holds the change.
    int between = 0;
    for (std::size_t f = firstFrame; f + 2205 < lastFrame; f += 2205) {
        const double hz = leftFrequency(s, f, 2205);
        if (std::abs(hz - 1000.0) > 1.5 && std::abs(hz - 1000.0 * step) > 1.5) ++between;
    }
    EXPECT_LE(between, 1);
}

TEST_F(ProgramTest, NoiseButtonPlaysAlongsideTheToneAndOutlivesIt) {
    // No sweep: a steady 20 Hz tone at 12 dB below full scale.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
          QStringLiteral("Down")});
    Recorder recorder;
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2 * 44100);
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    const double tone = rms(s, std::size_t(first), 44100);
    EXPECT_NEAR(tone, 32767 * std::pow(10.0, -12.0 / 20.0) / std::sqrt(2.0), 200);

    auto click = [&](int x, int y) { clickClient(x, y); };
    auto rmsOfNext = [&](int ms) {
        QThread::msleep(1500);  // past the recorder's lag
        const std::size_t from = recorder.samples().size();
        QThread::msleep(ms);
        return rms(recorder.samples(), from, std::size_t(ms) * 88);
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

namespace {
// Runs the built program as `kestrane ARGS --export FILE` (no display is
// involved) and returns the file's samples after its 44-byte header.
std::vector<std::int16_t> exportedSamples(const QStringList& args) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.wav"));
    QProcess p;
    p.start(QStringLiteral(KESTRANE_BINARY), args + QStringList{QStringLiteral("--export"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    if (data.size() <= 44) return {};
    std::vector<std::int16_t> out(static_cast<std::size_t>(data.size() - 44) / 2);
    std::memcpy(out.data(), data.constData() + 44, out.size() * 2);
    return out;
}
}  // namespace

TEST_F(ProgramTest, ExportedFastLoopIsWhatEnterPlays) {
    // Two whole loops of the default fast (smooth) sweep (57319 frames, just
    // under 1.3 s each); the device repeats the first.
    const std::vector<std::int16_t> file = exportedSamples({QStringLiteral("--seconds"), QStringLiteral("2.59")});
    ASSERT_EQ(file.size(), 2u * 2 * 57319);
    const std::vector<std::int16_t> loop(file.begin(), file.begin() + 2 * 57319);
    ASSERT_TRUE(std::equal(loop.begin(), loop.end(), file.begin() + 2 * 57319));
    const long loopSound = firstSound(loop);
    ASSERT_GT(loopSound, 0);

    Recorder recorder;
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

TEST_F(ProgramTest, ExportedSlowSweepWithMarkersIsWhatStartPlays) {
    const std::vector<std::int16_t> file =
        exportedSamples({QStringLiteral("--speed"), QStringLiteral("slow"), QStringLiteral("--markers")});
    ASSERT_EQ(file.size(), 180u * kChunkFrames * 2);
    const long fileFirst = firstSound(file);
    ASSERT_GE(fileFirst, 0);

    // The same choices in the window: Slow and the marker box, as a user types them.
    keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Tab"),
          QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    Recorder recorder;
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    std::vector<std::int16_t> s = waitForSound(recorder, 4000, 2);
    const long first = firstSound(s);
    ASSERT_GE(first, 0) << "nothing reached the sink";
    ASSERT_GE(first, fileFirst);
    const std::size_t begin = std::size_t(first - fileFirst);
    QElapsedTimer clock;
    clock.start();
    while (s.size() < begin + file.size() + 4410 && clock.elapsed() < 60000) {
        QThread::msleep(200);
        s = recorder.samples();
    }
    ASSERT_GE(s.size(), begin + file.size());
    const auto mismatch = std::mismatch(file.begin(), file.end(), s.begin() + long(begin));
    // A difference that carries on shifted is a gap in the stream (the sound
    // server was starved), not a different signal: say which.
    const long m = mismatch.first - file.begin();
    long shift = 0;
    for (long d = 2; mismatch.first != file.end() && d <= 88200 && m + 400 < long(file.size()); d += 2) {
        const long r = long(begin) + m + d;
        if (r + 400 <= long(s.size()) && std::equal(file.begin() + m, file.begin() + m + 400, s.begin() + r)) {
            shift = d;
            break;
        }
    }
    EXPECT_EQ(mismatch.first, file.end()) << "differs at sample " << m << " of " << file.size()
                                          << (shift ? ", continues " + std::to_string(shift) + " samples later" : std::string());
    // And nothing after it: the sweep ended by itself.
    EXPECT_EQ(firstSound(std::vector<std::int16_t>(s.begin() + long(begin + file.size()), s.end())), -1);
}
