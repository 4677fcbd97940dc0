// An hour's export started from the window while a steady tone plays on the
// real device, recorded at the private sound server's null sink: the tone goes
// on while the file is written (the export never holds the window's thread),
// and the file holds the whole hour, its header agreeing with its length.
// Needs PULSE_SERVER (scripts/sound-server.sh); PulseAudio or PipeWire.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/main_window.h"
#include "platform/qt/dialogs.h"
#include "platform/device/wave_out.h"
#include "ui/generator_window.h"
#include "wave_monitor.h"
#include "widgets/widgets.h"
#include "window_fixture.h"

namespace {

std::uint32_t le32(const QByteArray& bytes, int at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

TEST(ExportWhilePlaying, AnHoursExportLeavesNoHoleInAPlayingTone) {
    std::string why;
    const std::string sink = testSink(why);
    ASSERT_FALSE(sink.empty()) << why;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour.wav"));

    useServerWaveSink();
    std::vector<RecordedDialog> shown;
    setDialogs(std::make_unique<DialogRecorder>(&shown));
    auto window = std::make_unique<MainWindow>();
    TfVireno* w = window->vireno();
    for (auto [group, caption] : {std::pair{w->gbFrequencyRange, "HF  (1KHz .. 15KHz)"}, std::pair{w->grpSweepSpeed, "No sweep"}})
        group->setItemIndex(group->items().indexOf(QString::fromUtf8(caption)));

    MonitorRecorder recorder(sink);
    ASSERT_TRUE(recorder.waitUntilLive()) << "parec recorded nothing from " << sink << ".monitor";
    w->btnStartClick(w->btnStart);
    ASSERT_TRUE(w->player().running()) << (shown.empty() ? "" : std::string(shown[0].text.begin(), shown[0].text.end()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->player().stream().buffers_played() >= 2; }, 5000));

    bool ended = false;
    bool written = false;
    QObject::connect(window.get(), &MainWindow::exportFinished, [&](bool ok) {
        ended = true;
        written = ok;
    });
    const std::size_t framesAtExport = recorder.samples().size() / 2;
    const HWAVEOUT device = PlayerTestAccess::device(w->player());
    const std::int64_t underrunsAtExport = waveOutUnderruns(device);
    ASSERT_TRUE(window->startExport(path, kMaxSignalSeconds));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000)) << "the export did not end";
    EXPECT_TRUE(written);
    QTest::qWait(500);  // the chunks after the export reach the monitor too
    // The window refilled every chunk in time: the device never ran dry.
    EXPECT_EQ(waveOutUnderruns(device), underrunsAtExport);
    const std::size_t framesAfterExport = recorder.samples().size() / 2;
    w->btnStartClick(w->btnStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PlayerTestAccess::device(w->player()) == 0; }, 5000));
    recorder.stop();
    window.reset();
    useVirtualWaveSink();
    EXPECT_TRUE(shown.empty());

    // And the sink heard the tone throughout, from a quarter of a second
    // before the export to half a second after it. A chunk not refilled is
    // 250 ms of silence; a loaded machine's sound server may drop a few
    // milliseconds now and then, which is not the window's doing.
    const std::vector<std::int16_t> recorded = recorder.samples();
    ASSERT_GT(framesAtExport, kSampleRate / 4);
    const std::size_t from = framesAtExport - kSampleRate / 4;
    ASSERT_LT(firstSoundFrame(recorded), from) << "the tone had not reached the monitor before the export";
    constexpr std::size_t kLongestDropout = kSampleRate / 20;  // [frames] 50 ms
    std::size_t silent = 0;
    std::size_t longest = 0;
    std::size_t longestEnd = from;
    for (std::size_t f = from; f < framesAfterExport && f < recorded.size() / 2; ++f) {
        silent = recorded[2 * f] == 0 && recorded[2 * f + 1] == 0 ? silent + 1 : 0;
        if (silent > longest) longest = silent, longestEnd = f;
    }
    EXPECT_LT(longest, kLongestDropout) << longest * 1000 / kSampleRate << " ms of silence ending "
                                        << (double(longestEnd) - double(framesAtExport)) / kSampleRate
                                        << " s after the export started";

    // All of the hour, and a header that says so.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 length = file.size();
    const QByteArray header = file.read(44);
    EXPECT_EQ(length, 44 + qint64(kMaxSignalSeconds) * kSampleRate * 4);  // 635,040,044 bytes
    EXPECT_EQ(le32(header, 4), std::uint32_t(length - 8));
    EXPECT_EQ(le32(header, 40), std::uint32_t(length - 44));
    file.close();
    QFile::remove(path);
}

}  // namespace
