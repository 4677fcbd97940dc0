// The generator window, TfVireno: every control, the record of the user's
// choices and the handlers that keep it; a view of the one player
// (player/signal_player.h), which plays the choices and reports what the
// window shows. The top-level window (app/main_window.h) hosts it as its
// client area, with the menus and the status line around it. Everything here
// runs on the UI thread.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "dsp/signal_choices.h"
#include "dsp/signal_types.h"
#include "platform/device/mmsystem.h"
#include "player/noise_kind.h"
#include "player/noise_player.h"
#include "player/signal_player.h"

class QCloseEvent;
class Label;
class RadioGroup;
class GroupBox;
class Edit;
class CheckBox;
class TrackBar;
class Button;
class Timer;
class Gradient;
class NumSpin;
class Panel;
class DefaultButtonFilter;

// Lets a test put the window into a state no control can reach.
struct WindowTestAccess;

class TfVireno : public QWidget, private PlayerListener {
    Q_OBJECT
    friend struct WindowTestAccess;

public:
    explicit TfVireno(QWidget* parent = nullptr);
    ~TfVireno() override;

    // Longest a stop waits for the device to report its closing before the
    // window gives the device up and restores itself. [ms]
    static constexpr int kStopWaitMs = SignalPlayer::kStopWaitMs;

    // ---- Controls (objectName = the member's name) ----
    Panel* pnlMain = nullptr;
    Label* Label1 = nullptr;
    Label* Label2 = nullptr;
    Label* lblFnow = nullptr;
    Gradient* gradient = nullptr;
    Label* lblLeftAttn = nullptr;
    RadioGroup* gbFrequencyRange = nullptr;
    RadioGroup* grpSweepMode = nullptr;
    RadioGroup* grpSweepSpeed = nullptr;
    Edit* edtF1 = nullptr;
    Edit* edtF2 = nullptr;
    GroupBox* grpOctaveMarkers = nullptr;
    Label* lblLastMarker = nullptr;
    CheckBox* chkOctaveMarker = nullptr;
    GroupBox* GroupBox1 = nullptr;
    Label* Label3 = nullptr;
    Label* lblLeftLevel = nullptr;
    Label* lblRightLevel = nullptr;
    TrackBar* tkbLeftLevel = nullptr;
    TrackBar* tkbRightLevel = nullptr;
    CheckBox* chkLeft = nullptr;
    CheckBox* chkRight = nullptr;
    RadioGroup* grpChannels = nullptr;
    GroupBox* grpSetFrequency = nullptr;
    Label* lblFMaxR = nullptr;
    Label* lblFMinR = nullptr;
    Label* lblFMaxL = nullptr;
    Label* lblFMinL = nullptr;
    Label* lblFLeft = nullptr;
    Label* lblFRight = nullptr;
    TrackBar* tkbLeftFrequency = nullptr;
    TrackBar* tkbRightFrequency = nullptr;
    CheckBox* cbLockFreq = nullptr;
    Button* btnStart = nullptr;
    Button* btnExit = nullptr;
    TrackBar* tbLowPower = nullptr;
    GroupBox* gbChirpControl = nullptr;
    Label* lblHzPerSec = nullptr;
    Label* lblChirpCum = nullptr;
    NumSpin* nsChirp = nullptr;
    CheckBox* cbChirp = nullptr;
    Button* btnAddWhiteNoise = nullptr;
    Timer* Timer_ = nullptr;  // the level-apply timer, objectName "Timer"
    Timer* timerChirp = nullptr;

    // ---- The user's choices (the one copy; the handlers set it) ----
    const SignalChoices& choices() const { return m_choices; }
    // ---- The player of the signal: device, buffers, tables, the engine's
    // run and its read-outs (stream().fl(), buffers_played(), ...) ----
    const SignalPlayer& player() const { return *m_player; }
    SignalPlayer& player() { return *m_player; }

    // ---- Run state ----
    // The noise button's loop plays (the noise player says so).
    bool WhiteRunning() const { return m_noise.playing(); }
    double FChirpCum = 0.0;  // [Hz]

    // True while StopOutput waits for the device to close.
    bool stopping() const { return m_player->stopping(); }

