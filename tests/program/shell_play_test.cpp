// kestrane --play from a shell with no display at all, heard through the
// private sound server's null sink: what the export writes is what reaches the
// sink, a signal stops it cleanly, and every failure ends it quickly with one
// line.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/signal.h"
#include "second_sink.h"
#include "sweep_follow.h"
#include "wave_monitor.h"

namespace {

constexpr int kRecordLatencyMs = 20;

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// No display of any kind: the play must need none. `noServer`: a sound server
// that is not there (and ALSA with no device, so nothing else answers).
QProcessEnvironment shellEnvironment(bool noServer = false) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(QString::fromLatin1(name));
    if (noServer) {
        e.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/kestrane-no-server/native"));
        e.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral("/dev/null"));
        e.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    }
    return e;
}

void startPlay(QProcess& p, const QStringList& args, bool noServer = false) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p.setProcessEnvironment(shellEnvironment(noServer));
    p.start(QStringLiteral(KESTRANE_BINARY), QStringList{QStringLiteral("--play")} + args);
    p.waitForStarted(5000);
}

bool waitForSound(MonitorRecorder& recorder, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (recorder.firstSoundAt()) return true;
        QThread::msleep(20);
    }
    return false;
}

// Silence at the sink from well after now: the recorder's pipe lags behind
// the sink, so what arrives 1.5 s on was played after now.
bool silentAfterwards(MonitorRecorder& recorder) {
    QThread::msleep(1500);
    const std::size_t from = recorder.frames();
    QThread::msleep(600);
    const std::vector<std::int16_t> s = recorder.since(from);
    return s.size() > 2 * std::size_t(sinkRate()) / 5 && firstSoundFrame(s) == s.size() / 2;
}

// Reads one line of failure from a play that must end at once with status 1;
// empty when it did not.
std::string refusal(QProcess& play) {
    if (!play.waitForFinished(10000) || play.exitStatus() != QProcess::NormalExit || play.exitCode() != 1) return {};
    const QByteArray err = play.readAllStandardError();
    if (!err.startsWith("kestrane: ") || !err.endsWith('\n') || err.count('\n') != 1) return {};
    return err.toStdString();
}

class ShellPlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(env("PULSE_SERVER").isEmpty())
            << "PULSE_SERVER is not set: run through scripts/test.sh, which starts the private sound server";
    }
    static std::string sink() { return env("PULSE_SINK").toStdString(); }
};

// The sink's monitor, recorded at the sink's rate.
class SinkRecorder : public MonitorRecorder {
public:
    SinkRecorder() : MonitorRecorder(env("PULSE_SINK").toStdString(), kRecordLatencyMs, 2, {}, sinkRate()) {}
};

}  // namespace

