// A window on the virtual sink with recorded dialogs, for the window tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/signal.h"
#include "platform/qt/dialogs.h"
#include "platform/device/wave_out.h"
#include "../player/player_test_access.h"
#include "ui/generator_window.h"
#include "widgets/widgets.h"

// Hands out a reference to the window's own m_choices, so a write through it changes the choices
// without running a control's handler.
struct WindowTestAccess {
    static SignalChoices& choices(TfVireno& window) { return window.m_choices; }
};


struct RecordedDialog {
    bool warning;
    std::wstring text;
};

class DialogRecorder : public Dialogs {
public:
    // The log is borrowed, not owned: both kinds of dialog append to the caller's vector, in the
    // order shown.
    explicit DialogRecorder(std::vector<RecordedDialog>* log) : m_log(log) {}
    void showMessage(const std::wstring& text) override { m_log->push_back({false, text}); }
    void messageDlgWarning(const std::wstring& text) override { m_log->push_back({true, text}); }

private:
    std::vector<RecordedDialog>* m_log;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink and the recorder are in place before the window exists, so nothing its
        // constructor does can reach a real device or dialog.
        useVirtualWaveSink();
        virtualWaveSink().clearRecording();
        setDialogs(std::make_unique<DialogRecorder>(&shown));
        window = std::make_unique<TfVireno>();
        w = window.get();
    }
    void TearDown() override {
        window.reset();
        pump();
    }

    // Delivers the device's posted messages and anything else waiting.
    static void pump() {
        // Handling one message can post another, hence several rounds.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Lets the virtual device play `frames` frames, then handles what it posted.
    static void play(std::int32_t frames) {
        virtualWaveSink().play(frames);
        pump();
    }
    void start() {
        // The click opens the device; the run is set up when the pump delivers the open message.
        // On a running window the same click stops it.
        w->btnStartClick(w->btnStart);
        pump();
    }
    void choose(RadioGroup* group, const char* caption) {
        const int index = group->items().indexOf(QString::fromUtf8(caption));
        // A failed assertion leaves this helper, not the calling test.
        ASSERT_GE(index, 0) << caption;
        group->setItemIndex(index);
        pump();
    }
    static std::vector<std::int16_t> recordedChannel(int channel, std::size_t fromFrame, std::size_t frames) {
        const auto& rec = virtualWaveSink().recorded();
        std::vector<std::int16_t> out;
        // Samples are interleaved: frame 3 of channel 1 is rec[7]. A short recording gives a
        // shorter result.
        for (std::size_t f = fromFrame; f < fromFrame + frames && 2 * f + 1 < rec.size(); ++f)
            out.push_back(rec[2 * f + channel]);
        return out;
    }

    std::vector<RecordedDialog> shown;
    std::unique_ptr<TfVireno> window;
    TfVireno* w = nullptr;
};
