// Shows the Measure window at 1024×768 with two real measurements on the
// private sound server, for a screenshot of it: the null sink's loopback,
// and the test relay's filter (its second sink's monitor, against the
// relay's untouched right channel). Prints "shown" once both are drawn and
// stays up for SECONDS. scripts/measure-screenshot.sh runs it under Xvfb.
//
//   measure_screenshot SINK RELAY_SINK SECONDS
#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/measure_window.h"
#include "platform/device/sound_server.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrane"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: measure_screenshot SINK RELAY_SINK SECONDS\n");
        return 2;
    }
    const std::string sink = argv[1];
    const std::string relay = argv[2];
    const int seconds = std::atoi(argv[3]);
    refreshOutputDevices();
    MeasureWindow window;
    window.resize(1024, 768);
    window.move(0, 0);
    window.show();

    MeasureChoices choices;
    choices.outputId = sink;
    choices.inputId = sink + ".monitor";
    choices.sweep.seconds = 2.0;
    choices.smoothing = measure::Smoothing::twentyFourth;
    int step = 0;
    auto next = [&] {
        if (step == 0) {
            window.setChoices(choices);
            window.startMeasurement();
        } else if (step == 1) {
            choices.inputId = relay + ".monitor";
            choices.referenceChannel = 1;
            window.setChoices(choices);
            window.startMeasurement();
        }
        ++step;
    };
    QObject::connect(&window, &MeasureWindow::measurementFinished, [&](bool added) {
        if (!added) QCoreApplication::exit(1);
        auto* list = window.findChild<QListWidget*>(QStringLiteral("measureList"));
        if (step == 1) {
            list->item(0)->setText(QStringLiteral("Loopback"));
            next();
        } else {
            list->item(1)->setText(QStringLiteral("Relay: low-pass + peak"));
            std::printf("shown\n");
            std::fflush(stdout);
            QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        }
    });
    // Until the server has listed the outputs, their rates are not known.
    QTimer::singleShot(1500, [&] { next(); });
    return app.exec();
}
