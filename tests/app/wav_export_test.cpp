// WriteSignalFile's progress and cancel: a cancel at any step, the last one
// (the file synced, not yet renamed) included, leaves no file and an old one
// unchanged; uncancelled, the progress climbs to exactly 1 and the file is whole.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/wav_export.h"
#include "export_support.h"

namespace {

TEST(WriteSignalFile, ACancelAtAnyStepLeavesNoFileAndTheProgressEndsAtOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    SignalChoices choices;
    choices.speed = no_sweep;
    choices.seconds = 2.0;  // 8 chunks
    struct Case {
        const char* what;
        int cancelAtStep;  // 1-based; 0: never
    };
    const Case cases[] = {{"first piece", 1}, {"mid-way", 4}, {"after the last piece, before the rename", 9}, {"never", 0}};
    for (const Case& c : cases) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        std::vector<double> steps;
        QString error = QStringLiteral("untouched");
        const bool written = WriteSignalFile(path, choices, &error, [&](double done) {
            steps.push_back(done);
            return int(steps.size()) != c.cancelAtStep;
        });
        EXPECT_EQ(written, c.cancelAtStep == 0) << c.what;
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.wav")}) << c.what;
        if (c.cancelAtStep != 0) {
            EXPECT_TRUE(error.isEmpty()) << c.what << ": " << error.toStdString();  // a cancel is no failure
            EXPECT_EQ(readAll(path), QByteArray("old contents")) << c.what;
            EXPECT_EQ(int(steps.size()), c.cancelAtStep) << c.what;  // nothing after the cancel
        } else {
            EXPECT_TRUE(readAll(path) == expectedWaveFile(choices));
            ASSERT_EQ(steps.size(), 9u);
            EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
            EXPECT_LT(steps[7], 1.0);
            EXPECT_EQ(steps.back(), 1.0);
        }
    }
}

TEST(WriteSignalFile, ChoicesTheRateCannotCarryWriteNothingAndSayWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    struct Case {
        std::int32_t f_min, f_max, rate;
        const char* reason;
    };
    const Case cases[] = {
        {20, 30000, 44100, "F1 and F2 must be at most 22050 Hz, the highest frequency at 44100 Hz."},
        {25000, 20000, 48000, "F1 and F2 must be at most 24000 Hz, the highest frequency at 48000 Hz."},
        {20, 20000, 32000, "32000 Hz is not a rate a file is written at."},
        {0, 20000, 48000, "These choices cannot be played (F1 and F2 must be above 0 Hz)."},
    };
    for (const Case& k : cases) {
        SignalChoices c;
        c.f_min = k.f_min;
        c.f_max = k.f_max;
        c.rate = k.rate;
        QString error;
        EXPECT_FALSE(WriteSignalFile(path, c, &error)) << k.reason;
        EXPECT_EQ(error.toStdString(), k.reason);
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << k.reason;
    }
}

}  // namespace
