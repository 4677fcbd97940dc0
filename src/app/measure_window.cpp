/*
 * Lets the user pick an output, a speaker, an input and a sweep, runs the measurement and draws
 * the results on four charts. startMeasurement hands the choices to the session, which reports
 * through progress, failed and measured; measured has a pool thread compute the curves, and the
 * Mailbox posts them to addCurves on the window's thread. List row n and m_measurements[n] stand
 * for the same measurement, so both change together. Workers get copies or shared results and
 * never touch widgets. stabilize derives what is enabled and has to follow a change of selection,
 * run or save.
 */
#include "app/measure_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTabWidget>
#include <QThreadPool>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>
#include <thread>

#include "app/output_menu.h"
#include "app/settings.h"
#include "app/sound_file.h"
#include "app/measure_command.h"
#include "platform/device/sound_server.h"
#include "platform/device/device_names.h"
#include "platform/qt/dialogs.h"
#include "platform/device/output_devices.h"
#include "player/player_failure.h"

namespace {

// Shown for the empty input id, which stands for the default in the list, the settings and the
// messages alike.
constexpr char kSystemDefaultInput[] = "System default input";

// One colour per measurement, in the order they come; they repeat after the last.
const QColor kColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
// H2..H5 of one measurement share its colour and differ in the line.
const Qt::PenStyle kHarmonicStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

// The order here is the order in the smoothing list. rememberedMeasureChoices also looks the
// stored fraction up here, so a smoothing left out can be neither chosen nor restored.
const measure::Smoothing kSmoothings[] = {measure::Smoothing::none, measure::Smoothing::third,
                                          measure::Smoothing::sixth, measure::Smoothing::twelfth,
                                          measure::Smoothing::twentyFourth};

QSettings settings() { return KestraneSettings(); }

// "20", "500", "1k", "20k": how a frequency axis names a tick.
QString tickLabel(double hz) {
    // Three significant digits without trailing zeros: 20000 gives "20k" and 500 gives "500". The
    // labels of the 1-2-5 steps must stay distinct, because a category axis tells its categories
    // apart by label.
    if (hz >= 1000.0) return QString::number(hz / 1000.0, 'g', 3) + QStringLiteral("k");
    return QString::number(hz, 'g', 3);
}

// A frequency axis from f1 to f2 on log10 of the frequency, its grid and
// labels on every 1-2-5 step in between (and on both ends).
QCategoryAxis* frequencyAxis() {
    // The axis itself is linear, so points drawn on it must already carry log10 of the frequency
    // as x; pointsOf passes x on unchanged.
    auto* axis = new QCategoryAxis;
    axis->setTitleText(QStringLiteral("Frequency [Hz]"));
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    return axis;
}

// Needs 0 < f1 < f2, which the logarithms and the axis rely on. For 20 to 20000 Hz the axis runs
// from about 1.301 to 4.301 and gets ten labels: 20, 50, 100, 200, 500, 1k, 2k, 5k, 10k and 20k.
void setFrequencyRange(QCategoryAxis* axis, double f1, double f2) {
    // The old labels go first, since a label already on the axis could not be appended again. The
    // loop walks a copy of the list, so removing inside it is harmless.
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    const double low = std::log10(f1);
    const double high = std::log10(f2);
    // The first label may sit on f1 itself: a category ends where its label is.
    axis->setStartValue(low - 1e-6);
    // Covers 0.1 Hz to 500 kHz, wider than the 1 to 96000 Hz the sweep boxes accept. The steps
    // come in rising order because each category must end above the one before it.
    for (int decade = -1; decade <= 5; ++decade) {
        for (double step : {1.0, 2.0, 5.0}) {
            const double hz = step * std::pow(10.0, decade);
            const double x = std::log10(hz);
            // The margin of 1e-9 keeps a tick that lies exactly on an end of the range, where the
            // two logarithms may differ in their last digits.
            if (x > low - 1e-9 && x < high + 1e-9) axis->append(tickLabel(hz), x);
        }
    }
    axis->setRange(low, high);
}

QValueAxis* valueAxis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    return axis;
}

// The chart takes ownership of both axes. It gets one per orientation, which is why fitAxes can
// find each again as the first horizontal or vertical one.
QChart* newChart(const QString& title, QAbstractAxis* x, QAbstractAxis* y) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// Adds an empty line to the chart, which then owns it. The returned pointer is for filling,
// renaming and later removing it.
QLineSeries* newSeries(QChart* chart, const QString& name, const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(colour);
    pen.setWidthF(1.5);
    pen.setStyle(style);
    series->setPen(pen);
    chart->addSeries(series);
    // Only a series already in a chart can be attached to that chart's axes, so this follows
    // addSeries. Without it the line would not follow the ranges fitAxes sets.
    for (QAbstractAxis* axis : chart->axes()) series->attachAxis(axis);
    return series;
}

// A nice range around [low, high] in steps of `step` with a little room.
std::pair<double, double> roundedRange(double low, double high, double step) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {-60.0, 10.0};
    // With low -23, high 3 and step 5 the bottom is -25 and the top is ceil(5.5 / 5) * 5 = 10.
    double bottom = std::floor(low / step) * step;
    double top = std::ceil((high + step / 2.0) / step) * step;  // room above the highest point
    // Reached when high lies below low, as when fitAxes has raised low to its floor and the curve
    // is wholly beneath it: low -200, high -300 and step 5 give a top of -295, which becomes -195.
    if (top - bottom < step) top = bottom + step;
    return {bottom, top};
}

// Writes `path` all or nothing: `fill` writes the whole content to the
// file it is given and says whether it could.
bool writeWhole(const QString& path, const std::function<bool(QIODevice&)>& fill, QString* error) {
    QString why;
    // ExportTarget may answer with another path than the one given; an empty answer is a refusal
    // with its reason in `why`, and nothing has been opened by then.
    const QString target = ExportTarget(path, &why);
    if (target.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    QSaveFile file(target);
    // The order matters: commit runs only once fill has succeeded, and only commit puts the new
    // content in place. After a failure before that, QSaveFile drops its temporary file and a file
    // already at the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !fill(file) || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool writeText(const QString& path, const QByteArray& text, QString* error) {
    // A short write counts as a failure, so a truncated text is never committed.
    return writeWhole(path, [&text](QIODevice& file) { return file.write(text) == text.size(); }, error);
}

bool writeImage(const QImage& image, const QString& path, QString* error) {
    return writeWhole(path, [&image](QIODevice& file) { return image.save(&file, "PNG"); }, error);
}

bool writeImpulse(const QString& path, const std::vector<double>& impulse, int rate, QString* error) {
    // Does not go through writeWhole, as WriteMonoFile is all or nothing by itself. The samples
    // are written as mono 32-bit float.
    return WriteMonoFile(path, impulse, SoundFormat{rate, 1, SampleFormat::f32, false}, error);
}

// The IR file keeps as much before an early peak as its plot shows.
std::vector<double> impulseToSave(const measure::AnalysisResult& r) {
    return measure::impulseForFile(r, measure::kImpulseBeforeMs);
}

QList<QPointF> pointsOf(const measure::PlotCurve& curve) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(curve.size()));
    for (const measure::PlotPoint& p : curve) points.append(QPointF(p.x, p.y));
    return points;
}

