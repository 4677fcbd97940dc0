// The Output menu of the menu bar, and the output device remembered across
// runs. The device layer plays to the device selected there
// (platform/output_devices.h); this only chooses. UI thread.
#pragma once

#include <QMenu>

#include <functional>
#include <string>
#include <vector>

#include "platform/output_devices.h"

// "System default" and then every output device the audio backend lists, by
// its readable name, listed anew each time the menu opens; the selected one is
// checked. Choosing another selects it, remembers it, and emits
// outputChosen() (the window restarts a running output on it).
class OutputMenu : public QMenu {
    Q_OBJECT
public:
    using Lister = std::function<std::vector<OutputDevice>()>;
    // `lister` gives the devices when the menu opens (the backend's, by default).
    explicit OutputMenu(QWidget* parent = nullptr, Lister lister = enumerateOutputDevices);

signals:
    void outputChosen();

private:
    void refresh();
    void choose(const std::string& id);

    Lister m_lister;
};

inline constexpr char kSystemDefaultOutput[] = "System default";

// The device id remembered (empty: the system default).
std::string rememberedOutputDevice();
void rememberOutputDevice(const std::string& id);
// At start: selects the remembered device when the backend lists it now; the
// system default otherwise, leaving what is remembered as it is (the device
// may be back next time). Asks the backend only when a device is remembered.
void restoreOutputDevice(const OutputMenu::Lister& lister = enumerateOutputDevices);
