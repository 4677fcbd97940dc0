// The private sound server's sink that the tests play into and record from.
// Test thread only.
#pragma once

#include <string>

// The sink named by PULSE_SINK (kestrane_null by default); empty, with the
// reason in `why`, when PULSE_SERVER is not set.
std::string testSink(std::string& why);
