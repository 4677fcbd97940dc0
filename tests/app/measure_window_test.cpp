// The Measure window without a sound server: what its plots hold for
// measurements of a known answer (a filter, a delay, a nonlinearity), the
// overlay, the smoothing, the files it saves, the choices it keeps, the
// words of a failure, and its place beside the generator.
#include <gtest/gtest.h>

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QValueAxis>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include "app/main_window.h"
#include "app/measure_window.h"
#include "app/settings.h"
#include "measure_support.h"
#include "platform/qt/dialogs.h"
#include "platform/device/output_devices.h"
#include "ui/generator_window.h"

namespace {

constexpr int kRate = 48000;

measure::SweepParams shortSweep() {
    measure::SweepParams p;
    p.seconds = 1.0;
    return p;
}

QList<QPointF> pointsOf(const QLineSeries* series) { return series->points(); }

// Runs the event loop until `done` (true) or 10 s have passed (false).
template <typename Done>
bool waitUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

// The magnitude curve as responseRows() gives it at `smoothing`.
QList<QPointF> rowsOf(const measure::AnalysisResult& result, measure::Smoothing smoothing) {
    QList<QPointF> expected;
    for (const auto& row : measure::responseRows(result, smoothing))
        expected.append(QPointF(std::log10(row.frequency), row.magnitudeDb));
    return expected;
}

// A mono 32-bit float WAVE's samples, read by hand; empty when it is not one
// whose data chunk ends the file exactly: a file cut short reads as nothing.
std::vector<float> floatWave(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return {};
    auto u32 = [&](qsizetype at) {
        quint32 v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const quint32 size = u32(at + 4);
        if (bytes.mid(at, 4) == "data") {
            if (static_cast<quint64>(at) + 8 + size != static_cast<quint64>(bytes.size()) || size % 4 != 0) return {};
            std::vector<float> samples(size / 4);
            std::memcpy(samples.data(), bytes.constData() + at + 8, size);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

class MeasureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        KestraneSettings().clear();
        dialogs = &installRecordingDialogs();
    }
    void TearDown() override { setDialogs(nullptr); }

    RecordingDialogs* dialogs = nullptr;
};

// The magnitude curve is the filter's analytic response, point by point,
// and each harmonic of y = x + 0.01x² is where the algebra puts it: H2 of a
// sine of amplitude A is 0.01·A/2 re the fundamental, H3..H5 nothing.
TEST_F(MeasureWindowTest, ThePlotsHoldTheKnownDevicesResponseAndDistortion) {
    MeasureWindow window;
    window.setSmoothing(measure::Smoothing::none);
    const std::vector<Biquad> filters = knownFilters(kRate);
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, filters, 480), QStringLiteral("Filter")));
    int compared = 0;
    double worst = 0.0;
    for (const QPointF& p : pointsOf(window.magnitudeSeries(0))) {
        const double hz = MeasureWindow::axisFrequency(p.x());
        if (hz < 50.0 || hz > 10000.0) continue;
        worst = std::max(worst, std::abs(p.y() - analyticDb(filters, hz, kRate)));
        ++compared;
    }
    EXPECT_GT(compared, 300);
    EXPECT_LT(worst, 0.5);

    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {}, 0, 0.01), QStringLiteral("Square")));
    const double h2 = 20.0 * std::log10(0.01 * std::pow(10.0, shortSweep().levelDb / 20.0) / 2.0);
    for (int m = 2; m <= 5; ++m) {
        SCOPED_TRACE(m);
        int seen = 0;
        for (const QPointF& p : pointsOf(window.harmonicSeries(1, m))) {
            const double hz = MeasureWindow::axisFrequency(p.x());
            if (hz < 100.0 || hz * m > 8000.0) continue;
            ++seen;
            if (m == 2)
                EXPECT_NEAR(p.y(), h2, 1.0) << hz << " Hz";
            else
                EXPECT_LT(p.y(), h2 - 40.0) << hz << " Hz";
        }
        EXPECT_GT(seen, 50);
    }
}

