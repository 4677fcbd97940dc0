// A second null sink on the private sound server, loaded with pactl for the
// output-device tests and unloaded when the fixture goes; and the server's
// default sink, set the way a user would. pactl runs as a child process with
// fixed arguments (no shell). Test thread only.
#pragma once

#include <string>
#include <vector>

// Runs `argv` (argv[0] searched in PATH) and waits for it; its stdout in
// `output`. True when it exited with 0.
bool runTool(const std::vector<std::string>& argv, std::string& output);

class SecondSink {
public:
    // Loads a null sink `name` (s16le, 44100 Hz, stereo) described as `description`.
    SecondSink(std::string name, const std::string& description);
    // Unloads it if still loaded.
    ~SecondSink();
    SecondSink(const SecondSink&) = delete;
    SecondSink& operator=(const SecondSink&) = delete;

    bool loaded() const { return !m_module.empty(); }
    const std::string& name() const { return m_name; }
    // Removes the sink while clients may play to it; true when pactl did.
    bool unload();

private:
    std::string m_name;
    std::string m_module;  // module index, empty when not loaded
};

// Makes `sink` the server's default output; true when pactl did.
bool setDefaultSink(const std::string& sink);
// The server's default output, empty when pactl cannot tell.
std::string defaultSink();
