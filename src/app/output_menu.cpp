#include "app/output_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QSettings>
#include <QSocketNotifier>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "app/settings.h"
#include "platform/device/device_names.h"

namespace {

const QString kDeviceKey = QStringLiteral("output/device");
// What the menu showed for it when chosen: its name when it is missing at start.
const QString kDeviceLabelKey = QStringLiteral("output/deviceLabel");

// One key per device: an id is the server's name for it, kept whole.
QString speakersKey(const std::string& id) {
    return QStringLiteral("output/speakers/") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(id)));
}

// The program's own settings file, whatever the application's display name.
QSettings settings() { return KestraneSettings(); }

bool listed(const std::vector<OutputDevice>& devices, const std::string& id) {
    return std::any_of(devices.begin(), devices.end(), [&](const OutputDevice& d) { return d.id == id; });
}

}  // namespace

OutputMenu::OutputMenu(QWidget* parent) : QMenu(QStringLiteral("&Output"), parent), m_group(new QActionGroup(this)) {
    setObjectName(QStringLiteral("outputMenu"));
    // Owned by a holder, not the menu, so that a rebuild's clear() keeps them
    // (and their shortcut). Connected through the holder too: a menu that
    // loses an action cuts every connection from it to the menu, and each
    // rebuild takes these two out and puts them back.
    auto* holder = new QObject(this);
    m_identify = new QAction(QStringLiteral("&Identify speakers"), holder);
    m_identify->setObjectName(QStringLiteral("actionIdentifySpeakers"));
    connect(m_identify, &QAction::triggered, holder, [this] { emit identifyChosen(); });
    m_calibrate = new QAction(QStringLiteral("&Calibrate speakers (F7: next speaker)"), holder);
    m_calibrate->setObjectName(QStringLiteral("actionCalibrateSpeakers"));
    m_calibrate->setShortcut(QKeySequence(Qt::Key_F7));
    connect(m_calibrate, &QAction::triggered, holder, [this] { emit calibrateChosen(); });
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
    if (lastOutputDevices() != m_shown || selectedOutputDevice() != m_shownSelection ||
        selectedSpeakers() != m_shownSpeakers)
        rebuild();
    emit listChanged();
}

void OutputMenu::rebuild() {
    // clear() leaves the speaker submenus themselves (children of the menu).
    for (QMenu* side : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        side->setObjectName(QString());
        side->deleteLater();
    }
    clear();
    m_shown = lastOutputDevices();
    m_shownSelection = selectedOutputDevice();
    m_shownSpeakers = selectedSpeakers();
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
    // Two outputs of one description are told apart by their ids.
    for (const auto& device : m_shown) add(QString::fromStdString(outputDeviceLabel(m_shown, device)), device.id);
    if (missing) {
        // Still the choice: nothing plays elsewhere meanwhile, and Start plays
        // there once it is back.
        QAction* action = add(QString::fromStdString(lastOutputDeviceName(m_shownSelection)) +
                                  QString::fromLatin1(kUnavailableSuffix),
                              m_shownSelection);
        action->setEnabled(false);
    }
    for (const auto& device : m_shown)
        if (device.id == m_shownSelection) addSpeakerMenus(device);
    addSeparator();
    addAction(m_identify);
    addAction(m_calibrate);
}

void OutputMenu::addSpeakerMenus(const OutputDevice& device) {
    const SpeakerLayout layout = surroundLayout(device.channels);
    if (layout == kLayoutUndefined) return;
    // What plays: a remembered speaker the device lacks falls back to the pair.
    const ChannelRoute route = channelRoute(layout, m_shownSpeakers);
    const auto speakers = layoutSpeakers(layout);
    addSeparator();
    auto addSide = [&](const char* title, const char* name, bool left) {
        QMenu* side = addMenu(QString::fromLatin1(title));
        side->setObjectName(QString::fromLatin1(name));
        auto* group = new QActionGroup(side);
        for (std::size_t i = 0; i < speakers.size(); ++i) {
            QAction* action = side->addAction(QString::fromLatin1(speakerLabel(speakers[i])));
            action->setCheckable(true);
            action->setChecked(i == (left ? route.left : route.right));
            action->setActionGroup(group);
            const Speaker speaker = speakers[i];
            connect(action, &QAction::triggered, this, [this, speaker, left, layout, speakers] {
                // The other side stays where it plays now.
                const ChannelRoute now = channelRoute(layout, selectedSpeakers());
                SpeakerPair pair{speakers[now.left], speakers[now.right]};
                (left ? pair.left : pair.right) = speaker;
                chooseSpeakers(pair);
            });
        }
    };
    addSide(kLeftSpeakerMenu, "leftSpeakerMenu", true);
    addSide(kRightSpeakerMenu, "rightSpeakerMenu", false);
}

void OutputMenu::chooseSpeakers(const SpeakerPair& pair) {
    if (pair == selectedSpeakers()) return;
    selectSpeakers(pair);
    rememberSpeakers(m_shownSelection, pair);
    m_shownSpeakers = pair;
    emit outputChosen();
}

void OutputMenu::choose(const std::string& id) {
    if (id == selectedOutputDevice()) return;
    selectOutputDevice(id);
    selectSpeakers(rememberedSpeakers(id));
    rememberOutputDevice(id);
    m_shownSelection = id;
    m_shownSpeakers = selectedSpeakers();
    emit outputChosen();
}

std::string outputLabel(const std::string& id) {
    const auto devices = lastOutputDevices();
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const OutputDevice& d) { return d.id == id; });
    return found != devices.end() ? outputDeviceLabel(devices, *found) : lastOutputDeviceName(id);
}

std::string rememberedOutputDevice() { return settings().value(kDeviceKey).toString().toStdString(); }

void rememberOutputDevice(const std::string& id) {
    QSettings store = settings();
    store.setValue(kDeviceKey, QString::fromStdString(id));
    store.setValue(kDeviceLabelKey, id.empty() ? QString() : QString::fromStdString(outputLabel(id)));
    store.sync();
}

SpeakerPair rememberedSpeakers(const std::string& id) {
    const auto pair = speakerPairFromText(settings().value(speakersKey(id)).toString().toStdString());
    return pair.value_or(SpeakerPair{});
}

void rememberSpeakers(const std::string& id, const SpeakerPair& pair) {
    QSettings store = settings();
    store.setValue(speakersKey(id), QString::fromStdString(speakerPairText(pair)));
    store.sync();
}

void restoreOutputDevice() {
    const std::string id = rememberedOutputDevice();
    if (!id.empty()) nameOutputDevice(id, settings().value(kDeviceLabelKey).toString().toStdString());
    selectOutputDevice(id);
    selectSpeakers(id.empty() ? SpeakerPair{} : rememberedSpeakers(id));
}