// One hook for the whole process, created at first use. saveInBackground copies it on the window's
// thread before its worker starts, so a later setSaveHook affects only later saves.
std::function<void()>& saveHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

// One measurement in the window: its result, its name and colour, and its line in each chart. The
// result is never changed after it is shared, so workers can read it without a lock.
struct MeasureWindow::Shown {
    // Shared with the workers that compute its curves, which may outlive it.
    std::shared_ptr<const measure::AnalysisResult> result;
    QString name;
    QColor colour;
    // The charts own these series; the pointers are not freed with this struct. removeMeasurement
    // has to take them out of their charts and delete them.
    QLineSeries* magnitude = nullptr;
    // Entry 0 is H2, so harmonic m is at m - 2.
    std::array<QLineSeries*, measure::kHighestHarmonic - 1> harmonics{};
    QLineSeries* impulse = nullptr;
    QLineSeries* energy = nullptr;
};

// Where a worker hands its answer to the window's thread: posted to the
// window while it lives, dropped once it has gone. The lock is held only to
// post, so the window's destructor never waits longer than that.
struct MeasureWindow::Mailbox {
    // Guards `window` below, and is held by both post and the window's destructor.
    std::mutex mutex;
    // Set by the window's constructor and cleared by its destructor. Workers share ownership of
    // the mailbox, so they can still look here after the window has gone.
    MeasureWindow* window = nullptr;
    // `answer(window)` runs later on the window's thread, if it still lives.
    template <typename Answer>
    void post(Answer answer) {
        // Held across the check and the posting, so the window cannot be destroyed between them.
        std::lock_guard<std::mutex> lock(mutex);
        if (window == nullptr) return;
        // A posted call dies with its receiver: none runs on a freed window.
        QMetaObject::invokeMethod(
            window, [target = window, answer = std::move(answer)]() mutable { answer(target); }, Qt::QueuedConnection);
    }
};

// Reads the last choices key by key; a missing key gives that one choice its default and leaves
// the others alone.
MeasureChoices rememberedMeasureChoices() {
    const QSettings store = settings();
    MeasureChoices choices;
    // contains() tells a stored empty id, the system default chosen on purpose, from a choice
    // never stored; only the latter takes over the output selected elsewhere in the program.
    choices.outputId = store.contains(QStringLiteral("measure/output"))
                           ? store.value(QStringLiteral("measure/output")).toString().toStdString()
                           : selectedOutputDevice();
    if (auto speaker = speakerFromWord(store.value(QStringLiteral("measure/speaker")).toString().toStdString()))
        choices.speaker = *speaker;
    choices.inputId = store.value(QStringLiteral("measure/input")).toString().toStdString();
    // Only 0 (left) and 1 (right) name a reference channel. The stored -1 for none, or another
    // number, leaves it unset.
    if (const int channel = store.value(QStringLiteral("measure/reference"), -1).toInt(); channel == 0 || channel == 1)
        choices.referenceChannel = channel;
    const measure::SweepParams defaults;
    choices.sweep.f1 = store.value(QStringLiteral("measure/f1"), defaults.f1).toDouble();
    choices.sweep.f2 = store.value(QStringLiteral("measure/f2"), defaults.f2).toDouble();
    choices.sweep.seconds = store.value(QStringLiteral("measure/seconds"), defaults.seconds).toDouble();
    choices.sweep.levelDb = store.value(QStringLiteral("measure/level"), defaults.levelDb).toDouble();
    // The fraction is stored rather than the enum's value, so the setting does not depend on how
    // the enum is numbered: 6 means 1/6 octave, 0 means none. A number no smoothing has leaves the
    // default of MeasureChoices.
    const int fraction = store.value(QStringLiteral("measure/smoothing"), 6).toInt();
    for (measure::Smoothing s : kSmoothings)
        if (measure::smoothingFraction(s) == fraction) choices.smoothing = s;
    return choices;
}

// The counterpart of rememberedMeasureChoices: keys and encodings must match there, such as -1 for
// no reference channel and the speaker stored as its word.
void rememberMeasureChoices(const MeasureChoices& choices) {
    QSettings store = settings();
    store.setValue(QStringLiteral("measure/output"), QString::fromStdString(choices.outputId));
    store.setValue(QStringLiteral("measure/speaker"), QString::fromLatin1(speakerWord(choices.speaker)));
    store.setValue(QStringLiteral("measure/input"), QString::fromStdString(choices.inputId));
    store.setValue(QStringLiteral("measure/reference"), choices.referenceChannel.value_or(-1));
    store.setValue(QStringLiteral("measure/f1"), choices.sweep.f1);
    store.setValue(QStringLiteral("measure/f2"), choices.sweep.f2);
    store.setValue(QStringLiteral("measure/seconds"), choices.sweep.seconds);
    store.setValue(QStringLiteral("measure/level"), choices.sweep.levelDb);
    store.setValue(QStringLiteral("measure/smoothing"), measure::smoothingFraction(choices.smoothing));
}

QString smoothingLabel(measure::Smoothing smoothing) {
    const int fraction = measure::smoothingFraction(smoothing);
    // A fraction of 0 means unsmoothed and would otherwise read "1/0 octave".
    if (fraction == 0) return QStringLiteral("None");
    return QStringLiteral("1/%1 octave").arg(fraction);
}