TEST_F(ShellPlay, SlowSweepWithMarkersPlaysTheExportedSamplesToItsEndAndExitsZero) {
    const std::vector<std::int16_t> sweep =
        exportedSamples({QStringLiteral("--speed"), QStringLiteral("slow"), QStringLiteral("--markers")}, shellEnvironment());
    ASSERT_EQ(sweep.size(), 2u * 180 * std::size_t(ChunkFrames(sinkRate())));

    SinkRecorder recorder;
    ASSERT_TRUE(recorder.waitUntilLive());
    QProcess play;
    QElapsedTimer clock;
    clock.start();
    startPlay(play, {QStringLiteral("--speed"), QStringLiteral("slow"), QStringLiteral("--markers")});
    ASSERT_TRUE(play.waitForFinished(60000)) << "still playing after 60 s";
    const qint64 playedMs = clock.elapsed();
    EXPECT_EQ(play.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
    // Not a terminal: no read-out.
    EXPECT_TRUE(play.readAllStandardOutput().isEmpty());
    EXPECT_GE(playedMs, 45000) << "ended before the sweep could have";

    QThread::msleep(1000);  // the recorder's lag
    recorder.stop();
    const std::vector<std::int16_t> s = recorder.samples();
    const FollowedStereo heard = followStereo(s, sweep);
    std::cout << "holes at the sink, --play of the slow sweep:\n    " << describe(heard, true) << std::endl;
    EXPECT_FALSE(heard.broken()) << "the sweep did not arrive as exported (or not to its end)";
    EXPECT_TRUE(heard.inStep()) << "the channels";
    // After its end, silence: nothing played twice, nothing left playing.
    EXPECT_EQ(firstSoundFrame(s, heard.left.endAt), s.size() / 2);
}

TEST_F(ShellPlay, SignalStopsTheOutputAtOnceWithItsStatusAndNothingLeftPlaying) {
    struct Case {
        QStringList args;
        int signal;
        int status;
    };
    const Case cases[] = {
        {{QStringLiteral("--speed"), QStringLiteral("manual")}, SIGINT, 130},  // streamed chunks
        {{}, SIGINT, 130},                                                     // the fast sweep's loop
        {{QStringLiteral("--noise"), QStringLiteral("pink")}, SIGINT, 130},    // the noise loop
        {{QStringLiteral("--speed"), QStringLiteral("none")}, SIGTERM, 143},
    };
    for (const Case& k : cases) {
        const std::string what = k.args.join(QLatin1Char(' ')).toStdString() + " signal " + std::to_string(k.signal);
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.waitUntilLive());
        QProcess play;
        startPlay(play, k.args);
        ASSERT_TRUE(waitForSound(recorder, 5000)) << what << ": nothing reached the sink";
        QThread::msleep(700);
        ASSERT_EQ(play.state(), QProcess::Running) << what;
        ::kill(static_cast<pid_t>(play.processId()), k.signal);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(play.waitForFinished(3000)) << what << ": still running 3 s after the signal";
        EXPECT_EQ(play.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(play.exitCode(), k.status) << what << ": " << play.readAllStandardError().toStdString();
        EXPECT_TRUE(play.readAllStandardError().isEmpty()) << what;
        EXPECT_TRUE(silentAfterwards(recorder)) << what << ": still playing after the stop";
    }
}

TEST_F(ShellPlay, AFailureEndsThePlayWithOneLineAndStatusOneWithinThreeSeconds) {
    struct Case {
        const char* what;
        QStringList args;
        bool noServer;
    };
    const Case cases[] = {
        {"a missing device", {QStringLiteral("--device"), QStringLiteral("nosuch")}, false},
        {"no sound server", {}, true},
        {"no sound server, a device named", {QStringLiteral("--device"), QStringLiteral("Speakers")}, true},
        {"no sound server, the speakers walked", {QStringLiteral("--identify")}, true},
        {"a missing device, its speakers walked", {QStringLiteral("--identify"), QStringLiteral("--device"), QStringLiteral("nosuch")}, false},
    };
    for (const Case& k : cases) {
        QProcess play;
        QElapsedTimer clock;
        clock.start();
        startPlay(play, k.args, k.noServer);
        ASSERT_TRUE(play.waitForFinished(10000)) << k.what;
        EXPECT_LT(clock.elapsed(), 3000) << k.what;
        EXPECT_EQ(play.exitStatus(), QProcess::NormalExit) << k.what;
        EXPECT_EQ(play.exitCode(), 1) << k.what;
        const QByteArray err = play.readAllStandardError();
        EXPECT_TRUE(err.startsWith("kestrane: ") && err.endsWith('\n') && err.count('\n') == 1)
            << k.what << ": '" << err.toStdString() << "'";
        // Nothing sounded, so no speaker is named.
        EXPECT_EQ(play.readAllStandardOutput(), QByteArray()) << k.what;
    }
}

TEST_F(ShellPlay, AHungServerEndsThePlayWithOneLineAndStatusOneWithinThreeSeconds) {
    struct Case {
        const char* what;
        QStringList args;
        bool hangWhilePlaying;
    };
    const Case cases[] = {
        {"hung before the start", {QStringLiteral("--speed"), QStringLiteral("none")}, false},
        {"hung while a streamed tone plays", {QStringLiteral("--speed"), QStringLiteral("none")}, true},
        {"hung while the fast loop plays", {QStringLiteral("--speed"), QStringLiteral("fast-smooth")}, true},
        {"hung while the noise plays", {QStringLiteral("--noise"), QStringLiteral("pink")}, true},
    };
    for (const Case& k : cases) {
        ServerFreeze server;
        ASSERT_TRUE(server.known()) << "KESTRANE_SOUND_SERVER_DIR names no server processes";
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.waitUntilLive());
        QProcess play;
        if (k.hangWhilePlaying) {
            startPlay(play, k.args);
            ASSERT_TRUE(waitForSound(recorder, 5000)) << k.what << ": nothing reached the sink";
            QThread::msleep(500);
        }
        server.freeze(std::chrono::seconds(8));
        QElapsedTimer clock;
        clock.start();
        if (!k.hangWhilePlaying) startPlay(play, k.args);
        const bool ended = play.waitForFinished(6000);
        const qint64 endedMs = clock.elapsed();
        server.resume();
        ASSERT_TRUE(ended) << k.what << ": still running 6 s after the server hung";
        EXPECT_LT(endedMs, 3000) << k.what;
        EXPECT_EQ(play.exitStatus(), QProcess::NormalExit) << k.what;
        EXPECT_EQ(play.exitCode(), 1) << k.what;
        const QByteArray err = play.readAllStandardError();
        EXPECT_TRUE(err.startsWith("kestrane: ") && err.endsWith('\n') && err.count('\n') == 1)
            << k.what << ": '" << err.toStdString() << "'";
        // Once the server goes on, nothing of the play is left to come out.
        EXPECT_TRUE(silentAfterwards(recorder)) << k.what;
    }
}

