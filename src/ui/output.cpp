// The window as a view of the player: Start and Stop handed to it, its
// reports shown, and the enabled state of the controls around a run.
#include "ui/generator_window.h"

#include "platform/qt/dialogs.h"
#include "ui/failure_message.h"
#include "text/int_text.h"
#include "widgets/widgets.h"

namespace {
// F1 and F2 when their text is not a number.
constexpr std::int32_t kF1Fallback = 150;  // [Hz]
constexpr std::int32_t kF2Fallback = 300;  // [Hz]
}  // namespace

std::int32_t TfVireno::typedF1() const {
    return ReadInt32(edtF1->text().toStdString()).value_or(kF1Fallback);
}

std::int32_t TfVireno::typedF2() const {
    return ReadInt32(edtF2->text().toStdString()).value_or(kF2Fallback);
}

void TfVireno::allocateDeviceMemory() {
    m_player->allocate();
    m_choices.locked_frequencies = true;
    m_choices.out_level = phase_normal;
}

void TfVireno::StartOutput() { m_player->start(m_choices); }

void TfVireno::StopOutput() { m_player->stop(); }

void TfVireno::RestartIfRunning() { m_player->restartIfRunning(m_choices); }

void TfVireno::stabilize() {
    // While a device is open (from a successful open to its close) the
    // choices that the run was started with stay fixed; the marker check box
    // belongs to the slow sweep, the slider group to the manual tone.
    const bool idle = m_player->idle();
    const bool slowSweep = m_choices.speed == slow;
    const bool manualTone = m_choices.speed == manual;
    for (QWidget* w : {static_cast<QWidget*>(grpChannels), static_cast<QWidget*>(grpOctaveMarkers),
                       static_cast<QWidget*>(edtF1), static_cast<QWidget*>(edtF2)})
        w->setEnabled(idle);
    lblLastMarker->setEnabled(slowSweep);
    chkOctaveMarker->setEnabled(idle && slowSweep);
    for (QWidget* w : {static_cast<QWidget*>(gbFrequencyRange), static_cast<QWidget*>(grpSweepMode),
                       static_cast<QWidget*>(grpSweepSpeed), static_cast<QWidget*>(tkbLeftLevel),
                       static_cast<QWidget*>(tkbRightLevel), static_cast<QWidget*>(lblLeftLevel),
                       static_cast<QWidget*>(lblRightLevel), static_cast<QWidget*>(chkLeft), static_cast<QWidget*>(chkRight)})
        w->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(tkbLeftFrequency), static_cast<QWidget*>(tkbRightFrequency),
                       static_cast<QWidget*>(cbLockFreq), static_cast<QWidget*>(lblFMinL), static_cast<QWidget*>(lblFMinR),
                       static_cast<QWidget*>(lblFMaxL), static_cast<QWidget*>(lblFMaxR), static_cast<QWidget*>(lblFLeft),
                       static_cast<QWidget*>(lblFRight)})
        w->setEnabled(manualTone);
}

void TfVireno::btnStartClick(QObject*) {
    // A press during the stop-and-wait would open a second device before the
    // first has closed.
    if (m_player->stopping()) return;
    if (m_player->running())
        StopOutput();
    else
        StartOutput();
}

void TfVireno::btnExitClick(QObject*) {
    StopOutput();
    window()->close();
}

void TfVireno::FormCloseQuery(QObject*, bool&) { StopOutput(); }

void TfVireno::FormDestroy(QObject*) {
    if (m_destroyed) return;
    m_destroyed = true;
    m_player->release();
}

void TfVireno::opened() { stabilize(); }

void TfVireno::playing() {
    // The scale a later refused start falls back to.
    m_scaleF1 = m_choices.f_min;
    m_scaleF2 = m_choices.f_max;
    btnStart->setText(QStringLiteral("&STOP"));
    emit outputChanged();
}

void TfVireno::frequencyShown(const QString& text) {
    lblFnow->setCaption(text);
    lblFnow->setVisible(true);
}

void TfVireno::markerShown(const QString& text) { lblLastMarker->setCaption(text); }

void TfVireno::closed(bool) {
    lblFnow->setVisible(false);
    btnStart->setText(QStringLiteral("&Start"));
    stabilize();
    emit outputChanged();
}

void ShowPlayerFailure(const PlayerFailure& failure) {
    // The box is modal: a second failure would open on top of it, the same
    // cause told twice.
    static bool showing = false;
    const QString text = FailureMessage(failure);
    if (text.isEmpty() || showing) return;
    showing = true;
    if (IsPlainMessage(failure))
        ShowMessage(text.toStdWString());
    else
        MessageDlgWarning(text.toStdWString());
    showing = false;
}

void TfVireno::failed(const PlayerFailure& failure) {
    if (failure.kind == PlayerFailure::Kind::unusableRange || failure.kind == PlayerFailure::Kind::aboveHalfRate)
        showPlayableScale(failure.rate);
    ShowPlayerFailure(failure);
}

void TfVireno::noiseFailed(const PlayerFailure& failure) {
    // The noise player has stopped: the button and the status line follow it.
    showNoiseCaption();
    emit noiseChanged();
    ShowPlayerFailure(failure);
}
