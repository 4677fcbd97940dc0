#include "app/output_menu.h"

#include <QActionGroup>
#include <QSettings>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

const QString kDeviceKey = QStringLiteral("output/device");

// The program's own settings file, whatever the application's display name.
QSettings settings() { return QSettings(QStringLiteral("kestrane"), QStringLiteral("kestrane")); }

bool listed(const std::vector<OutputDevice>& devices, const std::string& id) {
    return std::any_of(devices.begin(), devices.end(), [&](const OutputDevice& d) { return d.id == id; });
}

}  // namespace

OutputMenu::OutputMenu(QWidget* parent) : QMenu(QStringLiteral("&Output"), parent), m_group(new QActionGroup(this)) {
    setObjectName(QStringLiteral("outputMenu"));
    // The backend's thread makes the process's context and the first list
    // now, so that neither waits on the window's thread later.
    startAudioBackend();
    refreshOutputDevices();
    m_listNotifier = new QSocketNotifier(outputDeviceListFd(), QSocketNotifier::Read, this);
    connect(m_listNotifier, &QSocketNotifier::activated, this, &OutputMenu::listArrived);
    // Devices come and go (a headset plugged in): the list is asked for anew
    // on opening, and shown as it stands meanwhile.
    connect(this, &QMenu::aboutToShow, this, [this] {
        rebuild();
        refreshOutputDevices();
    });
    rebuild();
}

void OutputMenu::listArrived() {
    std::uint64_t count = 0;
    const ssize_t got = ::read(outputDeviceListFd(), &count, sizeof count);
    static_cast<void>(got);
    if (lastOutputDevices() != m_shown || selectedOutputDevice() != m_shownSelection) rebuild();
}

void OutputMenu::rebuild() {
    clear();
    m_shown = lastOutputDevices();
    m_shownSelection = selectedOutputDevice();
    auto add = [&](const QString& text, const std::string& id) {
        QAction* action = addAction(text);
        action->setCheckable(true);
        action->setChecked(id == m_shownSelection);
        action->setActionGroup(m_group);
        connect(action, &QAction::triggered, this, [this, id] { choose(id); });
        return action;
    };
    add(QString::fromLatin1(kSystemDefaultOutput), {})->setObjectName(QStringLiteral("actionSystemDefaultOutput"));
    const bool missing = !m_shownSelection.empty() && !listed(m_shown, m_shownSelection);
    if (!m_shown.empty() || missing) addSeparator();
    for (const auto& device : m_shown) add(QString::fromStdString(device.name), device.id);
    if (missing) {
        // Still the choice: nothing plays elsewhere meanwhile, and Start plays
        // there once it is back.
        QAction* action = add(QString::fromStdString(lastOutputDeviceName(m_shownSelection)) +
                                  QString::fromLatin1(kUnavailableSuffix),
                              m_shownSelection);
        action->setEnabled(false);
    }
}

void OutputMenu::choose(const std::string& id) {
    if (id == selectedOutputDevice()) return;
    selectOutputDevice(id);
    rememberOutputDevice(id);
    m_shownSelection = id;
    emit outputChosen();
}

std::string rememberedOutputDevice() { return settings().value(kDeviceKey).toString().toStdString(); }

void rememberOutputDevice(const std::string& id) {
    QSettings store = settings();
    store.setValue(kDeviceKey, QString::fromStdString(id));
    store.sync();
}

void restoreOutputDevice(const OutputLister& lister) {
    const std::string id = rememberedOutputDevice();
    if (id.empty()) {
        selectOutputDevice({});
        return;
    }
    selectOutputDevice(listed(lister(), id) ? id : std::string());
}
