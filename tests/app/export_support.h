// The bytes a WAV export must hold, and the built program run as from a
// shell, for the app tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <csignal>

#include "dsp/whole_signal.h"

// The 44-byte header and the samples, little-endian, of `choices` at choices.rate.
inline QByteArray expectedWaveFile(const SignalChoices& choices) {
    QByteArray bytes;
    const std::int64_t frames = SignalFrames(choices);
    if (frames < 0) return bytes;
    const auto header = WaveFileHeader(static_cast<std::uint32_t>(frames), choices.rate);
    bytes.append(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    RenderSignal(choices, [&](const audio_sample* s, std::size_t n) {
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const auto v = static_cast<std::uint16_t>(s[i]);
            bytes.append(char(v & 0xFF));
            bytes.append(char(v >> 8));
        }
        return true;
    });
    return bytes;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in `dir`, hidden files (a temporary file) included.
inline QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct ProgramRun {
    int status = -1;
    QByteArray out, err;
};

// Runs `program` (the built one unless told) with `args`, with no display, no
// sound server and no audio device, killed after `limitMs` [ms]; with
// `limitFileSize`, its writes fail past 100 kB.
inline ProgramRun runProgram(const QStringList& args, bool limitFileSize = false,
                             const QString& program = QStringLiteral(KESTRANE_BINARY), int limitMs = 60000) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(QString::fromLatin1(name));
    // No sound server, and ALSA with no device even on a machine that has one.
    e.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/kestrane-no-server/native"));
    e.insert(QStringLiteral("ALSA_CONFIG_PATH"), QStringLiteral("/dev/null"));
    e.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    p.setProcessEnvironment(e);
    if (limitFileSize) {
        // A full disk, as far as the program can tell: writes fail past 100 kB.
        p.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{100000, 100000};
            setrlimit(RLIMIT_FSIZE, &small);
        });
    }
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
