/*
 * Builds the noise menu and keeps its choices in the settings. A chosen action goes to the window
 * first and is then stored. The check marks are not state of their own: they are read back from
 * the window each time the menu opens. The remembered values are read by free functions that fall
 * back to white and 0 dB.
 */
#include "app/noise_menu.h"

#include <QActionGroup>
#include <QSettings>

#include "app/settings.h"
#include "dsp/noise_level.h"
#include "ui/generator_window.h"

namespace {

const QString kNoiseKey = QStringLiteral("noise/kind");
const QString kNoiseLevelKey = QStringLiteral("noise/level");

// The program's own settings file, as for the output device.
QSettings settings() { return KestraneSettings(); }

}  // namespace

NoiseMenu::NoiseMenu(TfVireno* window, QWidget* parent) : QMenu(QStringLiteral("&Noise"), parent), m_window(window) {
    setObjectName(QStringLiteral("noiseMenu"));
    auto* group = new QActionGroup(this);
    // Captures by reference, which is fine because it runs only inside the constructor; the
    // connected slot outlives it and so copies `kind`.
    auto add = [&](const QString& text, const char* name, NoiseKind kind) {
        QAction* action = addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this, [this, kind] { choose(kind); });
        return action;
    };
    m_white = add(QStringLiteral("&White noise"), "actionWhiteNoise", NoiseKind::white);
    m_pink = add(QStringLiteral("&Pink noise"), "actionPinkNoise", NoiseKind::pink);
    m_calibrationBand = add(QStringLiteral("&Calibration noise, 500 Hz\u20132 kHz"), "actionCalibrationBandNoise",
                            NoiseKind::calibrationBand);
    m_calibrationWide = add(QStringLiteral("Calibration noise, &20 Hz\u201320 kHz"), "actionCalibrationWideNoise",
                            NoiseKind::calibrationWide);
    addSeparator();
    m_levels = addMenu(QStringLiteral("Noise &level"));
    m_levels->setObjectName(QStringLiteral("noiseLevelMenu"));
    auto* levels = new QActionGroup(m_levels);
    for (const double db : kNoiseLevelSteps) {
        // "0 dB (as stored)", "-3 dB", ...: the steps are whole decibels.
        const int whole = static_cast<int>(db);
        QAction* action = m_levels->addAction(whole == 0 ? QStringLiteral("0 dB (as stored)") : QStringLiteral("%1 dB").arg(whole));
        // The sign is dropped from the object name: -3 dB becomes actionNoiseLevel3.
        action->setObjectName(QStringLiteral("actionNoiseLevel%1").arg(-whole));
        action->setCheckable(true);
        action->setActionGroup(levels);
        // The exact step is kept with the action, for showChoice to compare with the window's
        // level.
        action->setData(db);
        connect(action, &QAction::triggered, this, [this, db] { chooseLevel(db); });
    }
    // The window holds the choices; the checks show them whenever the menu opens.
    auto showChoice = [this] {
        const NoiseKind kind = m_window->noiseKind();
        (kind == NoiseKind::pink              ? m_pink
         : kind == NoiseKind::calibrationBand ? m_calibrationBand
         : kind == NoiseKind::calibrationWide ? m_calibrationWide
                                              : m_white)
            ->setChecked(true);
        // Exact comparison of doubles: a level that is not one of the steps leaves no entry
        // checked. setChecked() does not emit triggered(), so showing the choice never chooses or
        // stores anything.
        for (QAction* action : m_levels->actions()) action->setChecked(action->data().toDouble() == m_window->noiseLevel());
    };
    connect(this, &QMenu::aboutToShow, this, showChoice);
    // Sets the checks before the first opening too; it asks the window, so `window` must be valid
    // and already hold its choice here.
    showChoice();
}

void NoiseMenu::choose(NoiseKind kind) {
    m_window->chooseNoise(kind);
    rememberNoise(kind);
}

void NoiseMenu::chooseLevel(double db) {
    m_window->chooseNoiseLevel(db);
    rememberNoiseLevel(db);
}

NoiseKind rememberedNoise() {
    return NoiseFromWord(settings().value(kNoiseKey).toString().toStdString()).value_or(NoiseKind::white);
}

void rememberNoise(NoiseKind kind) {
    QSettings store = settings();
    // Stored as a word rather than the enumerator's number, so reordering NoiseKind does not
    // change what a saved setting means.
    store.setValue(kNoiseKey, QString::fromLatin1(NoiseWord(kind)));
    store.sync();
}

double rememberedNoiseLevel() {
    bool ok = false;
    const double db = settings().value(kNoiseLevelKey).toString().toDouble(&ok);
    // Text that is missing or not a number fails the conversion, and a number must still pass
    // ValidNoiseLevel(); otherwise 0 dB is used.
    return ok && ValidNoiseLevel(db) ? db : 0.0;
}

void rememberNoiseLevel(double db) {
    QSettings store = settings();
    // QString::number() keeps six significant digits, which is exact for the whole-decibel steps.
    store.setValue(kNoiseLevelKey, QString::number(db));
    store.sync();
}
