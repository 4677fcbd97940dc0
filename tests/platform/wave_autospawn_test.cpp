// The client configuration the device gives libpulse: the settings libpulse
// would have read, with autospawn turned off after them, so that opening with
// no sound server fails at once instead of starting one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cubeb_sink.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts a variable back as it was when the test ends.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) m_value = value, m_set = true;
    }
    ~SavedVariable() {
        if (m_set)
            ::setenv(m_name, m_value.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_value;
    bool m_set = false;
};

TEST(SoundServerAutospawn, IsTurnedOffAfterTheSettingsInForce) {
    const SavedVariable server("PULSE_SERVER"), config("PULSE_CLIENTCONFIG");
    char dir[] = "/tmp/kestrane-client-conf-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string own = std::string(dir) + "/client.conf";
    std::ofstream(own) << "autospawn = yes\ndefault-sink = elsewhere\n";
    ::unsetenv("PULSE_SERVER");
    ::setenv("PULSE_CLIENTCONFIG", own.c_str(), 1);

    keepSoundServerFromAutospawning();

    const char* now = std::getenv("PULSE_CLIENTCONFIG");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(std::string(now), own);
    // Readable by path, as libpulse (and a child process) opens it.
    EXPECT_EQ(readAll(now), ".include " + own + "\nautospawn = no\n");
    keepSoundServerFromAutospawning();  // once per process
    EXPECT_STREQ(std::getenv("PULSE_CLIENTCONFIG"), now);

    ::unlink(own.c_str());
    ::rmdir(dir);
}

}  // namespace