// Turns a failure into one sentence for the user. An empty deviceName means the system's default
// device; most kinds only fill in a cause, which the last line wraps.
QString MeasurementFailureMessage(const MeasurementSessionFailure& failure, const QString& deviceName) {
    using Kind = MeasurementSessionFailure::Kind;
    const bool input = failure.device == MeasurementFailure::Device::input;
    // The name is inserted only in the second branch, since arg() binds to that parenthesis alone;
    // the texts for the default devices have no place for it.
    const QString device = deviceName.isEmpty()
                               ? (input ? QStringLiteral("the system's default input") : QStringLiteral("the system's default output"))
                               : (input ? QStringLiteral("the input \u201C%1\u201D") : QStringLiteral("the output \u201C%1\u201D")).arg(deviceName);
    QString cause;
    // Neither this switch nor the inner one has a default, so a kind or refusal added without a
    // case would leave the cause empty and print "The measurement failed: ."
    switch (failure.kind) {
    case Kind::noServer:
        cause = QStringLiteral("no sound server answers");
        break;
    case Kind::deviceMissing:
        cause = QStringLiteral("%1 is not connected; connect it, or choose another above").arg(device);
        break;
    case Kind::noAnswer:
        cause = QStringLiteral("the sound server does not answer");
        break;
    case Kind::serverLost:
        cause = QStringLiteral("the sound server was lost");
        break;
    case Kind::stalled:
        cause = QStringLiteral("the sound server stopped answering");
        break;
    case Kind::badFormat:
        cause = QStringLiteral("%1 refused the sound's format or speaker").arg(device);
        break;
    case Kind::incomplete:
        cause = QStringLiteral("the recording of %1 lost sound on the way; measure again").arg(device);
        break;
    case Kind::other:
        cause = OutputCause(failure.code, failure.deviceId);
        break;
    case Kind::silentInput:
        // Returned whole, without the "The measurement failed" frame: the run itself went through,
        // and the advice concerns the cabling.
        return QStringLiteral("The input %1 recorded nothing: check what it is connected to")
            .arg(deviceName.isEmpty() ? QStringLiteral("System default input") : deviceName);
    case Kind::noMemory:
        cause = QStringLiteral("there is not enough memory for the analysis; try a shorter sweep");
        break;
    case Kind::invalidSweep: {
        // What the limit means depends on the refusal: the end frequency for f1NotBelowF2, the
        // highest usable end frequency for f2AboveNyquist. At an output rate of 48000 Hz the
        // latter is 24000. The length and level messages name fixed bounds instead.
        const double limit = failure.sweepCheck.limit;
        switch (failure.sweepCheck.refusal) {
        case measure::SweepRefusal::f1NotPositive:
            cause = QStringLiteral("the start frequency must be above 0 Hz");
            break;
        case measure::SweepRefusal::f1NotBelowF2:
            cause = QStringLiteral("the start frequency must be below the end frequency, %1 Hz").arg(limit);
            break;
        case measure::SweepRefusal::f2AboveNyquist:
            cause = QStringLiteral("the end frequency must be at most %1 Hz, half the output's rate").arg(limit);
            break;
        case measure::SweepRefusal::lengthOutOfRange:
            cause = QStringLiteral("the length must be from %1 s to %2 s").arg(measure::kMinSeconds).arg(measure::kMaxSeconds);
            break;
        case measure::SweepRefusal::levelOutOfRange:
            cause = QStringLiteral("the level must be from %1 to %2 dBFS").arg(measure::kMinLevelDb).arg(measure::kMaxLevelDb);
            break;
        case measure::SweepRefusal::rateInvalid:
        case measure::SweepRefusal::none:
            cause = QStringLiteral("the output told no rate");
            break;
        }
        break;
    }
    }
    return QStringLiteral("The measurement failed: %1.").arg(cause);
}

// Undoes the log10 scale of the frequency axes: x = 3 is 1000 Hz.
double MeasureWindow::axisFrequency(double x) { return std::pow(10.0, x); }

// The session gets the window itself as its listener. The controls are built before the charts,
// because buildCharts ends in fitAxes, which reads the frequency boxes.
MeasureWindow::MeasureWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(*this), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->window = this;
    setObjectName(QStringLiteral("measureWindow"));
    setWindowTitle(QStringLiteral("Measure response"));

    auto* layout = new QHBoxLayout(this);
    auto* panel = new QWidget;
    panel->setFixedWidth(290);
    buildControls(panel);
    layout->addWidget(panel);

    auto* right = new QVBoxLayout;
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("measureTabs"));
    buildCharts();
    right->addWidget(m_tabs, 1);
    auto* readouts = new QHBoxLayout;
    m_delay = new QLabel;
    m_delay->setObjectName(QStringLiteral("measureDelay"));
    m_peak = new QLabel;
    m_peak->setObjectName(QStringLiteral("measurePeak"));
    m_snr = new QLabel;
    m_snr->setObjectName(QStringLiteral("measureSnr"));
    m_clip = new QLabel;
    m_clip->setObjectName(QStringLiteral("measureClip"));
    m_clip->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    for (QLabel* label : {m_delay, m_peak, m_snr, m_clip}) readouts->addWidget(label);
    readouts->addStretch(1);
    right->addLayout(readouts);
    layout->addLayout(right, 1);

    // Comes after the controls and charts exist, since it fills the lists and stores the choices
    // again.
    setChoices(rememberedMeasureChoices());
    // The lists of devices change as the server tells; a counter is read,
    // never waited on.
    m_listWatch.setInterval(500);
    connect(&m_listWatch, &QTimer::timeout, this, [this] {
        // refreshDevices notes the new count, so a tick without news costs one comparison and
        // leaves the lists, and a popup the user may have open, alone.
        if (outputDeviceListings() != m_listings) refreshDevices();
    });
    m_listWatch.start();
    refreshOutputDevices();

    showReadouts();
    stabilize();
    resize(1000, 700);
}

// Clearing the pointer under the lock stops later posts; calls already posted are discarded by Qt
// with the window. This body runs before the members are destroyed, so a worker finishing
// meanwhile finds no window.
MeasureWindow::~MeasureWindow() {
    std::lock_guard<std::mutex> lock(m_mailbox->mutex);
    m_mailbox->window = nullptr;
}

void MeasureWindow::setSaveHook(std::function<void()> hook) { saveHook() = std::move(hook); }