// The impulse plot peaks at the delay the read-out gives, and the
// energy-time curve is 0 dB there; a clipped recording is said so.
TEST_F(MeasureWindowTest, TheImpulsePeaksAtTheDelayShown) {
    MeasureWindow window;
    const std::size_t delay = 731;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {}, delay), QStringLiteral("Delay")));
    const double ms = 1000.0 * delay / kRate;
    EXPECT_EQ(window.delayText(), QStringLiteral("Delay: %1 ms (731 samples)").arg(ms, 0, 'f', 3));
    EXPECT_EQ(window.peakText(), QStringLiteral("Peak: -12.0 dBFS"));
    EXPECT_TRUE(window.clipText().isEmpty());
    auto top = [](const QList<QPointF>& points, bool absolute) {
        return *std::max_element(points.begin(), points.end(), [&](const QPointF& a, const QPointF& b) {
            return (absolute ? std::abs(a.y()) : a.y()) < (absolute ? std::abs(b.y()) : b.y());
        });
    };
    const QPointF impulse = top(pointsOf(window.impulseSeries(0)), true);
    EXPECT_NEAR(impulse.x(), ms, 1e-9);
    EXPECT_GT(impulse.y(), 0.5);
    const QPointF energy = top(pointsOf(window.energySeries(0)), false);
    EXPECT_NEAR(energy.x(), ms, 1000.0 * MeasureWindow::kEnergyAfterMs / 3000.0);
    EXPECT_NEAR(energy.y(), 0.0, 1e-9);

    measure::SweepParams loud = shortSweep();
    loud.levelDb = 0.0;
    std::vector<double> y = throughDevice(loud, kRate, {}, delay);
    for (double& v : y) v = std::clamp(v * 1.5, -1.0, 1.0);
    ASSERT_TRUE(window.addMeasurement(measure::analyse(measure::Recording<double>{y, {}}, loud, kRate),
                                      QStringLiteral("Clipped")));
    EXPECT_EQ(window.clipText(), QStringLiteral("The recording clipped: its peak is 0.0 dBFS"));
}

// Two measurements, the first removed: the chart holds the second, every
// point as it was, under its name in the legend; a name edited in the list
// renames its curves.
TEST_F(MeasureWindowTest, OverlaidMeasurementsAreNamedAndRemovableOneByOne) {
    MeasureWindow window;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {}, 100), QStringLiteral("Left speaker")));
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, knownFilters(kRate), 300),
                                      QStringLiteral("Right speaker")));
    EXPECT_EQ(window.magnitudeChart()->series().size(), 2);
    EXPECT_EQ(window.distortionChart()->series().size(), 8);
    const QList<QPointF> magnitude = pointsOf(window.magnitudeSeries(1));
    const QList<QPointF> h3 = pointsOf(window.harmonicSeries(1, 3));
    const QList<QPointF> impulse = pointsOf(window.impulseSeries(1));
    const QList<QPointF> energy = pointsOf(window.energySeries(1));
    const QString delay = window.delayText();

    window.removeMeasurement(0);
    ASSERT_EQ(window.measurementCount(), 1);
    EXPECT_EQ(window.measurementName(0), QStringLiteral("Right speaker"));
    for (QChart* chart : {window.magnitudeChart(), window.impulseChart(), window.energyChart()}) {
        ASSERT_EQ(chart->series().size(), 1);
        EXPECT_EQ(chart->series()[0]->name(), QStringLiteral("Right speaker"));
    }
    EXPECT_EQ(window.distortionChart()->series().size(), 4);
    EXPECT_EQ(pointsOf(window.magnitudeSeries(0)), magnitude);
    EXPECT_EQ(pointsOf(window.harmonicSeries(0, 3)), h3);
    EXPECT_EQ(pointsOf(window.impulseSeries(0)), impulse);
    EXPECT_EQ(pointsOf(window.energySeries(0)), energy);
    EXPECT_EQ(window.delayText(), delay);
    QStringList legend;
    for (QLegendMarker* marker : window.magnitudeChart()->legend()->markers()) legend << marker->label();
    EXPECT_EQ(legend, QStringList{QStringLiteral("Right speaker")});

    auto* list = window.findChild<QListWidget*>(QStringLiteral("measureList"));
    ASSERT_NE(list, nullptr);
    list->item(0)->setText(QStringLiteral("Position 2"));
    EXPECT_EQ(window.magnitudeSeries(0)->name(), QStringLiteral("Position 2"));
    EXPECT_EQ(window.harmonicSeries(0, 5)->name(), QStringLiteral("Position 2 H5"));
    EXPECT_EQ(window.impulseSeries(0)->name(), QStringLiteral("Position 2"));

    window.findChild<QPushButton*>(QStringLiteral("measureRemove"))->click();
    EXPECT_EQ(window.measurementCount(), 0);
    EXPECT_TRUE(window.magnitudeChart()->series().isEmpty());
    EXPECT_TRUE(window.distortionChart()->series().isEmpty());
    EXPECT_EQ(window.delayText(), QStringLiteral("Delay: –"));
}

