// The program never starts a sound server of its own: with none running and
// a client configuration that asks libpulse to autospawn one, --play fails at
// once with the open's error, and the configured daemon never runs. libpulse
// never autospawns for root, so the program runs as "nobody" when the test
// runs as root.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace {

constexpr uid_t kNobody = 65534;

TEST(ProgramStart, NeverAutospawnsASoundServer) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString daemon = home.filePath(QStringLiteral("fake-daemon"));
    const QString mark = home.filePath(QStringLiteral("spawned"));
    const QString conf = home.filePath(QStringLiteral("client.conf"));
    {
        QFile script(daemon);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
    }
    QFile::setPermissions(daemon, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                      QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    {
        QFile config(conf);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("autospawn = yes\ndaemon-binary = %1\n").arg(daemon).toUtf8());
    }
    const bool root = ::getuid() == 0;
    if (root) {
        for (const QString& path : {home.path(), daemon, conf})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("PULSE_SERVER"));
    e.insert(QStringLiteral("PULSE_CLIENTCONFIG"), conf);
    e.insert(QStringLiteral("HOME"), home.path());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(e);
    program.setChildProcessModifier([root] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(127);
    });
    program.start(QStringLiteral(KESTRANE_BINARY), {QStringLiteral("--play"), QStringLiteral("--speed"), QStringLiteral("none")});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForFinished(10000)) << "--play still runs 10 s without a sound server";
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(program.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("error opening waveform audio")) << err.toStdString();
    // A spawned daemon would have had time to run.
    QProcess settle;
    settle.start(QStringLiteral("sleep"), {QStringLiteral("1")});
    settle.waitForFinished(3000);
    EXPECT_FALSE(QFile::exists(mark)) << "a sound server was spawned";
}

}  // namespace