    // ---- Operations ----
    void StartOutput();
    void StopOutput();
    void RestartIfRunning();
    void UpdateLevels();
    double LevelToAmplitude(std::int32_t steps) const;
    void PlayWaveResource(const wchar_t* name);
    // The noise the button plays: white unless pink is chosen beside the window.
    NoiseKind noiseKind() const { return m_noiseKind; }
    // Chooses the noise the button plays. A noise playing switches to the new
    // one at once, and the button's caption names it.
    void chooseNoise(NoiseKind kind);
    // Plays the chosen noise's loop at the chosen level, replacing whatever the player plays.
    void playChosenNoise();
    // The noise's own level [dB], kNoiseLevelMin..0; 0 plays the stored loop sample for sample.
    double noiseLevel() const { return m_noiseLevel; }
    // Chooses it (a value out of range is held to it); a noise playing goes on at the new level at once.
    void chooseNoiseLevel(double db);
    // What Start would play with the present choices, for a file of `seconds`.
    SignalChoices CurrentSignalChoices(double seconds) const;

    // ---- Event handlers ----
    void FormCreate(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormDestroy(QObject* Sender);
    void gbFrequencyRangeClick(QObject* Sender);
    void grpSweepModeClick(QObject* Sender);
    void grpSweepSpeedClick(QObject* Sender);
    void edtF1Change(QObject* Sender);
    void edtF2Change(QObject* Sender);
    void chkOctaveMarkerClick(QObject* Sender);
    void tkbLeftLevelChange(QObject* Sender);
    void tkbRightLevelChange(QObject* Sender);
    void chkLeftClick(QObject* Sender);
    void grpChannelsClick(QObject* Sender);
    void TimerTimer(QObject* Sender);
    void tkbLeftFrequencyChange(QObject* Sender);
    void tkbRightFrequencyChange(QObject* Sender);
    void cbLockFreqClick(QObject* Sender);
    void btnStartKeyDown(QObject* Sender, std::uint16_t& Key, Qt::KeyboardModifiers Shift);
    void cbChirpClick(QObject* Sender);
    void timerChirpTimer(QObject* Sender);
    void btnStartClick(QObject* Sender);
    void btnExitClick(QObject* Sender);
    void btnAddWhiteNoiseClick(QObject* Sender);

signals:
    // The channel amplitudes of the choices have changed (a level or scale
    // slider moved, a channel switched), the moment the handlers set them.
    void levelsChanged();
    // The noise has started, stopped, or changed kind or level.
    void noiseChanged();
    // The signal started playing or stopped: the output's rate in use may differ.
    void outputChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void bindEvents();
    void buildAttenuationScale();
    void allocateDeviceMemory();
    // PlayerListener: what the player reports, shown.
    void opened() override;
    void playing() override;
    void frequencyShown(const QString& text) override;
    void markerShown(const QString& text) override;
    void closed(bool endedByItself) override;
    void failed(const PlayerFailure& failure) override;
    // The noise stopped on a failure: the button and the status line say so.
    void noiseFailed(const PlayerFailure& failure);
    // The enabled state of every control that depends on the speed or on an
    // open device; the one place that sets it.
    void stabilize();
    // F1 and F2 as typed, the fallbacks for a text that is not a number.
    std::int32_t typedF1() const;
    std::int32_t typedF2() const;
    // After a start refused for F1 or F2: each scale end whose value cannot be
    // played at `rate` [Hz] (0: not known yet) shows the last one that played.
    void showPlayableScale(std::int32_t rate);
    // The record's manual frequencies from where the sliders stand (the left
    // one with the chirp's offset), as a start plays them.
    void recordManualFrequencies();
    // The manual slider law for a slider's position; false leaves `frequency`
    // alone when the law is undefined for F1 and F2.
    bool SliderFrequency(const TrackBar* slider, double& frequency) const;

    SignalChoices m_choices;
    std::unique_ptr<SignalPlayer> m_player;
    NoisePlayer m_noise;
    DefaultButtonFilter* m_defaultButton = nullptr;
    bool m_destroyed = false;
    // The sliders' scale ends that last played or were chosen [Hz].
    std::int32_t m_scaleF1 = 0;
    std::int32_t m_scaleF2 = 0;
    // The noise button's state beyond WhiteRunning.
    void showNoiseCaption();
    NoiseKind m_noiseKind = NoiseKind::white;
    double m_noiseLevel = 0.0;  // [dB]
    bool m_noiseClicked = false;  // its caption says ON or OFF, no longer "Add"
};

// A player's failure as the window shows it: a plain message or a warning,
// with the window's own text; nothing for one the window does not report, nor
// for one that comes while another's message is still open (the signal and
// the noise lost together name one cause).
void ShowPlayerFailure(const PlayerFailure& failure);

// The program's one generator window, by the name its design gives it: set by
// the constructor, cleared by the destructor. Nothing reads it: the top-level
// window (app/main_window.h) holds its own pointer. UI thread.
extern TfVireno* fVireno;