TEST_F(ShellPlay, PlaysTheExportedSamplesAtTheSinksRateOrRefusesWhatItCannotCarry) {
    struct Case {
        const char* what;
        QStringList args;
        std::int32_t highest;  // [Hz] the highest frequency the signal holds
    };
    const Case cases[] = {
        {"two whole loops of the fast sweep", {QStringLiteral("--seconds"), QStringLiteral("2.5")}, 20000},
        {"a steady tone", {QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--seconds"), QStringLiteral("3")}, 20},
        {"a steady 25 kHz tone",
         {QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--f1"), QStringLiteral("25000"), QStringLiteral("--seconds"),
          QStringLiteral("3")},
         25000},
    };
    const std::int32_t rate = sinkRate();
    for (const Case& k : cases) {
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.waitUntilLive()) << k.what;
        QProcess play;
        startPlay(play, k.args);
        if (k.highest > HighestFrequency(rate)) {
            // Refused at the open, before a sample is played.
            const std::string line = refusal(play);
            EXPECT_NE(line.find("above " + std::to_string(HighestFrequency(rate)) + " Hz"), std::string::npos)
                << k.what << " at " << rate << " Hz: '" << line << "'";
            EXPECT_TRUE(silentAfterwards(recorder)) << k.what << ": something played";
            continue;
        }
        // Followed from the export's first sound: the fast loop opens with silence.
        std::vector<std::int16_t> exported = exportedSamples(k.args, shellEnvironment());
        ASSERT_FALSE(exported.empty()) << k.what;
        exported.erase(exported.begin(), exported.begin() + 2 * long(firstSoundFrame(exported)));
        ASSERT_TRUE(play.waitForFinished(20000)) << k.what << ": still playing after 20 s";
        EXPECT_EQ(play.exitStatus(), QProcess::NormalExit) << k.what;
        EXPECT_EQ(play.exitCode(), 0) << k.what << ": " << play.readAllStandardError().toStdString();
        QThread::msleep(1000);  // the recorder's lag
        recorder.stop();
        const std::vector<std::int16_t> s = recorder.samples();
        const FollowedStereo heard = followStereo(s, exported);
        std::cout << "holes at the sink at " << rate << " Hz, --play of " << k.what << ":\n    " << describe(heard, false)
                  << std::endl;
        EXPECT_FALSE(heard.broken()) << k.what << " did not arrive as exported at " << rate << " Hz";
        EXPECT_TRUE(heard.inStep()) << k.what << ": the channels";
        EXPECT_EQ(firstSoundFrame(s, heard.left.endAt), s.size() / 2) << k.what << ": sound after its end";
    }
}

TEST_F(ShellPlay, TwentyKilohertzArrivesAsLoudAsOneKilohertzOnPipeWireAtItsOwnRate) {
    // On PipeWire as shipped the graph runs at 48 kHz: a signal at any other
    // rate is resampled, and a 44.1 kHz 20 kHz tone arrives 21.5 dB down.
    if (env("KESTRANE_SOUND_SERVER") != QStringLiteral("pipewire") || sinkRate() != 48000)
        GTEST_SKIP() << "needs PipeWire with its sink at its own 48000 Hz (KESTRANE_SINK_RATE=default); this sink runs on "
                     << env("KESTRANE_SOUND_SERVER").toStdString() << " at " << sinkRate() << " Hz";
    // RMS of the steady part of a full-level tone at `hz`, one second from half
    // a second after its first sound. [dB] against a full-scale sine
    auto level = [](int hz) {
        SinkRecorder recorder;
        if (!recorder.waitUntilLive()) return -999.0;
        QProcess play;
        startPlay(play, {QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--f1"), QString::number(hz),
                         QStringLiteral("--left-level"), QStringLiteral("0"), QStringLiteral("--right-level"), QStringLiteral("0"),
                         QStringLiteral("--seconds"), QStringLiteral("3")});
        if (!play.waitForFinished(20000) || play.exitCode() != 0) return -999.0;
        QThread::msleep(1000);  // the recorder's lag
        recorder.stop();
        const std::vector<std::int16_t> s = recorder.samples();
        const std::size_t first = firstSoundFrame(s);
        const double r = rms(s, 2 * (first + std::size_t(sinkRate()) / 2), 2 * std::size_t(sinkRate()));
        return r > 0 ? 20 * std::log10(r / (32767 / std::sqrt(2.0))) : -999.0;
    };
    const double oneK = level(1000);
    const double twentyK = level(20000);
    std::cout << "at the sink: 1 kHz " << oneK << " dB, 20 kHz " << twentyK << " dB" << std::endl;
    EXPECT_NEAR(oneK, 0.0, 0.1) << "the 1 kHz tone did not arrive at full level";
    EXPECT_NEAR(twentyK, oneK, 0.1) << "20 kHz against 1 kHz";
}

// --play --identify on a 5.1 sink: each speaker's name on a line of its own as
// it plays, the channels heard one at a time in the map's order, and the end
// by itself with status 0. One speaker alone: --noise there and nowhere else,
// until Ctrl-C.
TEST_F(ShellPlay, IdentifyNamesEachSpeakerAndOneSpeakerAloneTakesTheNoise) {
    const std::string map = "front-left,front-right,front-center,lfe,rear-left,rear-right";
    SecondSink six("k6", "Kestrane Six", map);
    ASSERT_TRUE(six.loaded());
    {
        MonitorRecorder recorder("k6", kRecordLatencyMs, 6, map);
        ASSERT_TRUE(recorder.waitUntilLive());
        QProcess play;
        startPlay(play, {QStringLiteral("--identify"), QStringLiteral("--device"), QStringLiteral("k6")});
        ASSERT_TRUE(play.waitForFinished(30000)) << "still walking after 30 s";
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        EXPECT_EQ(play.readAllStandardOutput(), QByteArray("Front left\nFront right\nCentre\nLFE\nRear left\nRear right\n"));
        QThread::msleep(1000);  // the recorder's lag
        recorder.stop();
        const std::vector<std::int16_t> s = recorder.samples();
        std::vector<std::size_t> order;
        for (std::size_t f = 0; f < s.size() / 6; ++f) {
            int sounding = 0;
            for (std::size_t c = 0; c < 6; ++c)
                if (s[f * 6 + c] != 0) {
                    ++sounding;
                    if (order.empty() || order.back() != c) order.push_back(c);
                }
            ASSERT_LE(sounding, 1) << "frame " << f;
        }
        EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    }
    MonitorRecorder recorder("k6", kRecordLatencyMs, 6, map);
    ASSERT_TRUE(recorder.waitUntilLive());
    QProcess play;
    startPlay(play, {QStringLiteral("--noise"), QStringLiteral("calibration-band"), QStringLiteral("--device"),
                     QStringLiteral("k6"), QStringLiteral("--speakers"), QStringLiteral("lfe")});
    ASSERT_TRUE(waitForSound(recorder, 5000)) << "nothing reached the sink";
    QThread::msleep(700);
    ::kill(static_cast<pid_t>(play.processId()), SIGINT);
    ASSERT_TRUE(play.waitForFinished(3000));
    EXPECT_EQ(play.exitCode(), 130) << play.readAllStandardError().toStdString();
    recorder.stop();
    const std::vector<std::int16_t> s = recorder.samples();
    std::size_t lfe = 0;
    for (std::size_t f = 0; f < s.size() / 6; ++f)
        for (std::size_t c = 0; c < 6; ++c)
            if (s[f * 6 + c] != 0) {
                ASSERT_EQ(c, 3u) << "frame " << f;
                ++lfe;
            }
    EXPECT_GT(lfe, 44100u / 4);
}

namespace {

// The properties of the server's stream whose media.name is `media`, as
// `pactl list sink-inputs` prints them ("application.name = \"Kestrane\"");
// empty when no such stream plays.
std::vector<std::string> streamProperties(const std::string& media) {
    std::string listing;
    runTool({"pactl", "list", "sink-inputs"}, listing);
    std::vector<std::string> block;
    std::vector<std::string> found;
    std::istringstream lines(listing + "\nSink Input #end\n");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Sink Input #", 0) == 0) {
            if (std::find(block.begin(), block.end(), "media.name = \"" + media + "\"") != block.end()) found = block;
            block.clear();
            continue;
        }
        const auto text = line.find_first_not_of(" \t");
        if (text != std::string::npos) block.push_back(line.substr(text));
    }
    return found;
}

}  // namespace

