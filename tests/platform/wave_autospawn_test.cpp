// With no sound server, an open fails at once (kWomFailed with
// MMSYSERR_BADDEVICEID) and never starts one, even when the client
// configuration asks for autospawn: the connection is made with
// PA_CONTEXT_NOAUTOSPAWN. libpulse never autospawns as root, so there the
// spawn check proves nothing and is skipped; the fast failure still holds.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/device/output_devices.h"
#include "platform/device/wave_out.h"
#include "wave_test_support.h"

namespace {

TEST(SoundServerAutospawn, NoServerFailsTheOpenAtOnceAndStartsNone) {
    char dir[] = "/tmp/kestrane-autospawn-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string base = dir;
    const std::string daemon = base + "/fake-daemon", mark = base + "/spawned", conf = base + "/client.conf";
    std::ofstream(daemon) << "#!/bin/sh\ntouch " << mark << "\n";
    ::chmod(daemon.c_str(), 0755);
    std::ofstream(conf) << "autospawn = yes\ndaemon-binary = " << daemon << "\n";
    // Set before the connection's thread exists (this test's process starts it here).
    ::unsetenv("PULSE_SERVER");
    ::setenv("PULSE_CLIENTCONFIG", conf.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", base.c_str(), 1);

    useServerWaveSink();
    MessageLog log;
    HWAVEOUT hwo = 0;
    const WAVEFORMATEX format = outputFormat();
    ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (log.count(kWomFailed) == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{waveOutNoticeFd(), POLLIN, 0};
        ::poll(&fd, 1, 50);
        waveOutProcessNotices();
    }
    EXPECT_EQ(log.count(kWomFailed), 1u);
    EXPECT_EQ(log.count(MM_WOM_OPEN), 0u);
    EXPECT_EQ(waveOutFailure(hwo), MMSYSERR_BADDEVICEID);
    waveOutReset(hwo);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.count(MM_WOM_CLOSE), 1u);
    if (::getuid() != 0) {
        EXPECT_NE(::access(mark.c_str(), F_OK), 0) << "a sound server was spawned";
    }

    ::unlink(daemon.c_str());
    ::unlink(conf.c_str());
    ::unlink(mark.c_str());
    ::rmdir(dir);
}

}  // namespace
