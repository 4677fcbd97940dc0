#include "app/noise_menu.h"

#include <QActionGroup>
#include <QSettings>

#include "app/settings.h"
#include "ui/vireno.h"

namespace {

const QString kNoiseKey = QStringLiteral("noise/kind");

// The program's own settings file, as for the output device.
QSettings settings() { return KestraneSettings(); }

}  // namespace

NoiseMenu::NoiseMenu(TfVireno* window, QWidget* parent) : QMenu(QStringLiteral("&Noise"), parent), m_window(window) {
    setObjectName(QStringLiteral("noiseMenu"));
    auto* group = new QActionGroup(this);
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
    // The window holds the choice; the checks show it whenever the menu opens.
    auto showChoice = [this] {
        (m_window->noiseKind() == NoiseKind::pink ? m_pink : m_white)->setChecked(true);
    };
    connect(this, &QMenu::aboutToShow, this, showChoice);
    showChoice();
}

void NoiseMenu::choose(NoiseKind kind) {
    m_window->chooseNoise(kind);
    rememberNoise(kind);
}

NoiseKind rememberedNoise() {
    return NoiseFromWord(settings().value(kNoiseKey).toString().toStdString()).value_or(NoiseKind::white);
}

void rememberNoise(NoiseKind kind) {
    QSettings store = settings();
    store.setValue(kNoiseKey, QString::fromLatin1(NoiseWord(kind)));
    store.sync();
}