// Creates the controls first and connects them last. The order matters: adding the first item to a
// combo box already signals a change, and remember() reads nearly the whole panel, so an earlier
// connection could reach controls not yet created.
void MeasureWindow::buildControls(QWidget* panel) {
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    auto* devices = new QGroupBox(QStringLiteral("Devices"));
    auto* deviceForm = new QFormLayout(devices);
    m_output = new QComboBox;
    m_output->setObjectName(QStringLiteral("measureOutput"));
    m_speaker = new QComboBox;
    m_speaker->setObjectName(QStringLiteral("measureSpeaker"));
    m_input = new QComboBox;
    m_input->setObjectName(QStringLiteral("measureInput"));
    for (QComboBox* box : {m_output, m_speaker, m_input}) {
        // Keeps a long device name from widening the box beyond the panel's fixed width.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }
    deviceForm->addRow(QStringLiteral("Output"), m_output);
    deviceForm->addRow(QStringLiteral("Speaker"), m_speaker);
    deviceForm->addRow(QStringLiteral("Input"), m_input);
    m_reference = new QComboBox;
    m_reference->setObjectName(QStringLiteral("measureReference"));
    // The item data is the channel index, with -1 for none, the same encoding as in the settings.
    m_reference->addItem(QStringLiteral("None"), -1);
    m_reference->addItem(QStringLiteral("Input left"), 0);
    m_reference->addItem(QStringLiteral("Input right"), 1);
    m_reference->setToolTip(QStringLiteral("The input channel wired straight back from the output: the delay is then exact"));
    deviceForm->addRow(QStringLiteral("Loopback"), m_reference);
    column->addWidget(devices);

    auto* sweep = new QGroupBox(QStringLiteral("Sweep"));
    auto* sweepForm = new QFormLayout(sweep);
    auto spin = [](const char* name, double low, double high, int decimals, const char* suffix) {
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(name));
        // Values outside the range are clamped, including those restored from the settings.
        // Nothing here compares the two frequencies with each other; such a sweep comes back from
        // the session as invalidSweep.
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setSuffix(QString::fromUtf8(suffix));
        // The change is signalled when the entry is finished, not at each key. Typing 20000 would
        // otherwise store 2, 20, 200 and 2000 on the way.
        box->setKeyboardTracking(false);
        return box;
    };
    m_f1 = spin("measureF1", 1.0, 96000.0, 1, " Hz");
    m_f2 = spin("measureF2", 1.0, 96000.0, 1, " Hz");
    m_seconds = spin("measureSeconds", measure::kMinSeconds, measure::kMaxSeconds, 1, " s");
    m_level = spin("measureLevel", measure::kMinLevelDb, measure::kMaxLevelDb, 1, " dBFS");
    sweepForm->addRow(QStringLiteral("From"), m_f1);
    sweepForm->addRow(QStringLiteral("To"), m_f2);
    sweepForm->addRow(QStringLiteral("Length"), m_seconds);
    sweepForm->addRow(QStringLiteral("Level"), m_level);
    column->addWidget(sweep);

    auto* run = new QHBoxLayout;
    m_measure = new QPushButton(QStringLiteral("&Measure"));
    m_measure->setObjectName(QStringLiteral("measureButton"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("measureCancel"));
    run->addWidget(m_measure);
    run->addWidget(m_cancel);
    column->addLayout(run);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("measureProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    column->addWidget(m_progress);

    auto* shown = new QGroupBox(QStringLiteral("Measurements"));
    auto* shownColumn = new QVBoxLayout(shown);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("measureList"));
    shownColumn->addWidget(m_list, 1);
    auto* smoothingRow = new QFormLayout;
    m_smoothing = new QComboBox;
    m_smoothing->setObjectName(QStringLiteral("measureSmoothing"));
    for (measure::Smoothing s : kSmoothings) m_smoothing->addItem(smoothingLabel(s), static_cast<int>(s));
    smoothingRow->addRow(QStringLiteral("Smoothing"), m_smoothing);
    shownColumn->addLayout(smoothingRow);
    m_remove = new QPushButton(QStringLiteral("Remove"));
    m_remove->setObjectName(QStringLiteral("measureRemove"));
    shownColumn->addWidget(m_remove);
    auto* saves = new QHBoxLayout;
    m_saveImpulse = new QPushButton(QStringLiteral("Save IR…"));
    m_saveImpulse->setObjectName(QStringLiteral("measureSaveImpulse"));
    m_saveResponse = new QPushButton(QStringLiteral("Save CSV…"));
    m_saveResponse->setObjectName(QStringLiteral("measureSaveResponse"));
    m_savePlot = new QPushButton(QStringLiteral("Save PNG…"));
    m_savePlot->setObjectName(QStringLiteral("measureSavePlot"));
    for (QPushButton* b : {m_saveImpulse, m_saveResponse, m_savePlot}) saves->addWidget(b);
    shownColumn->addLayout(saves);
    column->addWidget(shown, 1);

    connect(m_output, &QComboBox::currentIndexChanged, this, [this] {
        // Refilling or selecting by code raises the same signal as the user does. Without this
        // check, clearing the list would overwrite the chosen id with whatever is current in
        // between.
        if (m_filling) return;
        m_outputId = m_output->currentData().toString().toStdString();
        // The speakers on offer depend on the output. This may also change the chosen speaker, so
        // it comes before remember().
        fillSpeakers();
        remember();
    });
    connect(m_speaker, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling) return;
        m_chosenSpeaker = static_cast<Speaker>(m_speaker->currentData().toUInt());
        remember();
    });
    connect(m_reference, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) remember();
    });
    connect(m_measure, &QPushButton::clicked, this, &MeasureWindow::startMeasurement);
    connect(m_cancel, &QPushButton::clicked, this, &MeasureWindow::cancelMeasurement);
    // With nothing running, cancelMeasurement returns at once, so Escape does nothing then.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MeasureWindow::cancelMeasurement);
    connect(m_input, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling) return;
        m_inputId = m_input->currentData().toString().toStdString();
        remember();
    });
    for (QDoubleSpinBox* box : {m_f1, m_f2, m_seconds, m_level})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            if (!m_filling) remember();
        });
    connect(m_smoothing, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling) return;
        // The box already shows this value, so setSmoothing finds the index unchanged, raises no
        // second signal and only redraws.
        setSmoothing(static_cast<measure::Smoothing>(m_smoothing->currentData().toInt()));
        remember();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        showReadouts();
        stabilize();
    });
    // A name is the user's to change: the legend follows.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        // The row is used as an index into m_measurements, so a row without a measurement is
        // ignored.
        if (row < 0 || row >= measurementCount()) return;
        Shown& shown = *m_measurements[static_cast<std::size_t>(row)];
        shown.name = item->text();
        shown.magnitude->setName(shown.name);
        // The same "name H2" pattern as in addCurves; the two must agree or the legend changes
        // form on renaming.
        for (int m = 2; m <= measure::kHighestHarmonic; ++m)
            shown.harmonics[static_cast<std::size_t>(m - 2)]->setName(QStringLiteral("%1 H%2").arg(shown.name).arg(m));
        shown.impulse->setName(shown.name);
        shown.energy->setName(shown.name);
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (selectedMeasurement() >= 0) removeMeasurement(selectedMeasurement());
    });
    connect(m_saveImpulse, &QPushButton::clicked, this, [this] { saveInteractively(SaveKind::impulse); });
    connect(m_saveResponse, &QPushButton::clicked, this, [this] { saveInteractively(SaveKind::response); });
    connect(m_savePlot, &QPushButton::clicked, this, [this] { saveInteractively(SaveKind::plot); });
}

// Creates one tab per chart. savePlot relies on each tab being a QChartView, and fitAxes at the
// end needs the four charts to exist.
void MeasureWindow::buildCharts() {
    auto addView = [this](QChart* chart, const QString& tab, const char* name) {
        auto* view = new QChartView(chart);
        view->setObjectName(QString::fromLatin1(name));
        view->setRenderHint(QPainter::Antialiasing);
        m_tabs->addTab(view, tab);
        m_views.push_back(view);
    };
    m_magnitudeChart = newChart(QStringLiteral("Magnitude response"), frequencyAxis(),
                                valueAxis(QStringLiteral("Magnitude [dB]")));
    addView(m_magnitudeChart, QStringLiteral("Magnitude"), "magnitudeView");
    m_distortionChart = newChart(QStringLiteral("Harmonic distortion"), frequencyAxis(),
                                 valueAxis(QStringLiteral("Level re fundamental [dB]")));
    addView(m_distortionChart, QStringLiteral("Distortion"), "distortionView");
    m_impulseChart = newChart(QStringLiteral("Impulse response"), valueAxis(QStringLiteral("Time [ms]")),
                              valueAxis(QStringLiteral("Amplitude")));
    addView(m_impulseChart, QStringLiteral("Impulse"), "impulseView");
    m_energyChart = newChart(QStringLiteral("Energy-time curve"), valueAxis(QStringLiteral("Time [ms]")),
                             valueAxis(QStringLiteral("Level re peak [dB]")));
    addView(m_energyChart, QStringLiteral("Energy-time"), "energyView");
    fitAxes();
}

// The devices and the speaker come from members rather than from their lists, which are cleared
// and refilled whenever the devices change; the rest is read from the controls.
MeasureChoices MeasureWindow::choices() const {
    MeasureChoices choices;
    choices.outputId = m_outputId;
    choices.speaker = m_chosenSpeaker;
    choices.inputId = m_inputId;
    if (const int channel = m_reference->currentData().toInt(); channel >= 0) choices.referenceChannel = channel;
    choices.sweep.f1 = m_f1->value();
    choices.sweep.f2 = m_f2->value();
    choices.sweep.seconds = m_seconds->value();
    choices.sweep.levelDb = m_level->value();
    choices.smoothing = static_cast<measure::Smoothing>(m_smoothing->currentData().toInt());
    return choices;
}

