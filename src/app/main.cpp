// The program's entry: the application title, the one main window and the
// message loop.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

#include <exception>
#include <string>
#include <variant>

#include "app/command_runner.h"
#include "app/main_window.h"
#include "app/output_menu.h"
#include "app/settings.h"
#include "app/shell_player.h"
#include "platform/device/sound_server.h"
#include "platform/qt/dialogs.h"
#include "platform/device/output_devices.h"
#include "widgets/window_placement.h"

namespace {
// An error escaping a handler is shown in a message box and the loop carries on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            const std::string text = error.what();
            ShowMessage(std::wstring(text.begin(), text.end()));
        } catch (...) {
            ShowMessage(L"Unknown error");
        }
        return false;
    }
};
}  // namespace

int main(int argc, char** argv) {
    // First, so that the connection to the sound server closes last, after
    // the window's or the shell's streams, within its bound.
    const AudioBackendCloser closeAtExit;
    // Before anything remembered is read, by the window or the command line.
    CarryOverOldSettings();
    // An export, --help, --version and a bad option need no window.
    const CommandOutcome outcome = RunCommandLine(argc, argv, RunShellPlay);
    if (const int* status = std::get_if<int>(&outcome)) return *status;
    // The output --device chose plays in this run without being remembered;
    // the speakers go with the device: those remembered for it, unless
    // --speakers chose others for this run.
    const WindowChoice& chosen = std::get<WindowChoice>(outcome);
    if (chosen.deviceId) {
        selectOutputDevice(*chosen.deviceId);
        selectSpeakers(rememberedSpeakers(*chosen.deviceId));
    } else {
        restoreOutputDevice();
    }
    if (chosen.speakers) selectSpeakers(*chosen.speakers);
    Application app(argc, argv);
    // The title names the program on the task bar and captions plain message
    // boxes; the window keeps its own caption.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrane"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrane"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/kestrane.png")));

    MainWindow window;
    showCentred(&window);
    return QApplication::exec();
}