// Smoothing redraws every curve: a 1/3-octave curve of the filter is the
// power mean of the unsmoothed one, so it lies flatter across the peak;
// the choice is kept.
TEST_F(MeasureWindowTest, SmoothingRedrawsEveryCurveAndIsKept) {
    MeasureWindow window;
    window.setSmoothing(measure::Smoothing::none);
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {peak(3000.0, 6.0, 8.0, kRate)}, 0),
                                      QStringLiteral("Narrow peak")));
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {peak(500.0, 6.0, 8.0, kRate)}, 0),
                                      QStringLiteral("Other")));
    auto highest = [](const QLineSeries* s) {
        double top = -INFINITY;
        for (const QPointF& p : s->points()) top = std::max(top, p.y());
        return top;
    };
    EXPECT_NEAR(highest(window.magnitudeSeries(0)), 6.0, 0.1);
    EXPECT_NEAR(highest(window.magnitudeSeries(1)), 6.0, 0.1);
    auto* box = window.findChild<QComboBox*>(QStringLiteral("measureSmoothing"));
    int redraws = 0;
    QObject::connect(&window, &MeasureWindow::curvesRedrawn, [&] { ++redraws; });
    box->setCurrentIndex(box->findText(QStringLiteral("1/3 octave")));
    ASSERT_TRUE(waitUntil([&] { return redraws > 0; }));
    EXPECT_LT(highest(window.magnitudeSeries(0)), 4.0);
    EXPECT_LT(highest(window.magnitudeSeries(1)), 4.0);
    EXPECT_EQ(rememberedMeasureChoices().smoothing, measure::Smoothing::third);
    EXPECT_EQ(window.magnitudeSeries(0)->points(), rowsOf(window.measurement(0), measure::Smoothing::third));

    // Changes in a row: the last one's curves are drawn, whatever order the
    // workers end in, and a measurement removed meanwhile is no matter.
    redraws = 0;
    window.setSmoothing(measure::Smoothing::none);
    window.setSmoothing(measure::Smoothing::twelfth);
    window.removeMeasurement(1);
    window.setSmoothing(measure::Smoothing::twentyFourth);
    ASSERT_TRUE(waitUntil([&] { return redraws > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(window.magnitudeSeries(0)->points(),
              rowsOf(window.measurement(0), measure::Smoothing::twentyFourth));
}

// The axes: frequency in Hz on a log scale with its labels on 1-2-5 steps
// from f1 to f2, levels in dB, time in ms.
TEST_F(MeasureWindowTest, TheFrequencyAxesAreLogarithmicWithLabelsOnOneTwoFive) {
    MeasureWindow window;
    measure::SweepParams p = shortSweep();
    p.f1 = 20.0;
    p.f2 = 20000.0;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(p, kRate, {}, 0), QStringLiteral("A")));
    for (QChart* chart : {window.magnitudeChart(), window.distortionChart()}) {
        auto* x = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->titleText(), QStringLiteral("Frequency [Hz]"));
        EXPECT_EQ(x->categoriesLabels(), (QStringList{"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"}));
        EXPECT_NEAR(x->endValue(QStringLiteral("1k")), 3.0, 1e-12);
        EXPECT_NEAR(x->endValue(QStringLiteral("200")), std::log10(200.0), 1e-12);
        EXPECT_NEAR(x->min(), std::log10(20.0), 1e-12);
        EXPECT_NEAR(x->max(), std::log10(20000.0), 1e-12);
        EXPECT_TRUE(chart->axes(Qt::Vertical).value(0)->titleText().contains(QStringLiteral("[dB]")));
    }
    for (QChart* chart : {window.impulseChart(), window.energyChart()})
        EXPECT_EQ(chart->axes(Qt::Horizontal).value(0)->titleText(), QStringLiteral("Time [ms]"));
    // Every point of a curve lies inside the axes' ranges: nothing is cut off.
    auto* y = qobject_cast<QValueAxis*>(window.magnitudeChart()->axes(Qt::Vertical).value(0));
    for (const QPointF& point : window.magnitudeSeries(0)->points()) {
        EXPECT_GE(point.y(), y->min());
        EXPECT_LE(point.y(), y->max());
    }
}

