// The window's lblFnow and the line `kestrane --play` keeps on a terminal
// come from the one player's report: the same choices, the same buffers
// handed back, the same text after each, and it names the chunk now playing.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "app/shell_player.h"
#include "dsp/signal.h"
#include "text/number_format.h"
#include "window_fixture.h"

namespace {

constexpr int kChunksReturned = 12;

// What a terminal shows after `bytes`: the text after the last carriage
// return, less the blanks that cover a longer text before it.
QString terminalLine(const QByteArray& bytes) {
    const qsizetype from = bytes.lastIndexOf('\r');
    return QString::fromLocal8Bit(bytes.mid(from + 1)).trimmed();
}

// After k buffers came back the chunk playing is the (k+1)-th: its left
// frequency, as FormatHz writes it; before any, F1 as the open shows it.
std::vector<QString> playingChunks() {
    const StreamPlan plan = PlanStream(slow, logarithmic, 20, 20000);
    std::vector<QString> texts{QStringLiteral("20 Hz")};
    for (int k = 1; k <= kChunksReturned; ++k) texts.push_back(QString::fromStdString(FormatHz(plan.chunk_freq[k])));
    return texts;
}

class ReadOutTest : public WindowTest {};

TEST_F(ReadOutTest, WindowAndShellShowTheSameReportOfTheChunkPlaying) {
    // The window: a slow sweep, Wide, Log, markers off.
    choose(w->grpSweepSpeed, "Slow");
    start();
    ASSERT_TRUE(w->player().running());
    std::vector<QString> window{w->lblFnow->caption()};
    for (int k = 1; k <= kChunksReturned; ++k) {
        play(kChunkFrames);
        window.push_back(w->lblFnow->caption());
    }
    w->btnStartClick(w->btnStart);
    pump();
    ASSERT_FALSE(virtualWaveSink().isOpen());

    // The shell with the same choices, its terminal captured.
    const CommandLine command = ParseCommandLine({QStringLiteral("kestrane"), QStringLiteral("--play"), QStringLiteral("--speed"),
                                                  QStringLiteral("slow")});
    ASSERT_EQ(command.action, CommandLine::Action::play);
    QByteArray terminal;
    ShellPlayer shell(command, [&](const QByteArray& bytes) { terminal += bytes; });
    ASSERT_TRUE(shell.start());
    pump();
    std::vector<QString> line{terminalLine(terminal)};
    for (int k = 1; k <= kChunksReturned; ++k) {
        play(kChunkFrames);
        line.push_back(terminalLine(terminal));
    }
    shell.interrupt(SIGINT);
    pump();

    const std::vector<QString> playing = playingChunks();
    for (int k = 0; k <= kChunksReturned; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window[k], line[k]) << "window \"" << window[k].toStdString() << "\", shell \"" << line[k].toStdString() << "\"";
        EXPECT_EQ(window[k], playing[k]) << "not the chunk playing after " << k << " came back";
    }
}

}  // namespace
