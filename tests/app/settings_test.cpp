// The settings' store is named Kestrane; one saved under the old name is
// carried over once, every key, and left in place. The test program has a
// settings folder of its own (tests/ui/main.cpp).
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include "app/output_menu.h"
#include "app/settings.h"

namespace {

// Returned by value without a copy, which QSettings does not allow. The names differ from the
// current store's only in case, so the two are separate files only where file names are
// case-sensitive.
QSettings oldStore() { return QSettings(QStringLiteral("kestrane"), QStringLiteral("kestrane")); }

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Settings outlive a test, so both stores are emptied before and after each one; sync() writes
    // the removal out at once.
    static void clear() {
        QSettings store = KestraneSettings();
        store.clear();
        store.sync();
        QSettings old = oldStore();
        old.clear();
        old.sync();
    }
};

TEST_F(SettingsTest, TheStoreIsNamedKestrane) {
    const QSettings store = KestraneSettings();
    EXPECT_EQ(store.organizationName(), QStringLiteral("Kestrane"));
    EXPECT_EQ(store.applicationName(), QStringLiteral("Kestrane"));
}

TEST_F(SettingsTest, OldSettingsAreCarriedOverOnceEveryKeyAndKept) {
    // The second value holds a comma: it must come back as one string, since toString() on a
    // two-item list gives an empty one.
    const std::pair<const char*, const char*> saved[] = {
        {"output/device", "alsa_output.usb-Some_Card-00.analog-stereo"},
        {"output/speakers/alsa_output.pci-0000_00_1f.3.analog-surround-51", "front-center,rear-left"},
        {"noise/kind", "pink"},
    };
    {
        QSettings old = oldStore();
        for (const auto& [key, value] : saved) old.setValue(QString::fromLatin1(key), QString::fromLatin1(value));
        // Written out here, so that the file exists for the check below and for other QSettings
        // objects.
        old.sync();
    }
    const QString oldFile = oldStore().fileName();
    ASSERT_TRUE(QFileInfo::exists(oldFile));
    ASSERT_TRUE(KestraneSettings().allKeys().isEmpty());

    EXPECT_TRUE(CarryOverOldSettings());
    const QSettings store = KestraneSettings();
    // With the loop below this rules out extra keys as well as lost ones: three saved, exactly
    // three carried over.
    EXPECT_EQ(store.allKeys().size(), static_cast<qsizetype>(std::size(saved)));
    for (const auto& [key, value] : saved) EXPECT_EQ(store.value(QString::fromLatin1(key)).toString(), QString::fromLatin1(value)) << key;
    EXPECT_EQ(rememberedOutputDevice(), saved[0].second) << "the output is not remembered after the rename";
    EXPECT_TRUE(QFileInfo::exists(oldFile)) << "the old settings were removed";
    EXPECT_EQ(oldStore().allKeys().size(), static_cast<qsizetype>(std::size(saved)));

    // Once only: what the program saved since is never overwritten.
    KestraneSettings().setValue(QStringLiteral("noise/kind"), QStringLiteral("white"));
    // The old store still says pink, so a second carry-over would show as pink in place of white.
    EXPECT_FALSE(CarryOverOldSettings());
    EXPECT_EQ(KestraneSettings().value(QStringLiteral("noise/kind")).toString(), QStringLiteral("white"));
}

TEST_F(SettingsTest, NothingToCarryOverLeavesTheStoreEmpty) {
    EXPECT_FALSE(CarryOverOldSettings());
    EXPECT_TRUE(KestraneSettings().allKeys().isEmpty());
}

}  // namespace