// The IR, the CSV and the PNG, read back by other tools' readers: the IR's
// peak at the delay shown, the response flat within 0.1 dB in third-octave
// means; a name that is a folder is refused and left as it is.
TEST_F(MeasureWindowTest, SavedFilesReadBackAsShown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MeasureWindow window;
    window.resize(1024, 768);
    const std::size_t delay = 1234;
    measure::SweepParams p = shortSweep();
    p.seconds = 2.0;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(p, kRate, {}, delay), QStringLiteral("Delay")));
    const QString ir = dir.filePath(QStringLiteral("ir.wav"));
    const QString csv = dir.filePath(QStringLiteral("response.csv"));
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    QString error;
    ASSERT_TRUE(window.saveImpulse(ir, &error)) << error.toStdString();
    ASSERT_TRUE(window.saveResponse(csv, &error)) << error.toStdString();
    ASSERT_TRUE(window.savePlot(png, &error)) << error.toStdString();
    QString output;
    EXPECT_TRUE(savedFilesCheck(ir, csv, png, kRate, static_cast<long long>(delay), 20.0, 20000.0, &output))
        << output.toStdString();

    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(window.saveResponse(folder, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// The buttons save on a thread of their own and report the end; a failure
// is shown in a warning and leaves nothing.
TEST_F(MeasureWindowTest, TheSaveButtonsWriteInTheBackground) {
    QTemporaryDir dir;
    MeasureWindow window;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {}, 10), QStringLiteral("A")));
    std::vector<bool> ends;
    QObject::connect(&window, &MeasureWindow::saveFinished, [&](bool written) { ends.push_back(written); });
    auto save = [&](MeasureWindow::SaveKind kind, const QString& path) {
        const std::size_t before = ends.size();
        window.saveInBackground(kind, path);
        QElapsedTimer timer;
        timer.start();
        while (ends.size() == before && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return ends.size() > before ? std::optional<bool>(ends.back()) : std::nullopt;
    };
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    EXPECT_EQ(save(MeasureWindow::SaveKind::response, csv), std::optional<bool>(true));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readLine().trimmed(), QByteArray("frequency [Hz],magnitude [dB],phase [degrees],H2 [dB],H3 [dB],H4 [dB],H5 [dB]"));
    const QString ir = dir.filePath(QStringLiteral("r.wav"));
    EXPECT_EQ(save(MeasureWindow::SaveKind::impulse, ir), std::optional<bool>(true));
    EXPECT_GT(QFileInfo(ir).size(), 44);
    EXPECT_TRUE(dialogs->shown().empty());

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/p.png"));
    EXPECT_EQ(save(MeasureWindow::SaveKind::plot, missing), std::optional<bool>(false));
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_TRUE(dialogs->shown()[0].text.starts_with(L"The file was not saved: "));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A peak at time zero (a loopback whose delay the server's timing puts at
// nothing) keeps the half before it: the IR file starts 5 ms before the
// peak, and the samples there carry the pulse's ringing as they come before it.
TEST_F(MeasureWindowTest, TheSavedImpulseKeepsAPreRollBeforeAPeakAtTimeZero) {
    QTemporaryDir dir;
    MeasureWindow window;
    measure::SweepParams p = shortSweep();
    p.seconds = 2.0;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(p, kRate, {}, 0), QStringLiteral("No delay")));
    ASSERT_EQ(window.measurement(0).delaySamples, 0);
    ASSERT_LT(window.measurement(0).impulseOffset, -240);
    const QString ir = dir.filePath(QStringLiteral("ir.wav"));
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    const QString png = dir.filePath(QStringLiteral("p.png"));
    QString error;
    ASSERT_TRUE(window.saveImpulse(ir, &error)) << error.toStdString();
    ASSERT_TRUE(window.saveResponse(csv, &error)) << error.toStdString();
    ASSERT_TRUE(window.savePlot(png, &error)) << error.toStdString();
    const long long preRoll = std::llround(MeasureWindow::kImpulseBeforeMs * kRate / 1000.0);
    QString output;
    EXPECT_TRUE(savedFilesCheck(ir, csv, png, kRate, preRoll, 20.0, 20000.0, &output)) << output.toStdString();
    const std::vector<float> h = floatWave(ir);
    ASSERT_GT(h.size(), static_cast<std::size_t>(2 * preRoll));
    // The band-limited pulse of a plain delay rings about as much before its
    // peak as after it.
    double before = 0.0, after = 0.0;
    for (long long i = 0; i < preRoll; ++i) {
        before += double(h[i]) * h[i];
        after += double(h[preRoll + 1 + i]) * h[preRoll + 1 + i];
    }
    EXPECT_GT(before, 0.3 * after);
    EXPECT_LT(before, 3.0 * after);
}

