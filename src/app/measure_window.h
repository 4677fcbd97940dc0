// The Measure window: a top-level window beside the generator that plays a
// measurement sweep on one speaker of an output while it records an input,
// and shows what came back: the magnitude response, the harmonic distortion
// H2..H5 and the impulse response (linear and energy-time), with read-outs
// of the delay, the peak, the SNR and clipping. Several measurements stay on
// the plots, each named and removable; the response, the impulse response
// and the plot are saved from here. The choices are kept for the next start.
// UI thread only; nothing here waits on the sound server or the disk, and
// the curves are computed on workers: the charts only take their points.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/analysis.h"
#include "measure/plot_curves.h"
#include "platform/device/speakers.h"
#include "player/measurement_session.h"

class QAbstractSeries;
class QChart;
class QChartView;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;

// What the window measures with: kept across runs.
struct MeasureChoices {
    std::string outputId;                // sink name; empty: the system's default output
    Speaker speaker = Speaker::frontLeft;
    std::string inputId;                 // source name; empty: the system's default input
    // The input channel wired straight back from the output (0 left, 1
    // right), against which the delay and the response are taken; nullopt: none.
    std::optional<int> referenceChannel;
    measure::SweepParams sweep;
    measure::Smoothing smoothing = measure::Smoothing::sixth;
    bool operator==(const MeasureChoices&) const = default;
};
// The choices remembered; the output the Output menu selects (and the
// defaults) where none is.
MeasureChoices rememberedMeasureChoices();
void rememberMeasureChoices(const MeasureChoices& choices);

// The word a smoothing is shown with ("None", "1/3 octave", ...).
QString smoothingLabel(measure::Smoothing smoothing);

// The window's text for a measurement's failure, naming the device it
// concerns by `deviceName` (its readable name; empty for the system's default).
QString MeasurementFailureMessage(const MeasurementSessionFailure& failure, const QString& deviceName);

class MeasureWindow : public QWidget, private MeasurementSessionListener {
    Q_OBJECT
public:
    // The frequency axes hold log10 of the frequency [Hz], so that their
    // grid and labels can fall on 1-2-5 steps; this turns a point's x back.
    static double axisFrequency(double x);
    // [ms] shown of the impulse response before its peak, and after it in
    // the linear and in the energy-time plot.
    static constexpr double kImpulseBeforeMs = measure::kImpulseBeforeMs;
    static constexpr double kImpulseAfterMs = measure::kImpulseAfterMs;
    static constexpr double kEnergyAfterMs = measure::kEnergyAfterMs;
    static constexpr double kEnergyFloorDb = measure::kEnergyFloorDb;

    explicit MeasureWindow(QWidget* parent = nullptr);
    // Never waits: a save still running owns what it writes and finishes on
    // its own; curves still being computed are dropped when they come.
    ~MeasureWindow() override;

    // The choices the controls show now.
    MeasureChoices choices() const;
    // Shows `choices` in the controls (an output or input not listed stays,
    // marked unavailable) and remembers them.
    void setChoices(const MeasureChoices& choices);

    // The Measure button: starts a measurement with the choices shown, on
    // the output's rate as the server last told it. Its progress shows in the
    // bar; the result is added as nextName(); a failure is shown in a warning
    // and the plots stay as they were.
    void startMeasurement();
    // Cancel and Esc: stops the sound and the recording at once, keeps nothing.
    void cancelMeasurement();
    bool measuring() const;
    MeasurementSessionState measurementState() const { return m_session.state(); }

    // Adds an analysed measurement to the plots under `name`, selects it and
    // shows its read-outs, its curves computed on the calling thread (a
    // measurement made here has them computed on a worker, then added). A
    // result that is not ok is ignored (false).
    bool addMeasurement(measure::AnalysisResult result, const QString& name);
    // Removes one from every plot; the others stay as they were.
    void removeMeasurement(int index);
    int measurementCount() const { return static_cast<int>(m_measurements.size()); }
    QString measurementName(int index) const;
    const measure::AnalysisResult& measurement(int index) const;
    // The one whose read-outs show and which the IR and CSV are saved of; -1: none.
    int selectedMeasurement() const;
    // A name for the next measurement: "Measurement N".
    QString nextName() const;

    // Each plot, and the series it holds for measurement `index`: the
    // magnitude [dB] (x: log10 Hz), harmonic m = 2..5 [dB re the fundamental]
    // (x: log10 Hz of the fundamental), the impulse (x: ms after time zero)
    // and its energy-time curve [dB re its peak].
    QChart* magnitudeChart() const { return m_magnitudeChart; }
    QChart* distortionChart() const { return m_distortionChart; }
    QChart* impulseChart() const { return m_impulseChart; }
    QChart* energyChart() const { return m_energyChart; }
    QLineSeries* magnitudeSeries(int index) const;
    QLineSeries* harmonicSeries(int index, int harmonic) const;
    QLineSeries* impulseSeries(int index) const;
    QLineSeries* energySeries(int index) const;
    // The smoothing of the magnitude plot: every measurement's curve is
    // smoothed again on a worker (the latest choice wins) and redrawn when
    // it comes, after which curvesRedrawn() is emitted.
    void setSmoothing(measure::Smoothing smoothing);

