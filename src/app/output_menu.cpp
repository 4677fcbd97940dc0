#include "app/output_menu.h"

#include <QActionGroup>
#include <QSettings>

#include <algorithm>

namespace {

const QString kDeviceKey = QStringLiteral("output/device");

// The program's own settings file, whatever the application's display name.
QSettings settings() { return QSettings(QStringLiteral("kestrane"), QStringLiteral("kestrane")); }

}  // namespace

OutputMenu::OutputMenu(QWidget* parent, Lister lister) : QMenu(QStringLiteral("&Output"), parent), m_lister(std::move(lister)) {
    setObjectName(QStringLiteral("outputMenu"));
    // Devices come and go (a headset plugged in): the list is made on opening.
    connect(this, &QMenu::aboutToShow, this, &OutputMenu::refresh);
}

void OutputMenu::refresh() {
    clear();
    auto* group = new QActionGroup(this);
    const std::string selected = selectedOutputDevice();
    auto add = [&](const QString& text, const std::string& id) {
        QAction* action = addAction(text);
        action->setCheckable(true);
        action->setChecked(id == selected);
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this, [this, id] { choose(id); });
        return action;
    };
    add(QString::fromLatin1(kSystemDefaultOutput), {})->setObjectName(QStringLiteral("actionSystemDefaultOutput"));
    const auto devices = m_lister();
    if (!devices.empty()) addSeparator();
    for (const auto& device : devices) add(QString::fromStdString(device.name), device.id);
}

void OutputMenu::choose(const std::string& id) {
    if (id == selectedOutputDevice()) return;
    selectOutputDevice(id);
    rememberOutputDevice(id);
    emit outputChosen();
}

std::string rememberedOutputDevice() { return settings().value(kDeviceKey).toString().toStdString(); }

void rememberOutputDevice(const std::string& id) {
    QSettings store = settings();
    store.setValue(kDeviceKey, QString::fromStdString(id));
    store.sync();
}

void restoreOutputDevice(const OutputMenu::Lister& lister) {
    const std::string id = rememberedOutputDevice();
    if (id.empty()) {
        selectOutputDevice({});
        return;
    }
    const auto devices = lister();
    const bool listed = std::any_of(devices.begin(), devices.end(), [&](const OutputDevice& d) { return d.id == id; });
    selectOutputDevice(listed ? id : std::string());
}