// The window closed while a save waits on a slow disk: it goes at once, and
// the save, owning what it writes, finishes on its own; the file is whole,
// never half, and nothing is written through the window that has gone.
TEST_F(MeasureWindowTest, ClosingTheWindowDuringASaveLeavesTheFileWholeOrAbsent) {
    QTemporaryDir dir;
    std::atomic<bool> entered{false}, released{false};
    MeasureWindow::setSaveHook([&] {
        entered = true;
        while (!released) QThread::msleep(1);
    });
    // The disk answers in 3 s whatever happens, so that a window that waits
    // for it is seen waiting, not hung.
    std::thread disk([&] {
        for (int i = 0; i < 3000 && !released; ++i) QThread::msleep(1);
        released = true;
    });
    const measure::AnalysisResult result = analysedDevice(shortSweep(), kRate, {}, 0);
    const QString ir = dir.filePath(QStringLiteral("slow.wav"));
    auto window = std::make_unique<MeasureWindow>();
    ASSERT_TRUE(window->addMeasurement(result, QStringLiteral("A")));
    window->saveInBackground(MeasureWindow::SaveKind::impulse, ir);
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    QElapsedTimer closing;
    closing.start();
    window->close();
    window.reset();
    EXPECT_LT(closing.elapsed(), 1000);
    EXPECT_FALSE(QFileInfo::exists(ir));
    released = true;
    disk.join();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(ir); }));
    QCoreApplication::processEvents();  // its answer, posted to no one
    EXPECT_EQ(floatWave(ir).size(), measure::impulseForFile(result, MeasureWindow::kImpulseBeforeMs).size());
    MeasureWindow::setSaveHook({});
}

// The choices are kept for the next start; with none kept, the output is
// the Output menu's.
TEST_F(MeasureWindowTest, TheChoicesAreKeptForTheNextStart) {
    selectOutputDevice("kestrane_menu_choice");
    EXPECT_EQ(rememberedMeasureChoices().outputId, "kestrane_menu_choice");
    MeasureChoices chosen;
    chosen.outputId = "kestrane_gone_output";
    chosen.speaker = Speaker::frontRight;
    chosen.inputId = "kestrane_gone_output.monitor";
    chosen.referenceChannel = 1;
    chosen.sweep = {40.0, 16000.0, 3.0, -20.0};
    chosen.smoothing = measure::Smoothing::twelfth;
    {
        MeasureWindow window;
        window.setChoices(chosen);
    }
    selectOutputDevice("");
    MeasureWindow next;
    EXPECT_EQ(next.choices(), chosen);
    EXPECT_EQ(rememberedMeasureChoices(), chosen);
    // The output and input not listed stay chosen, marked so.
    EXPECT_TRUE(next.findChild<QComboBox*>(QStringLiteral("measureInput"))->currentText().endsWith(" (unavailable)"));
    EXPECT_TRUE(next.findChild<QComboBox*>(QStringLiteral("measureOutput"))->currentText().endsWith(" (unavailable)"));
}

