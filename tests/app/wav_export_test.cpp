// WriteSignalFile's progress and cancel: a cancel at any step, the last one
// (the file synced, not yet renamed) included, leaves no file and an old one
// unchanged; uncancelled, the progress climbs to exactly 1 and the file is whole.
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/wav_export.h"

#include <csignal>
#include <cstring>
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
        {20, 30000, 44100, "F1 and F2 must be at most 22049 Hz, the highest frequency at 44100 Hz."},
        {25000, 20000, 48000, "F1 and F2 must be at most 23999 Hz, the highest frequency at 48000 Hz."},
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

// What is there and not a regular file is refused and left as it was; a
// link is written through to its target and stays a link.
class ExportTargetTest : public ::testing::Test {
protected:
    QString at(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray bytes(const QString& path) { return QFile::encodeName(path); }
    void link(const QString& target, const char* name) const {
        ASSERT_EQ(::symlink(bytes(target).constData(), bytes(at(name)).constData()), 0) << name;
    }
    static mode_t type(const QString& path) {
        struct stat info {};
        return ::lstat(bytes(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
    }
    SignalChoices tone() const {
        SignalChoices c;
        c.speed = no_sweep;
        c.seconds = 0.25;
        return c;
    }
    QTemporaryDir dir;
};

TEST_F(ExportTargetTest, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
    ASSERT_EQ(::mkfifo(bytes(at("fifo")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockPath = bytes(at("socket"));
    ASSERT_LT(std::size_t(sockPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, sockPath.constData(), std::size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    link(at("fifo"), "to-fifo");
    struct Case {
        QString path;
        const char* reason;  // in the error
        mode_t kind;         // what stays there
    };
    std::vector<Case> cases = {
        {at("fifo"), "a named pipe", S_IFIFO},
        {at("folder"), "a folder", S_IFDIR},
        {at("socket"), "a socket", S_IFSOCK},
        {at("to-fifo"), "a named pipe", S_IFLNK},
    };
    // A device of the test's own (the null device's numbers), never the
    // system's: a fault here would replace it. Making one takes root.
    const bool device = ::mknod(bytes(at("null")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (device) {
        link(at("null"), "to-device");
        cases.push_back({at("null"), "a device", S_IFCHR});
        cases.push_back({at("to-device"), "a device", S_IFLNK});
    }
    for (const Case& c : cases) {
        const std::string what = c.path.toStdString();
        QString error;
        EXPECT_TRUE(ExportTarget(c.path, &error).isEmpty()) << what;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << what << ": " << error.toStdString();
        error.clear();
        EXPECT_FALSE(WriteSignalFile(c.path, tone(), &error)) << what;
        EXPECT_FALSE(error.isEmpty()) << what;
        EXPECT_EQ(type(c.path), c.kind) << what;
    }
    if (device) EXPECT_EQ(type(at("null")), mode_t(S_IFCHR));
    ::close(sock);
    // Nothing else appeared beside them: no temporary file left.
    EXPECT_EQ(entries(dir.path()).size(), device ? 6 : 4);
    if (!device) GTEST_SKIP() << "devices checked only where one can be made (root)";
}

TEST_F(ExportTargetTest, ALinkIsWrittenThroughToItsTargetAndStaysALink) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile old(at("sub/old.wav"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    link(QStringLiteral("sub/old.wav"), "relative");          // relative, to an existing file
    link(at("relative"), "chain");                             // a link to that link
    link(at("sub/new.wav"), "dangling");                       // nothing there yet, its folder exists
    link(at("gone/new.wav"), "nowhere");                       // its folder does not exist
    const QByteArray expected = expectedWaveFile(tone());
    struct Case {
        const char* name;
        const char* target;
    };
    for (const Case& c : {Case{"relative", "sub/old.wav"}, Case{"chain", "sub/old.wav"}, Case{"dangling", "sub/new.wav"}}) {
        EXPECT_EQ(ExportTarget(at(c.name)), at(c.target)) << c.name;
        QString error;
        ASSERT_TRUE(WriteSignalFile(at(c.name), tone(), &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(type(at(c.name)), mode_t(S_IFLNK)) << c.name;
        EXPECT_EQ(type(at(c.target)), mode_t(S_IFREG)) << c.name;
        EXPECT_TRUE(readAll(at(c.target)) == expected) << c.name;
    }
    QString error;
    EXPECT_FALSE(WriteSignalFile(at("nowhere"), tone(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("folder does not exist"))) << error.toStdString();
    EXPECT_EQ(entries(at("sub")), (QStringList{QStringLiteral("new.wav"), QStringLiteral("old.wav")}));
    // A regular file and a new one are their own targets.
    EXPECT_EQ(ExportTarget(at("sub/old.wav")), at("sub/old.wav"));
    EXPECT_EQ(ExportTarget(at("fresh.wav")), at("fresh.wav"));
}

// A full disk is named with the system's own words; the old file stays.
// Needs a small filesystem of its own: mounting one takes root.
TEST(WriteSignalFile, AFullDiskSaysSo) {
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    SignalChoices choices;
    choices.speed = no_sweep;
    choices.seconds = 2.0;  // 350 KB, past the 64 KB there is
    QString error;
    const bool written = WriteSignalFile(path, choices, &error);
    const QByteArray left = readAll(path);
    const QStringList there = entries(dir.path());
    ::umount(mountPoint.constData());
    EXPECT_FALSE(written);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(left, QByteArray("old contents"));
    EXPECT_EQ(there, QStringList{QStringLiteral("out.wav")});
}

// Standard output and any other pipe: the header first with the final sizes,
// then the samples, and a reader that goes away is a failure with its reason.
TEST(WriteWaveStream, WritesTheWholeFileToAPipeAndNamesABrokenOne) {
    SignalChoices choices;
    choices.speed = no_sweep;
    choices.seconds = 0.25;
    const QByteArray expected = expectedWaveFile(choices);
    const auto render = [&](const SignalSink& sink) { return RenderSignal(choices, sink); };
    const std::int64_t frames = SignalFrames(choices);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("stream.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(WriteWaveStream(file.handle(), frames, kSampleRate, render));
    file.close();
    EXPECT_TRUE(readAll(file.fileName()) == expected);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const auto saved = std::signal(SIGPIPE, SIG_IGN);
    QString error;
    EXPECT_FALSE(WriteWaveStream(ends[1], frames, kSampleRate, render, &error));
    std::signal(SIGPIPE, saved);
    ::close(ends[1]);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EPIPE)));
}

}  // namespace