void MeasureWindow::setChoices(const MeasureChoices& choices) {
    // Suppresses the handlers, so that half-set choices are not stored; remember() at the end
    // stores them once. It has to be cleared before refreshDevices, whose fill functions set and
    // clear the flag themselves and so cannot be nested in a guarded block.
    m_filling = true;
    m_outputId = choices.outputId;
    m_inputId = choices.inputId;
    m_chosenSpeaker = choices.speaker;
    // findData gives -1 for an unknown channel; max turns that into row 0, "None".
    m_reference->setCurrentIndex(std::max(0, m_reference->findData(choices.referenceChannel.value_or(-1))));
    m_f1->setValue(choices.sweep.f1);
    m_f2->setValue(choices.sweep.f2);
    m_seconds->setValue(choices.sweep.seconds);
    m_level->setValue(choices.sweep.levelDb);
    m_smoothing->setCurrentIndex(m_smoothing->findData(static_cast<int>(choices.smoothing)));
    m_filling = false;
    refreshDevices();
    setSmoothing(choices.smoothing);
    remember();
}

void MeasureWindow::refreshDevices() {
    // Read before the lists. If the devices change while these are being filled, the count differs
    // at the next tick and the lists are filled again.
    m_listings = outputDeviceListings();
    fillOutputs();
    fillSpeakers();
    fillInputs();
}

void MeasureWindow::fillOutputs() {
    m_filling = true;
    m_output->clear();
    m_output->addItem(QString::fromLatin1(kSystemDefaultOutput), QString());
    const std::vector<OutputDevice> devices = lastOutputDevices();
    // An empty id is the default item just added, so it counts as listed.
    bool listed = m_outputId.empty();
    for (const OutputDevice& device : devices) {
        m_output->addItem(QString::fromStdString(outputDeviceLabel(devices, device)), QString::fromStdString(device.id));
        listed = listed || device.id == m_outputId;
    }
    // A chosen output that is gone stays in the list, marked unavailable. The choice survives
    // until the device returns, and findData below finds an item.
    if (!listed)
        m_output->addItem(QString::fromStdString(lastOutputDeviceName(m_outputId)) + QString::fromLatin1(kUnavailableSuffix),
                          QString::fromStdString(m_outputId));
    m_output->setCurrentIndex(m_output->findData(QString::fromStdString(m_outputId)));
    m_filling = false;
}

void MeasureWindow::fillSpeakers() {
    m_filling = true;
    m_speaker->clear();
    // The front pair is offered when the chosen output is not in the list, as with the system
    // default, or when its channel count has no known layout.
    std::vector<Speaker> speakers{Speaker::frontLeft, Speaker::frontRight};
    for (const OutputDevice& device : lastOutputDevices()) {
        if (device.id != m_outputId) continue;
        const SpeakerLayout layout = surroundLayout(device.channels);
        if (layout != kLayoutUndefined) speakers = layoutSpeakers(layout);
    }
    for (Speaker s : speakers) m_speaker->addItem(QString::fromLatin1(speakerLabel(s)), static_cast<uint>(s));
    int at = m_speaker->findData(static_cast<uint>(m_chosenSpeaker));
    // A speaker the output does not have: its first one plays.
    if (at < 0) {
        at = 0;
        // Written back so that choices() and the next measurement use the speaker the list shows.
        m_chosenSpeaker = speakers.front();
    }
    m_speaker->setCurrentIndex(at);
    m_filling = false;
}

void MeasureWindow::fillInputs() {
    m_filling = true;
    m_input->clear();
    m_input->addItem(QString::fromLatin1(kSystemDefaultInput), QString());
    const std::vector<InputDevice> devices = lastInputDevices();
    bool listed = m_inputId.empty();
    for (const InputDevice& device : devices) {
        // The count includes the device itself, so more than 1 means a shared name. Two inputs
        // called "Line" get their ids added, as in "Line (id)", to tell them apart.
        const bool alike = std::count_if(devices.begin(), devices.end(),
                                         [&](const InputDevice& other) { return other.name == device.name; }) > 1;
        QString label = QString::fromStdString(device.name);
        if (alike) label += QStringLiteral(" (%1)").arg(QString::fromStdString(device.id));
        m_input->addItem(label, QString::fromStdString(device.id));
        listed = listed || device.id == m_inputId;
    }
    // Kept as with the outputs, but under its id, since the name of an input no longer listed is
    // not at hand here.
    if (!listed)
        m_input->addItem(QString::fromStdString(m_inputId) + QString::fromLatin1(kUnavailableSuffix),
                         QString::fromStdString(m_inputId));
    m_input->setCurrentIndex(m_input->findData(QString::fromStdString(m_inputId)));
    m_filling = false;
}

void MeasureWindow::remember() { rememberMeasureChoices(choices()); }

// Analysis counts as running too: until it ends a new start is refused, the settings stay locked
// and Cancel still works.
bool MeasureWindow::measuring() const {
    const MeasurementSessionState state = m_session.state();
    return state == MeasurementSessionState::measuring || state == MeasurementSessionState::analysing;
}

void MeasureWindow::startMeasurement() {
    // Also covers calls that do not come from the button, which is disabled during a run.
    if (measuring()) return;
    const MeasureChoices chosen = choices();
    MeasurementSettings settings;
    settings.outputId = chosen.outputId;
    settings.inputId = chosen.inputId;
    settings.speaker = chosen.speaker;
    settings.referenceChannel = chosen.referenceChannel;
    settings.sweep = chosen.sweep;
    // The rate the server last told for the output, never asked for now.
    if (chosen.outputId.empty()) {
        // The second part of lastDefaultOutput is the rate; without a known default the rate stays
        // unset.
        if (auto fallback = lastDefaultOutput()) settings.rate = fallback->second;
    } else {
        for (const OutputDevice& device : lastOutputDevices())
            if (device.id == chosen.outputId) settings.rate = device.rate;
    }
    // Without a rate there is nothing to generate the sweep at, so this fails before the session
    // starts. With no output known at all the message blames the sound server; with others listed,
    // it says that the chosen one is not connected.
    if (settings.rate == 0) {
        MeasurementSessionFailure failure;
        failure.kind = lastOutputDevices().empty() ? MeasurementSessionFailure::Kind::noServer
                                                   : MeasurementSessionFailure::Kind::deviceMissing;
        failure.deviceId = chosen.outputId;
        failed(failure);
        return;
    }
    m_progress->setFormat(QStringLiteral("Measuring… %p%"));
    m_progress->setValue(0);
    // Started before stabilize, which asks the session for its state to lock the settings and
    // enable Cancel.
    m_session.start(settings);
    stabilize();
}

void MeasureWindow::closeEvent(QCloseEvent* event) {
    // Closing ends a running measurement, but a save in the background goes on with its own data.
    cancelMeasurement();
    QWidget::closeEvent(event);
}