// A measurement that cannot start says why in a warning and leaves the
// plots as they were.
TEST_F(MeasureWindowTest, AFailureIsShownAndLeavesThePlotsAsTheyWere) {
    MeasureWindow window;
    ASSERT_TRUE(window.addMeasurement(analysedDevice(shortSweep(), kRate, {}, 5), QStringLiteral("Kept")));
    const QList<QPointF> before = window.magnitudeSeries(0)->points();
    MeasureChoices choices = window.choices();
    choices.outputId = "kestrane_no_such_output";
    window.setChoices(choices);
    bool ended = true;
    QObject::connect(&window, &MeasureWindow::measurementFinished, [&](bool added) { ended = added; });
    window.findChild<QPushButton*>(QStringLiteral("measureButton"))->click();
    ASSERT_EQ(dialogs->shown().size(), 1u);
    EXPECT_EQ(dialogs->shown()[0].kind, RecordingDialogs::Kind::warning);
    EXPECT_TRUE(dialogs->shown()[0].text.starts_with(L"The measurement failed: ")) << std::string(dialogs->shown()[0].text.begin(), dialogs->shown()[0].text.end());
    EXPECT_FALSE(ended);
    EXPECT_FALSE(window.measuring());
    ASSERT_EQ(window.measurementCount(), 1);
    EXPECT_EQ(window.magnitudeSeries(0)->points(), before);
}

// Each cause in the window's words, naming the device and the limit.
TEST_F(MeasureWindowTest, FailureMessagesNameTheCauseTheDeviceAndTheLimit) {
    using Kind = MeasurementSessionFailure::Kind;
    struct Case {
        Kind kind;
        MeasurementFailure::Device device;
        measure::SweepCheck check;
        QString name;
        QString text;
    };
    const Case cases[] = {
        {Kind::silentInput, MeasurementFailure::Device::input, {}, "Null Output Monitor",
         "The input Null Output Monitor recorded nothing: check what it is connected to"},
        {Kind::silentInput, MeasurementFailure::Device::input, {}, "",
         "The input System default input recorded nothing: check what it is connected to"},
        {Kind::deviceMissing, MeasurementFailure::Device::input, {}, "USB Mic",
         "The measurement failed: the input \u201CUSB Mic\u201D is not connected; connect it, or choose another above."},
        {Kind::deviceMissing, MeasurementFailure::Device::output, {}, "",
         "The measurement failed: the system's default output is not connected; connect it, or choose another above."},
        {Kind::noServer, MeasurementFailure::Device::output, {}, "", "The measurement failed: no sound server answers."},
        {Kind::serverLost, MeasurementFailure::Device::output, {}, "", "The measurement failed: the sound server was lost."},
        {Kind::stalled, MeasurementFailure::Device::input, {}, "",
         "The measurement failed: the sound server stopped answering."},
        {Kind::invalidSweep, MeasurementFailure::Device::output, {measure::SweepRefusal::f2AboveNyquist, 22050.0}, "",
         "The measurement failed: the end frequency must be at most 22050 Hz, half the output's rate."},
        {Kind::invalidSweep, MeasurementFailure::Device::output, {measure::SweepRefusal::f1NotBelowF2, 1000.0}, "",
         "The measurement failed: the start frequency must be below the end frequency, 1000 Hz."},
        {Kind::invalidSweep, MeasurementFailure::Device::output, {measure::SweepRefusal::lengthOutOfRange, 60.0}, "",
         "The measurement failed: the length must be from 1 s to 60 s."},
    };
    for (const Case& c : cases) {
        MeasurementSessionFailure failure;
        failure.kind = c.kind;
        failure.device = c.device;
        failure.sweepCheck = c.check;
        EXPECT_EQ(MeasurementFailureMessage(failure, c.name), c.text);
    }
}

// Measure → Measure response… opens a window of its own beside the
// generator, whose client area stays as it is.
TEST_F(MeasureWindowTest, TheMeasureMenuOpensATopLevelWindowBesideTheGenerator) {
    MainWindow main;
    TfVireno* client = main.vireno();
    ASSERT_NE(main.measureMenu(), nullptr);
    EXPECT_EQ(main.measureMenu()->title(), QStringLiteral("&Measure"));
    QAction* action = main.measureMenu()->findChild<QAction*>(QStringLiteral("actionMeasureResponse"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Measure &response…"));
    EXPECT_EQ(main.measureWindow(), nullptr);
    action->trigger();
    ASSERT_NE(main.measureWindow(), nullptr);
    EXPECT_TRUE(main.measureWindow()->isWindow());
    EXPECT_TRUE(main.measureWindow()->isVisible());
    EXPECT_EQ(main.centralWidget(), client);
    MeasureWindow* first = main.measureWindow();
    action->trigger();
    EXPECT_EQ(main.measureWindow(), first);
}

}  // namespace
