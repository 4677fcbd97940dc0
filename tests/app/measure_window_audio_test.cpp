// The Measure window against the private sound server, with short sweeps: a
// loopback on the null sink's monitor measured from the window and saved
// (the IR, the CSV and the PNG read back by other tools); the test relay's
// known filter measured from the window, the chart's curve against the
// filter's analytic response; and a cancel mid-sweep. Needs PULSE_SERVER
// (scripts/sound-server.sh), pactl, parec and the relay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

#include "app/measure_window.h"
#include "app/settings.h"
#include "loopback.h"
#include "measure_support.h"
#include "platform/device/sound_server.h"
#include "platform/qt/dialogs.h"
#include "relay.h"
#include "second_sink.h"
#include "wave_monitor.h"

namespace {

class MeasureWindowAudio : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        if (IsSkipped()) return;
        KestraneSettings().clear();
        dialogs = &installRecordingDialogs();
        refreshOutputDevices();
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(sink) > 0; }, 5000)) << "the sink is not listed";
        rate = static_cast<int>(listed(sink));
        window = std::make_unique<MeasureWindow>();
        connect();
    }
    void TearDown() override {
        window.reset();
        setDialogs(nullptr);
    }

    // The rate of the output `id` as listed; 0 when it is not.
    static std::uint32_t listed(const std::string& id) {
        for (const OutputDevice& d : lastOutputDevices())
            if (d.id == id) return d.rate;
        return 0;
    }

    void connect() {
        QObject::connect(window.get(), &MeasureWindow::measurementFinished, [this](bool added) { ends.push_back(added); });
    }

    MeasureChoices choices(const std::string& input, std::optional<int> reference, double seconds) const {
        MeasureChoices c;
        c.outputId = sink;
        c.speaker = Speaker::frontLeft;
        c.inputId = input;
        c.referenceChannel = reference;
        c.sweep.seconds = seconds;
        c.sweep.f2 = std::min(20000.0, rate / 2.0);
        c.smoothing = measure::Smoothing::none;
        return c;
    }

    // Clicks Measure and waits for the end; true when a measurement was added.
    bool measure() {
        const std::size_t before = ends.size();
        window->findChild<QPushButton*>(QStringLiteral("measureButton"))->click();
        EXPECT_TRUE(window->measuring());
        const int limit = static_cast<int>(window->choices().sweep.seconds * 1000) + 20000;
        if (!QTest::qWaitFor([&] { return ends.size() > before; }, limit)) return false;
        for (const auto& shown : dialogs->shown()) ADD_FAILURE() << std::string(shown.text.begin(), shown.text.end());
        return ends.back();
    }

    int rate = 0;
    RecordingDialogs* dialogs = nullptr;
    std::unique_ptr<MeasureWindow> window;
    std::vector<bool> ends;
};

// The null sink's loopback from the window: the files saved read back as
// shown, the IR's peak at the delay shown (after the file's start, which is
// before time zero only for a delay under the pre-roll), the response flat
// within 0.1 dB in third-octave means.
TEST_F(MeasureWindowAudio, ALoopbackIsMeasuredAndSavedFromTheWindow) {
    window->setChoices(choices(sink + ".monitor", std::nullopt, 2.0));
    ASSERT_TRUE(measure());
    ASSERT_EQ(window->measurementCount(), 1);
    const measure::AnalysisResult& r = window->measurement(0);
    EXPECT_EQ(window->delayText(),
              QStringLiteral("Delay: %1 ms (%2 samples)").arg(r.delayMs, 0, 'f', 3).arg(static_cast<qlonglong>(r.delaySamples)));
    ASSERT_GE(r.delaySamples, 0) << "the server's clocks put the arrival before the start";
    QTemporaryDir dir;
    const QString ir = dir.filePath(QStringLiteral("ir.wav"));
    const QString csv = dir.filePath(QStringLiteral("response.csv"));
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    QString error;
    ASSERT_TRUE(window->saveImpulse(ir, &error)) << error.toStdString();
    ASSERT_TRUE(window->saveResponse(csv, &error)) << error.toStdString();
    ASSERT_TRUE(window->savePlot(png, &error)) << error.toStdString();
    std::int64_t first = 0;
    measure::impulseForFile(r, MeasureWindow::kImpulseBeforeMs, &first);
    QString output;
    EXPECT_TRUE(savedFilesCheck(ir, csv, png, rate, r.delaySamples - first, r.params.f1, r.params.f2, &output))
        << output.toStdString();
    std::printf("%s", output.toLocal8Bit().constData());
}

