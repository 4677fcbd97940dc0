// The program keeps libpulse from starting a sound server of its own from the
// moment it starts, before any Start: the noise button, pressed first, opens
// its stream with the guard already in place. Seen from outside: the guard's
// in-memory client configuration is open in the process while it sits idle.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>

namespace {

// The text of the guard's configuration if the process holds it open, else
// an empty string.
QByteArray guardConfig(qint64 pid) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (!target.contains(QStringLiteral("kestrane-pulse-client.conf"))) continue;
        QFile file(fds.filePath(fd));
        if (file.open(QIODevice::ReadOnly)) return file.readAll();
    }
    return {};
}

TEST(ProgramStart, TurnsSoundServerAutospawnOffBeforeAnyStart) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // No server named: libpulse would look for (and could spawn) the user's own.
    e.remove(QStringLiteral("PULSE_SERVER"));
    e.remove(QStringLiteral("PULSE_CLIENTCONFIG"));
    e.insert(QStringLiteral("HOME"), home.path());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(e);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(QStringLiteral(KESTRANE_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    QByteArray config;
    QElapsedTimer clock;
    clock.start();
    while (config.isEmpty() && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
        QThread::msleep(50);
        config = guardConfig(program.processId());
    }
    EXPECT_TRUE(config.endsWith("autospawn = no\n")) << "guard not in place while idle: '" << config.toStdString() << "'";
    program.terminate();
    if (!program.waitForFinished(5000)) program.kill();
}

}  // namespace