void MeasureWindow::cancelMeasurement() {
    if (!measuring()) return;
    // The session is cancelled first so that stabilize sees it idle. The end is reported here with
    // false, the same signal a failure gives.
    m_session.cancel();
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->setValue(0);
    stabilize();
    emit measurementFinished(false);
}

void MeasureWindow::progress(MeasurementSessionState state, double fraction) {
    // The analysis gives no usable fraction, so the bar stands full with a text instead of a
    // percentage.
    if (state == MeasurementSessionState::analysing) {
        m_progress->setFormat(QStringLiteral("Analysing…"));
        m_progress->setValue(100);
        return;
    }
    // Clamped before scaling, so a fraction slightly outside 0 to 1 cannot leave the bar's range;
    // 0.456 shows as 46.
    m_progress->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0)));
}

// Called by the session, and by startMeasurement itself when no rate is known. The controls are
// restored before the message appears, and measurementFinished follows after it.
void MeasureWindow::failed(const MeasurementSessionFailure& failure) {
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->setValue(0);
    stabilize();
    QString name;
    if (!failure.deviceId.empty()) {
        // The id serves as the name when an input is no longer listed. An empty id leaves the name
        // empty, which the message words as the system's default.
        name = QString::fromStdString(failure.deviceId);
        if (failure.device == MeasurementFailure::Device::output) {
            name = QString::fromStdString(lastOutputDeviceName(failure.deviceId));
        } else {
            for (const InputDevice& device : lastInputDevices())
                if (device.id == failure.deviceId) name = QString::fromStdString(device.name);
        }
    }
    MessageDlgWarning(MeasurementFailureMessage(failure, name).toStdWString());
    emit measurementFinished(false);
}

void MeasureWindow::measured(measure::AnalysisResult result) {
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->setValue(100);
    // The same test as in addMeasurement. A result without a rate or impulse cannot be plotted, so
    // the run ends as failed, though without a message.
    if (result.status != measure::AnalysisStatus::ok || result.rate <= 0 || result.impulse.empty()) {
        stabilize();
        emit measurementFinished(false);
        return;
    }
    // The curves are computed on a worker; the window only adds their points.
    auto shared = std::make_shared<const measure::AnalysisResult>(std::move(result));
    // The name and the smoothing are read now, on the window's thread, because the worker must not
    // touch widgets. The mailbox and the result are shared, so both outlive the window if need be.
    QThreadPool::globalInstance()->start(
        [mailbox = m_mailbox, shared, name = nextName(), smoothing = smoothing()]() mutable {
            measure::PlotCurves curves = measure::plotCurves(*shared, smoothing);
            // Success is signalled only after addCurves, so a receiver finds the new measurement
            // in the list and on the charts. If the window has gone, nothing is signalled.
            mailbox->post([shared = std::move(shared), name = std::move(name), curves = std::move(curves),
                           smoothing](MeasureWindow* window) mutable {
                window->addCurves(std::move(shared), name, std::move(curves), smoothing);
                window->stabilize();
                emit window->measurementFinished(true);
            });
        });
}

// Does the work of measured at once on the calling thread: when it returns true the curves are
// drawn. It emits no measurementFinished, and returns false without adding anything for an
// unusable result.
bool MeasureWindow::addMeasurement(measure::AnalysisResult result, const QString& name) {
    if (result.status != measure::AnalysisStatus::ok || result.rate <= 0 || result.impulse.empty()) return false;
    auto shared = std::make_shared<const measure::AnalysisResult>(std::move(result));
    measure::PlotCurves curves = measure::plotCurves(*shared, smoothing());
    addCurves(std::move(shared), name, std::move(curves), smoothing());
    return true;
}

// Must run on the window's thread. `smoothing` is the one the curves were computed with, which may
// differ from the current choice by now.
void MeasureWindow::addCurves(std::shared_ptr<const measure::AnalysisResult> result, const QString& name,
                              measure::PlotCurves curves, measure::Smoothing smoothing) {
    auto shown = std::make_unique<Shown>();
    shown->result = std::move(result);
    shown->name = name;
    // m_named counts measurements ever added and is not lowered on removal, so a new one does not
    // take the colour of its predecessor. The ninth has m_named = 8, and 8 % 8 = 0 gives the first
    // colour again.
    shown->colour = kColours[static_cast<std::size_t>(m_named) % std::size(kColours)];
    ++m_named;

    shown->magnitude = newSeries(m_magnitudeChart, name, shown->colour);
    shown->magnitude->replace(pointsOf(curves.magnitude));
    // H2 uses entry 0 of the curves, styles and series, and H5 entry 3. A higher kHighestHarmonic
    // would need more entries in kHarmonicStyles.
    for (int m = 2; m <= measure::kHighestHarmonic; ++m) {
        QLineSeries* series = newSeries(m_distortionChart, QStringLiteral("%1 H%2").arg(name).arg(m), shown->colour,
                                        kHarmonicStyles[m - 2]);
        series->replace(pointsOf(curves.harmonics[static_cast<std::size_t>(m - 2)]));
        shown->harmonics[static_cast<std::size_t>(m - 2)] = series;
    }
    shown->impulse = newSeries(m_impulseChart, name, shown->colour);
    shown->impulse->replace(pointsOf(curves.impulse));
    shown->energy = newSeries(m_energyChart, name, shown->colour);
    shown->energy->replace(pointsOf(curves.energy));

    // Goes in before the list item, because the list's handlers use the row as an index into this
    // vector.
    m_measurements.push_back(std::move(shown));
    auto* item = new QListWidgetItem(name);
    // The flags and the colour are set before the item joins the list, so they raise no
    // itemChanged.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setForeground(m_measurements.back()->colour);
    m_list->addItem(item);
    fitAxes();
    m_list->setCurrentRow(measurementCount() - 1);
    showReadouts();
    stabilize();
    // The smoothing changed while these curves were computed.
    if (smoothing != this->smoothing()) requestRedraw();
}

void MeasureWindow::removeMeasurement(int index) {
    if (index < 0 || index >= measurementCount()) return;
    std::unique_ptr<Shown> shown = std::move(m_measurements[static_cast<std::size_t>(index)]);
    // Erased before the list item is taken, which can signal a row change. The handlers then check
    // the row against the shortened vector and cannot index past its end.
    m_measurements.erase(m_measurements.begin() + index);
    auto drop = [](QChart* chart, QLineSeries* series) {
        // removeSeries hands ownership back to the caller, hence the delete.
        chart->removeSeries(series);
        delete series;
    };
    drop(m_magnitudeChart, shown->magnitude);
    for (QLineSeries* h : shown->harmonics) drop(m_distortionChart, h);
    drop(m_impulseChart, shown->impulse);
    drop(m_energyChart, shown->energy);
    // takeItem gives up ownership as well.
    delete m_list->takeItem(index);
    fitAxes();
    // Repeated although the list may have signalled a change: that signal can carry a row from
    // before the list shrank, or not come when the same row now stands for another measurement.
    showReadouts();
    stabilize();
}

QString MeasureWindow::measurementName(int index) const {
    // at() throws for an index out of range, a negative one included, since the cast makes it
    // huge. The accessors below do the same.
    return m_measurements.at(static_cast<std::size_t>(index))->name;
}