    // Writes, on the calling thread and all or nothing: the selected
    // measurement's impulse response (mono 32-bit float WAVE at its rate,
    // from time zero, its peak at the delay shown; or, for a peak less than
    // kImpulseBeforeMs after time zero, from that long before the peak);
    // its response as CSV (the rows of responseRows() unsmoothed); the plot
    // shown now as PNG. False with the reason in `error`.
    bool saveImpulse(const QString& path, QString* error = nullptr) const;
    bool saveResponse(const QString& path, QString* error = nullptr) const;
    bool savePlot(const QString& path, QString* error = nullptr) const;

    // What Save IR…, Save CSV… and Save PNG… write, once a name is given:
    // as above, taken now, written on a thread of its own that owns it (the
    // window may close meanwhile: the file is then written whole, or not at
    // all); saveFinished() tells the end, after a warning for a failure.
    // Nothing while a save runs.
    enum class SaveKind { impulse, response, plot };
    void saveInBackground(SaveKind kind, const QString& path);
    // For tests: runs on each save's thread before it writes (a slow disk).
    static void setSaveHook(std::function<void()> hook);

    // The read-outs of the selected measurement as shown.
    QString delayText() const;
    QString peakText() const;
    QString snrText() const;
    QString clipText() const;  // empty when it did not clip

signals:
    // A measurement ended: added to the plots, failed (after its warning) or cancelled.
    void measurementFinished(bool added);
    // A save started from the buttons ended: written or not (after its warning).
    void saveFinished(bool written);
    // The curves asked for by setSmoothing() are drawn.
    void curvesRedrawn();

protected:
    // Closing the window cancels a measurement: no sound goes on unseen.
    void closeEvent(QCloseEvent* event) override;

private:
    struct Shown;
    struct Mailbox;

    void progress(MeasurementSessionState state, double fraction) override;
    void failed(const MeasurementSessionFailure& failure) override;
    void measured(measure::AnalysisResult result) override;

    void buildControls(QWidget* panel);
    void buildCharts();
    void refreshDevices();
    void fillOutputs();
    void fillInputs();
    void fillSpeakers();
    void remember();
    void addCurves(std::shared_ptr<const measure::AnalysisResult> result, const QString& name,
                   measure::PlotCurves curves, measure::Smoothing smoothing);
    void requestRedraw();
    measure::Smoothing smoothing() const;
    void fitAxes();
    void showReadouts();
    void stabilize();
    void saveInteractively(SaveKind kind);
    void saveEnded(bool ok, const QString& error);

    QComboBox* m_output = nullptr;
    QComboBox* m_speaker = nullptr;
    QComboBox* m_input = nullptr;
    QComboBox* m_reference = nullptr;
    QDoubleSpinBox* m_f1 = nullptr;
    QDoubleSpinBox* m_f2 = nullptr;
    QDoubleSpinBox* m_seconds = nullptr;
    QDoubleSpinBox* m_level = nullptr;
    QComboBox* m_smoothing = nullptr;
    QPushButton* m_measure = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_saveImpulse = nullptr;
    QPushButton* m_saveResponse = nullptr;
    QPushButton* m_savePlot = nullptr;
    QLabel* m_delay = nullptr;
    QLabel* m_peak = nullptr;
    QLabel* m_snr = nullptr;
    QLabel* m_clip = nullptr;
    QTabWidget* m_tabs = nullptr;
    QChart* m_magnitudeChart = nullptr;
    QChart* m_distortionChart = nullptr;
    QChart* m_impulseChart = nullptr;
    QChart* m_energyChart = nullptr;
    std::vector<QChartView*> m_views;

    std::vector<std::unique_ptr<Shown>> m_measurements;
    int m_named = 0;             // measurements named so far, for the next name
    std::string m_outputId;      // chosen, listed or not
    std::string m_inputId;
    Speaker m_chosenSpeaker = Speaker::frontLeft;
    std::uint64_t m_listings = 0;  // device lists seen
    QTimer m_listWatch;
    bool m_filling = false;      // the controls are being filled, not chosen
    MeasurementSession m_session;

    // Where the workers (curves, saves) post their answers while the window lives.
    std::shared_ptr<Mailbox> m_mailbox;
    double m_axisLow = 0.0, m_axisHigh = 0.0;  // [Hz] the frequency axes' range as last set
    std::uint64_t m_redraws = 0;  // smoothing jobs asked for; only the latest one's curves are drawn
    bool m_saving = false;        // one save at a time
};
