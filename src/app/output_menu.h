// The Output menu of the menu bar, and the output device remembered across
// runs. The device layer plays to the device selected there
// (platform/device/output_devices.h); this only chooses. UI thread.
#pragma once

#include <QMenu>

#include <functional>
#include <string>
#include <vector>

#include "platform/device/output_devices.h"

class QActionGroup;
class QSocketNotifier;

// "System default" and then every output device the audio backend lists, by
// its readable name; the selected one is checked. A selected device that is
// not listed stays, checked and marked unavailable. The menu opens at once
// with the last list the backend made, never waiting on the sound server, and
// asks for a new one; the backend also lists anew whenever the server reports
// a device added or removed, and the menu follows each list as it arrives.
// Choosing another selects it, remembers it, and emits outputChosen() (the
// window restarts a running output on it). When the selected device is a
// surround output (speakers.h), "Left signal to" and "Right signal to" choose
// among its speakers by name; the choice is remembered for that device,
// selected with it, and emits outputChosen() too. A stereo device and the
// system default show neither. Below them, whatever the output:
// "Identify speakers" and "Calibrate speakers" (F7 steps to the next speaker).
class OutputMenu : public QMenu {
    Q_OBJECT
public:
    explicit OutputMenu(QWidget* parent = nullptr);

    QAction* identifyAction() const { return m_identify; }
    QAction* calibrateAction() const { return m_calibrate; }

signals:
    // "Identify speakers" was chosen.
    void identifyChosen();
    // "Calibrate speakers" was chosen, or its key pressed.
    void calibrateChosen();
    void outputChosen();
    // The sound server told of its outputs anew (one came or went, a rate or
    // the default output changed).
    void listChanged();

private:
    void rebuild();
    void listArrived();
    void choose(const std::string& id);
    void addSpeakerMenus(const OutputDevice& device);
    void chooseSpeakers(const SpeakerPair& pair);

    QAction* m_identify = nullptr;   // kept across rebuilds: not the menu's own
    QAction* m_calibrate = nullptr;
    QActionGroup* m_group = nullptr;  // the menu's one group of devices; its actions come and go
    QSocketNotifier* m_listNotifier = nullptr;
    std::vector<OutputDevice> m_shown;
    std::string m_shownSelection;
    SpeakerPair m_shownSpeakers;
};

inline constexpr char kSystemDefaultOutput[] = "System default";
// Follows the name of a selected device that is not listed now.
inline constexpr char kUnavailableSuffix[] = " (unavailable)";

// What the menu shows for the output `id`: its readable name, with the id
// where two share that name; the name last known when it is not listed.
std::string outputLabel(const std::string& id);
// The device id remembered (empty: the system default), and with it the
// label it has now, to name it by while it is missing at a later start.
std::string rememberedOutputDevice();
void rememberOutputDevice(const std::string& id);
// The speakers remembered for the device `id` (the stereo pair when none are).
SpeakerPair rememberedSpeakers(const std::string& id);
void rememberSpeakers(const std::string& id, const SpeakerPair& pair);
inline constexpr char kLeftSpeakerMenu[] = "Left signal to";
inline constexpr char kRightSpeakerMenu[] = "Right signal to";
// At start: selects the remembered device and the speakers remembered for it,
// whether or not it is there now, without asking the backend: a device that
// is missing is named by Start and the noise, nothing plays elsewhere, and
// it plays once it is back.
void restoreOutputDevice();