// Mixers list the program's streams under its own name: the signal's and the
// noise's, each with the application's name and id, not the stream's.
TEST_F(ShellPlay, EachStreamNamesTheApplicationToTheServer) {
    struct Case {
        const char* media;
        QStringList args;
    };
    const Case cases[] = {
        {"Signal", {QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--seconds"), QStringLiteral("4")}},
        {"Noise", {QStringLiteral("--noise"), QStringLiteral("pink"), QStringLiteral("--seconds"), QStringLiteral("4")}},
    };
    for (const Case& k : cases) {
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.waitUntilLive());
        QProcess play;
        startPlay(play, k.args);
        ASSERT_TRUE(waitForSound(recorder, 5000)) << k.media << ": nothing reached the sink";
        const std::vector<std::string> props = streamProperties(k.media);
        ::kill(static_cast<pid_t>(play.processId()), SIGINT);
        play.waitForFinished(3000);
        ASSERT_FALSE(props.empty()) << "no stream named " << k.media;
        for (const char* expected : {"application.name = \"Kestrane\"", "application.id = \"kestrane\""})
            EXPECT_NE(std::find(props.begin(), props.end(), expected), props.end()) << k.media << ": no " << expected;
    }
}

// An output chosen with --device runs at its own rate, not the default
// output's: a 96 kHz sink beside the 44.1 kHz one gets, sample for sample,
// what --export --rate 96000 writes, never a stream the server resamples.
TEST_F(ShellPlay, AChosenOutputIsPlayedAtItsOwnRate) {
    if (env("KESTRANE_SOUND_SERVER") == QStringLiteral("pipewire"))
        GTEST_SKIP() << "PipeWire runs its whole graph at one rate (44100 Hz here): a 96 kHz sink of its own is not there";
    constexpr int kRate = 96000;
    PipeSink fast("k96", "Kestrane Ninety-six", kRate);
    ASSERT_TRUE(fast.loaded());
    const QStringList tone{QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--f1"), QStringLiteral("30000"),
                           QStringLiteral("--seconds"), QStringLiteral("1")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("96k.wav"));
    QProcess exporter;
    exporter.setProcessEnvironment(shellEnvironment());
    exporter.start(QStringLiteral(KESTRANE_BINARY),
                   tone + QStringList{QStringLiteral("--rate"), QString::number(kRate), QStringLiteral("--export"), path});
    ASSERT_TRUE(exporter.waitForFinished(30000));
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_EQ(data.size(), 44 + 4 * kRate);
    std::vector<std::int16_t> exported(2u * kRate);
    std::memcpy(exported.data(), data.constData() + 44, exported.size() * 2);
    exported.erase(exported.begin(), exported.begin() + 2 * long(firstSoundFrame(exported)));
    QProcess play;
    startPlay(play, tone + QStringList{QStringLiteral("--device"), QStringLiteral("k96")});
    ASSERT_TRUE(play.waitForFinished(20000)) << "still playing after 20 s";
    EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
    // The whole signal, to its last frame: the sink has written it by the
    // time the play has ended; the wait only bounds a slow reader.
    std::vector<std::int16_t> s = fast.samples();
    for (int waited = 0; waited < 2000 && s.size() < 2 * firstSoundFrame(s) + exported.size(); waited += 50) {
        QThread::msleep(50);
        s = fast.samples();
    }
    const FollowedStereo heard = followStereo(s, exported);
    std::cout << "holes at the 96 kHz sink, --play --device of a 30 kHz tone:\n    " << describe(heard, false) << std::endl;
    EXPECT_FALSE(heard.broken()) << "the 96 kHz output did not get the export at 96000 Hz: left from frame "
                                 << heard.left.brokenAt.value_or(0) << " of " << exported.size() / 2 << ", right from "
                                 << heard.right.brokenAt.value_or(0) << ", recorded " << s.size() / 2;
    EXPECT_TRUE(heard.inStep());
}