const measure::AnalysisResult& MeasureWindow::measurement(int index) const {
    return *m_measurements.at(static_cast<std::size_t>(index))->result;
}

// Gives -1 for no selection, and also for a row without a measurement, so callers can index with
// any other answer.
int MeasureWindow::selectedMeasurement() const {
    const int row = m_list->currentRow();
    return row >= 0 && row < measurementCount() ? row : -1;
}

// Counts from the measurements ever added, not from those still listed: after adding three and
// removing one the next is "Measurement 4", so a default name is not given twice in turn.
QString MeasureWindow::nextName() const { return QStringLiteral("Measurement %1").arg(m_named + 1); }

QLineSeries* MeasureWindow::magnitudeSeries(int index) const {
    return m_measurements.at(static_cast<std::size_t>(index))->magnitude;
}
QLineSeries* MeasureWindow::harmonicSeries(int index, int harmonic) const {
    // `harmonic` is the order, from 2 up; 2 gives the first entry, and an order below 2 or above
    // the highest throws.
    return m_measurements.at(static_cast<std::size_t>(index))->harmonics.at(static_cast<std::size_t>(harmonic - 2));
}
QLineSeries* MeasureWindow::impulseSeries(int index) const {
    return m_measurements.at(static_cast<std::size_t>(index))->impulse;
}
QLineSeries* MeasureWindow::energySeries(int index) const {
    return m_measurements.at(static_cast<std::size_t>(index))->energy;
}

// Selects the smoothing without running the list's handler, then redraws. Storing the choice is
// left to the caller.
void MeasureWindow::setSmoothing(measure::Smoothing smoothing) {
    const int at = m_smoothing->findData(static_cast<int>(smoothing));
    if (at != m_smoothing->currentIndex()) {
        m_filling = true;
        m_smoothing->setCurrentIndex(at);
        m_filling = false;
    }
    requestRedraw();
}

measure::Smoothing MeasureWindow::smoothing() const {
    // The list is the one place the current smoothing is kept, so it must have a current item.
    return static_cast<measure::Smoothing>(m_smoothing->currentData().toInt());
}

// Recomputes only the magnitude curves with the current smoothing, on a pool thread; the
// distortion, impulse and energy lines stay as they are.
void MeasureWindow::requestRedraw() {
    if (m_measurements.empty()) return;
    // Each request takes the next number, and the answer is drawn only if its number is still the
    // latest. Quick changes from 1/3 to 1/6 to 1/12 thus end with 1/12, whichever worker finishes
    // last. The counter itself is used only on the window's thread.
    const std::uint64_t redraw = ++m_redraws;
    std::vector<std::shared_ptr<const measure::AnalysisResult>> results;
    for (const auto& shown : m_measurements) results.push_back(shown->result);
    QThreadPool::globalInstance()->start([mailbox = m_mailbox, results = std::move(results), smoothing = smoothing(),
                                          redraw]() mutable {
        std::vector<measure::PlotCurve> curves;
        for (const auto& result : results) curves.push_back(measure::magnitudeCurve(*result, smoothing));
        mailbox->post([results = std::move(results), curves = std::move(curves), redraw](MeasureWindow* window) {
            // A later choice is on its way: this one is not drawn.
            if (redraw != window->m_redraws) return;
            // Matched by result and not by position, since measurements may have been added or
            // removed meanwhile. `results` keeps the old ones alive, so a new result cannot turn
            // up at the same address and be mistaken for one of them.
            for (std::size_t i = 0; i < results.size(); ++i)
                for (const auto& shown : window->m_measurements)
                    if (shown->result == results[i]) shown->magnitude->replace(pointsOf(curves[i]));
            window->fitAxes();
            emit window->curvesRedrawn();
        });
    });
}