// The relay's 1 kHz low-pass and +6 dB peak at 3 kHz, measured from the
// window against the relay's untouched right channel: the curve the chart
// holds follows the filters' analytic response within 0.5 dB from 50 Hz to
// 10 kHz.
TEST_F(MeasureWindowAudio, TheRelaysKnownFilterIsDrawnAsItsAnalyticResponse) {
    SecondSink relayed("kestrane_relay_out", "Kestrane_relay_out");
    ASSERT_TRUE(relayed.loaded());
    const std::vector<Biquad> filters = knownFilters(rate);
    Relay relay(sink, relayed.name(), static_cast<std::uint32_t>(rate), relayFilterArguments(filters));
    ASSERT_TRUE(relay.started());
    window->setChoices(choices(relayed.name() + ".monitor", 1, 2.0));
    ASSERT_TRUE(measure());
    int compared = 0;
    double worst = 0.0, worstAt = 0.0;
    for (const QPointF& p : window->magnitudeSeries(0)->points()) {
        const double hz = MeasureWindow::axisFrequency(p.x());
        if (hz < 50.0 || hz > 10000.0) continue;
        const double off = std::abs(p.y() - analyticDb(filters, hz, rate));
        if (off > worst) {
            worst = off;
            worstAt = hz;
        }
        ++compared;
    }
    EXPECT_GT(compared, 300);
    EXPECT_LT(worst, 0.5) << "at " << worstAt << " Hz";
    std::printf("relay's filter: the chart's curve is at most %.3f dB off (at %.0f Hz)\n", worst, worstAt);
}

// Esc mid-sweep: the sink falls silent within 100 ms (and one block of the
// monitor's recorder), nothing is added, the curves already there stay.
TEST_F(MeasureWindowAudio, EscMidSweepStopsTheSoundAndKeepsNothing) {
    window->setChoices(choices(sink + ".monitor", std::nullopt, 4.0));
    const std::vector<Biquad> filters = knownFilters(rate);
    ASSERT_TRUE(window->addMeasurement(analysedDevice({20.0, 20000.0, 1.0, -12.0}, 48000, filters, 10), QStringLiteral("Before")));
    const QList<QPointF> before = window->magnitudeSeries(0)->points();
    MonitorRecorder recorder(sink, kMonitorBlockMs, 2, {}, rate);
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(recorder.waitUntilLive());
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->findChild<QPushButton*>(QStringLiteral("measureButton"))->click();
    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("measureProgress"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 40; }, 10000));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    const std::size_t cancelledAt = recorder.frames();
    EXPECT_FALSE(window->measuring());
    EXPECT_EQ(window->measurementState(), MeasurementSessionState::cancelled);
    QTest::qWait(1500);
    recorder.stop();
    const std::vector<std::int16_t> samples = recorder.samples();
    const std::size_t frames = samples.size() / 2;
    ASSERT_LT(firstSoundFrame(samples), cancelledAt) << "the sweep was not heard before the cancel";
    std::size_t last = 0;
    for (std::size_t f = 0; f < frames; ++f)
        if (samples[2 * f] != 0 || samples[2 * f + 1] != 0) last = f;
    const double afterMs = 1000.0 * (static_cast<double>(last) - static_cast<double>(cancelledAt)) / rate;
    std::printf("sound after Esc: %.1f ms of recording\n", afterMs);
    EXPECT_LT(afterMs, 100.0 + kMonitorBlockMs);
    EXPECT_EQ(ends, std::vector<bool>{false});
    ASSERT_EQ(window->measurementCount(), 1);
    EXPECT_EQ(window->magnitudeSeries(0)->points(), before);
    EXPECT_TRUE(dialogs->shown().empty());

    // Closing the window mid-sweep cancels too: no sound goes on unseen.
    window->findChild<QPushButton*>(QStringLiteral("measureButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 20; }, 10000));
    window->close();
    EXPECT_EQ(window->measurementState(), MeasurementSessionState::cancelled);
    EXPECT_EQ(ends, (std::vector<bool>{false, false}));
}

}  // namespace
