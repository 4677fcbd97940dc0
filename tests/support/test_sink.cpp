/*
 * Takes the sink from the environment, where an empty variable counts as unset; `why` is written
 * only when there is no server.
 */
#include "test_sink.h"

#include <cstdlib>

std::string testSink(std::string& why) {
    const char* server = std::getenv("PULSE_SERVER");
    if (server == nullptr || *server == '\0') {
        why = "PULSE_SERVER is not set: start the private sound server (scripts/sound-server.sh start DIR; "
              "source DIR/env) or run scripts/test.sh";
        return {};
    }
    const char* sink = std::getenv("PULSE_SINK");
    return sink != nullptr && *sink != '\0' ? sink : "kestrane_null";
}
