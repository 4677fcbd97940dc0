// The one libpulse context of the process, on libpulse's threaded main loop
// (one thread, from the first use to the close at exit). The loop's thread
// alone waits on the server. The window's thread does not even take the
// loop's lock: the loop's thread holds it through every callback, so a wait
// for it lasts as long as the machine keeps that thread from running. The
// window's thread posts its calls (post()); other threads may take the lock
// (LoopLock) to make calls that never wait (libpulse's asynchronous API). A
// subscription to sink, source and server events keeps the device list and
// the default output current (sound_server.h). When the server goes away the
// context is disconnected and unreferenced, its timers freed, and a new one
// tries again on a timer: nothing is left behind per loss. The close at exit
// (closeAudioBackend) lets go of the context the same way, then of the
// posting's event and the loop. Autospawn is off for every connection
// (PA_CONTEXT_NOAUTOSPAWN): with no server an open fails at once instead of
// starting one.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/device/sound_server.h"

namespace pulse {

// [ms] between two connection attempts while no server answers.
inline constexpr int kRetryMs = 1000;
// [ms] between two checks of the streams (ServerClient::tick). Each check
// wakes the connection's thread, playing or idle. A deadline is seen up to a
// check late, a stall up to two (the last request is noticed at one check,
// its absence at a later one). 250 ms would save a few wake-ups a second,
// but put a server that never answers its first request right at the 3 s
// within which a stopped server must be noticed: kept at 100 ms.
inline constexpr int kTickMs = 100;

// One user of the connection (a stream). Every method runs with the loop's
// lock held, on the loop's thread or on a thread that took the lock; none
// may wait.
class ServerClient {
public:
    virtual ~ServerClient() = default;
    // The context is ready and the device list current: make the stream.
    virtual void serverReady(pa_context* context) = 0;
    // The server went away, or none answered a connection attempt.
    virtual void serverGone() = 0;
    // Every kTickMs while a context exists: deadlines and stall checks.
    virtual void tick(std::chrono::steady_clock::time_point now) = 0;
    // True once the client has let go of everything of the server's; the
    // connection then drops it.
    virtual bool finished() const = 0;
};

// Takes the loop's lock for its life (starting the loop first). The loop holds
// it only while it runs a callback, which never waits. Not on the UI thread.
// Once the connection is closed there is no loop: the lock is not open(),
// and its holder touches nothing of the connection's. The close waits (with
// its bound) for every holder to let go before it frees the loop.
class LoopLock {
public:
    LoopLock();
    ~LoopLock();
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;
    bool open() const { return m_loop != nullptr; }

private:
    std::shared_lock<std::shared_timed_mutex> m_life;
    pa_threaded_mainloop* m_loop;  // nullptr: the connection is closed
};

// Any thread (starting the loop first): runs `task` on the loop's thread, under
// its lock, in the order posted. Never waits for the loop: the queue's own
// lock is held only to add or take tasks. False, and `task` dropped, once the
// connection is closed (or closing).
bool post(std::function<void()> task);

// Under LoopLock. Adds a client: it gets serverReady at once when the context
// is ready and listed, else when it is; a connection attempt is made now when
// none is under way.
void attach(std::shared_ptr<ServerClient> client);

// Under LoopLock: the last listing as the loop sees it.
std::optional<OutputDevice> listedDevice(const std::string& id);
std::optional<InputDevice> listedInput(const std::string& id);

// Any thread, real-time safe: one write to an eventfd.
void wakeFd(int fd);

// Any thread: startAudioBackend and closeAudioBackend (sound_server.h).
void startConnection();
bool closeConnection(std::chrono::milliseconds limit);

// Under LoopLock. Asks for a list (and a connection attempt now, without a
// server); returns the number of the first list that answers it: one asked
// after this call (a list under way may predate a change just made).
std::uint64_t requestList();

// The loop's thread, under its lock: list `number` arrived, or the connection
// was lost (empty lists), which answers every list asked so far. Defined with
// the lists' readers (sound_server.cpp), who see it from any thread.
void publishList(std::uint64_t number, const std::vector<OutputDevice>& devices,
                 const std::vector<InputDevice>& inputs, const std::string& defaultName);

}  // namespace pulse