// Sets the ranges of the four charts from the measurements present, or fallback ranges when there
// are none. Called after curves are added, removed or redrawn.
void MeasureWindow::fitAxes() {
    auto axisOf = [](QChart* chart, Qt::Orientation o) { return chart->axes(o).value(0); };
    double f1 = 0.0, f2 = 0.0;
    for (const auto& shown : m_measurements) {
        // The widest band over the measurements, with 0 meaning none seen yet: 20 to 10000 Hz and
        // 50 to 20000 Hz give 20 to 20000 Hz.
        f1 = f1 > 0.0 ? std::min(f1, shown->result->bandLow) : shown->result->bandLow;
        f2 = std::max(f2, shown->result->bandHigh);
    }
    // Written as a negation so that a NaN band also falls back to the sweep boxes, or to 20 and
    // 20000 Hz where those do not serve.
    if (!(f1 > 0.0 && f2 > f1)) {
        f1 = m_f1->value() > 0.0 ? m_f1->value() : 20.0;
        f2 = m_f2->value() > f1 ? m_f2->value() : 20000.0;
    }
    // Their labels are laid out anew when set: only when the range changes.
    if (f1 != m_axisLow || f2 != m_axisHigh) {
        for (QChart* chart : {m_magnitudeChart, m_distortionChart})
            setFrequencyRange(static_cast<QCategoryAxis*>(axisOf(chart, Qt::Horizontal)), f1, f2);
        m_axisLow = f1;
        m_axisHigh = f2;
    }

    // Fits the vertical axis to the points in the chart. `floor` limits only the bottom: a notch
    // at -300 dB with a floor of -200 does not squeeze the rest of the curve.
    auto fitY = [&](QChart* chart, double step, double floor, double fallbackLow, double fallbackHigh) {
        // Starting from infinities makes an empty chart recognisable: low stays infinite and the
        // fallback range is used.
        double low = INFINITY, high = -INFINITY;
        for (QAbstractSeries* s : chart->series())
            for (const QPointF& p : static_cast<QLineSeries*>(s)->points()) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        auto [bottom, top] = std::isfinite(low) ? roundedRange(std::max(low, floor), high, step)
                                                : std::pair{fallbackLow, fallbackHigh};
        auto* axis = static_cast<QValueAxis*>(axisOf(chart, Qt::Vertical));
        axis->setRange(bottom, top);
        // Ticks on round numbers, about five to ten of them, whatever the range.
        double interval = step;
        while ((top - bottom) / interval > 10.0) interval *= 2.0;
        axis->setTickType(QValueAxis::TicksDynamic);
        // Ticks are multiples of the interval counted from 0, so 0 gets a line whenever it is in
        // range, wherever the bottom lies.
        axis->setTickAnchor(0.0);
        axis->setTickInterval(interval);
        // Steps below 1, as on the impulse chart, need a decimal or neighbouring labels would read
        // the same.
        axis->setLabelFormat(step < 1.0 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    };
    fitY(m_magnitudeChart, 5.0, -200.0, -40.0, 10.0);
    fitY(m_distortionChart, 10.0, -140.0, -120.0, 0.0);
    // No floor here: the impulse is a signed amplitude, not a level.
    fitY(m_impulseChart, 0.1, -INFINITY, -1.0, 1.0);
    fitY(m_energyChart, 10.0, kEnergyFloorDb, kEnergyFloorDb, 0.0);

    auto fitTime = [&](QChart* chart, double afterMs) {
        double low = INFINITY, high = -INFINITY;
        // Spans the stretch around each arrival. With delays of 3 and 10 ms the axis runs from 3 -
        // kImpulseBeforeMs to 10 + afterMs, so both peaks are visible.
        for (const auto& shown : m_measurements) {
            const double at = shown->result->delayMs;
            low = std::min(low, at - kImpulseBeforeMs);
            high = std::max(high, at + afterMs);
        }
        // Without measurements the axis is laid out as for a delay of 0.
        if (!std::isfinite(low)) {
            low = -kImpulseBeforeMs;
            high = afterMs;
        }
        static_cast<QValueAxis*>(axisOf(chart, Qt::Horizontal))->setRange(low, high);
    };
    fitTime(m_impulseChart, kImpulseAfterMs);
    fitTime(m_energyChart, kEnergyAfterMs);
}

QString MeasureWindow::delayText() const { return m_delay->text(); }
QString MeasureWindow::peakText() const { return m_peak->text(); }
QString MeasureWindow::snrText() const { return m_snr->text(); }
QString MeasureWindow::clipText() const { return m_clip->text(); }

// Shows the values of the selected measurement, or dashes. It has to be called again when the
// selection or what a row stands for changes.
void MeasureWindow::showReadouts() {
    const int index = selectedMeasurement();
    if (index < 0) {
        m_delay->setText(QStringLiteral("Delay: –"));
        m_peak->setText(QStringLiteral("Peak: –"));
        m_snr->setText(QStringLiteral("SNR: –"));
        m_clip->clear();
        return;
    }
    const measure::AnalysisResult& r = measurement(index);
    m_delay->setText(QStringLiteral("Delay: %1 ms (%2 samples)")
                         .arg(r.delayMs, 0, 'f', 3)
                         .arg(static_cast<qlonglong>(r.delaySamples)));
    m_peak->setText(QStringLiteral("Peak: %1 dBFS").arg(r.peakDbfs, 0, 'f', 1));
    // An SNR that is not finite has no number to print, so it is put in words.
    m_snr->setText(std::isfinite(r.snrDb) ? QStringLiteral("SNR: %1 dB").arg(r.snrDb, 0, 'f', 1)
                                          : QStringLiteral("SNR: no noise"));
    m_clip->setText(r.clipped ? QStringLiteral("The recording clipped: its peak is %1 dBFS").arg(r.peakDbfs, 0, 'f', 1)
                              : QString());
}

// Sets each state anew from the selection, the session and m_saving instead of switching it where
// an event happens, so calling it once too often does no harm.
void MeasureWindow::stabilize() {
    const bool any = selectedMeasurement() >= 0;
    const bool running = measuring();
    m_measure->setEnabled(!running);
    m_cancel->setEnabled(running);
    for (QWidget* w : std::initializer_list<QWidget*>{m_output, m_speaker, m_input, m_reference, m_f1, m_f2, m_seconds, m_level})
        w->setEnabled(!running);
    const bool saving = m_saving;
    // Stays enabled during a save, which works on its own copy of the data.
    m_remove->setEnabled(any);
    m_saveImpulse->setEnabled(any && !saving);
    m_saveResponse->setEnabled(any && !saving);
    // Needs no selection, since it saves the picture of the current tab, even an empty chart.
    m_savePlot->setEnabled(!saving);
}

// Writes on the calling thread and returns when done, unlike saveInBackground. With nothing
// selected it returns false and leaves `error` untouched.
bool MeasureWindow::saveImpulse(const QString& path, QString* error) const {
    const int index = selectedMeasurement();
    if (index < 0) return false;
    const measure::AnalysisResult& r = measurement(index);
    return writeImpulse(path, impulseToSave(r), r.rate, error);
}

bool MeasureWindow::saveResponse(const QString& path, QString* error) const {
    const int index = selectedMeasurement();
    if (index < 0) return false;
    return writeText(path, ResponseCsv(measurement(index)), error);
}

bool MeasureWindow::savePlot(const QString& path, QString* error) const {
    // Takes the tab in front as it looks now, at its size on the screen.
    auto* view = static_cast<QChartView*>(m_tabs->currentWidget());
    return writeImage(view->grab().toImage(), path, error);
}

void MeasureWindow::saveInteractively(SaveKind kind) {
    const QString filter = kind == SaveKind::impulse    ? QStringLiteral("WAVE files (*.wav)")
                           : kind == SaveKind::response ? QStringLiteral("CSV files (*.csv)")
                                                        : QStringLiteral("PNG images (*.png)");
    const QString title = kind == SaveKind::impulse    ? QStringLiteral("Save impulse response")
                          : kind == SaveKind::response ? QStringLiteral("Save response")
                                                       : QStringLiteral("Save plot");
    const QString path = QFileDialog::getSaveFileName(this, title, QString(), filter);
    // An empty path means the dialog was cancelled. The measurement to save is looked up only
    // after the dialog, from the selection at that time.
    if (!path.isEmpty()) saveInBackground(kind, path);
}

void MeasureWindow::saveInBackground(SaveKind kind, const QString& path) {
    // One save at a time; a second request is dropped without a signal.
    if (m_saving) return;
    // What is written is taken now, on this thread, and owned by the save:
    // the window may go before it ends.
    std::function<bool(QString*)> job;
    const int index = selectedMeasurement();
    if (kind == SaveKind::plot) {
        // Widgets may be grabbed only on the window's thread. The picture is turned into a QImage,
        // which, unlike a pixmap, may be used on another thread.
        QImage image = static_cast<QChartView*>(m_tabs->currentWidget())->grab().toImage();
        job = [image, path](QString* error) { return writeImage(image, path, error); };
    } else if (index < 0) {
        // Leaves before m_saving is set: nothing has started, so no saveFinished follows.
        return;
    } else if (kind == SaveKind::impulse) {
        // The impulse and the rate are copied into the job, so removing the measurement during the
        // save does not affect the file.
        job = [impulse = impulseToSave(measurement(index)), rate = measurement(index).rate, path](QString* error) {
            return writeImpulse(path, impulse, rate, error);
        };
    } else {
        job = [table = ResponseCsv(measurement(index)), path](QString* error) { return writeText(path, table, error); };
    }
    // Set here and cleared in saveEnded, both on the window's thread, so it needs no lock. It
    // precedes stabilize, which disables the save buttons by it.
    m_saving = true;
    // Detached: a slow disk holds only this thread, never the window's.
    std::thread([mailbox = m_mailbox, job = std::move(job), hook = saveHook()] {
        if (hook) hook();
        QString error;
        const bool ok = job(&error);
        // Posted for failures too, since only saveEnded enables the save buttons again.
        mailbox->post([ok, error](MeasureWindow* window) { window->saveEnded(ok, error); });
    }).detach();
    stabilize();
}

void MeasureWindow::saveEnded(bool ok, const QString& error) {
    // Cleared before the message, so the buttons are already back while it is shown; saveFinished
    // is emitted after it.
    m_saving = false;
    stabilize();
    if (!ok) MessageDlgWarning(QStringLiteral("The file was not saved: %1").arg(error).toStdWString());
    emit saveFinished(ok);
}
