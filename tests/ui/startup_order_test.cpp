// The order in which the window's creation changes its controls, and so runs
// their handlers: traced with QtCore's signal-spy hook (the one QtTest's own
// signal dumper uses), since the changes all happen inside the constructor.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMetaMethod>

#include <string>
#include <vector>

#include "window_fixture.h"

// QtCore's hook: called before and after every signal emission and slot call.
struct QSignalSpyCallbackSet {
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
void Q_CORE_EXPORT qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);

namespace {

std::vector<std::string>& trace() {
    static std::vector<std::string> events;
    return events;
}

// A signal index counts the signals of each class of the chain from QObject
// on; moc lists a class's own signals first among its methods.
QMetaMethod signalOf(const QObject* object, int signalIndex) {
    std::vector<const QMetaObject*> chain;
    for (const QMetaObject* m = object->metaObject(); m != nullptr; m = m->superClass()) chain.insert(chain.begin(), m);
    for (const QMetaObject* m : chain) {
        int own = 0;
        while (m->methodOffset() + own < m->methodCount() &&
               m->method(m->methodOffset() + own).methodType() == QMetaMethod::Signal)
            ++own;
        if (signalIndex < own) return m->method(m->methodOffset() + signalIndex);
        signalIndex -= own;
    }
    return {};
}

// Whether a change of `control` runs a handler yet: the handlers are bound
// after the form's own settings are made, just before the creation handler.
bool bound(QObject* control) {
    if (auto* slider = qobject_cast<TrackBar*>(control)) return static_cast<bool>(slider->onChange);
    if (auto* group = qobject_cast<RadioGroup*>(control)) return static_cast<bool>(group->onClick);
    if (auto* edit = qobject_cast<Edit*>(control)) return static_cast<bool>(edit->onChange);
    if (auto* box = qobject_cast<CheckBox*>(control)) return static_cast<bool>(box->onClick);
    return false;
}

// Records each change of a control that runs its handler: a slider's value,
// an edit's text, a check box's state, the item a radio group newly selects.
void recordChange(QObject* caller, int signalIndex, void** argv) {
    const QByteArray name = signalOf(caller, signalIndex).name();
    const bool change = name == "valueChanged" || name == "textChanged" ||
                        (name == "toggled" && *static_cast<bool*>(argv[1]));
    if (!change) return;
    // A radio item reports through its group.
    QObject* control = qobject_cast<RadioGroup*>(caller->parent()) != nullptr ? caller->parent() : caller;
    if (!bound(control)) return;
    // One change may be reported by more than one signal.
    const std::string what = control->objectName().toStdString();
    if (trace().empty() || trace().back() != what) trace().push_back(what);
}

TEST(StartUp, ChangesItsControlsOnceEachInOrder) {
    useVirtualWaveSink();
    std::vector<RecordedDialog> shown;
    setDialogs(std::make_unique<DialogRecorder>(&shown));
    trace().clear();
    QSignalSpyCallbackSet spy{recordChange, nullptr, nullptr, nullptr};
    qt_register_signal_spy_callbacks(&spy);
    auto window = std::make_unique<TfVireno>();
    qt_register_signal_spy_callbacks(nullptr);

    // Each change, and so each handler, once, in the creation handler's order.
    const std::vector<std::string> expected = {
        "tkbLeftLevel",                        // level 12, coupled to the right one already at 12
        "grpSweepMode",                        // Log
        "gbFrequencyRange", "edtF1", "edtF2",  // Wide writes F1 and F2
        "grpSweepSpeed", "tkbLeftFrequency", "tkbRightFrequency",  // Fast (smooth) moves both sliders
    };
    EXPECT_EQ(trace(), expected);
    window.reset();
    QCoreApplication::processEvents();
}

}  // namespace
