// The reference for start-up time and memory: the smallest Qt Widgets window
// that is comparable to Kestrane's, a fixed-size window of the same size with
// a few controls, built from the same Qt. perf_probe starts it beside the
// program and waits for the caption "perf reference window".
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("perf reference window"));
    window.setFixedSize(443, 388);
    auto* layout = new QVBoxLayout(&window);
    auto* group = new QGroupBox(QStringLiteral("Speed"), &window);
    auto* groupLayout = new QVBoxLayout(group);
    for (const char* text : {"Fast (smooth)", "Fast (stepped)", "Slow"}) groupLayout->addWidget(new QRadioButton(QString::fromLatin1(text), group));
    layout->addWidget(group);
    layout->addWidget(new QLineEdit(QStringLiteral("20"), &window));
    layout->addWidget(new QLabel(QStringLiteral("1000 Hz"), &window));
    auto* button = new QPushButton(QStringLiteral("&Start"), &window);
    button->setDefault(true);
    layout->addWidget(button);
    window.show();
    return QApplication::exec();
}
