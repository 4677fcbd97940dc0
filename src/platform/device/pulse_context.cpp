#include "platform/device/pulse_context.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// [ms] a connection attempt may take before it is dropped and tried again: a
// stopped server accepts the socket and never answers.
constexpr int kConnectLimitMs = 5000;

struct Connection {
    // Set by the start; cleared by the close, under `life` held exclusively.
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    // Shared by every LoopLock, taken whole by the close before it frees the
    // loop: a thread that still holds (or waits for) the loop's lock keeps it.
    std::shared_timed_mutex life;

    // Loop lock.
    pa_context* context = nullptr;
    bool connecting = false;       // a connection attempt is under way
    bool listed = false;           // the context is ready and its first list arrived
    Clock::time_point connectStarted;
    pa_time_event* retry = nullptr;
    pa_time_event* ticker = nullptr;
    int listsPending = 0;          // server info, sink and source list requests under way
    bool listAgain = false;        // an event arrived while a list was under way
    bool listWanted = false;       // someone waits for a list, which a failed attempt answers too
    std::uint64_t listsStarted = 0;  // lists asked of the server (or answered by a loss) so far
    std::uint64_t listInFlight = 0;  // the number of the list under way
    std::vector<OutputDevice> building;
    std::string buildingDefault;
    std::vector<OutputDevice> devices;  // the loop's copy of the last list
    std::vector<InputDevice> buildingInputs;
    std::vector<InputDevice> inputs;    // the loop's copy of the last list of sources
    std::string defaultName;
    std::vector<std::shared_ptr<pulse::ServerClient>> clients;

    // Tasks posted for the loop's thread, and the descriptor that wakes it.
    std::mutex postMutex;
    std::vector<std::function<void()>> posted;  // guarded by postMutex
    const int postFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    pa_io_event* postEvent = nullptr;           // loop lock
    std::once_flag started;
    // Taken by the start and by the close, so that a close sees either no
    // loop or a running one; before the loop's lock or postMutex, never after.
    std::mutex startMutex;
    // Written under startMutex and postMutex both: no task is taken any more,
    // and nothing starts.
    bool closing = false;
    std::mutex mutex;
    bool ended = false;    // guarded by mutex: the loop's thread let go of everything
    std::condition_variable loopEnded;
};

Connection& connection() {
    // Never destroyed: a stream's thread may still call in after the close.
    static auto* instance = new Connection;
    return *instance;
}

void connect(Connection& c);
void startListing(Connection& c);

// Calls `f` on every client, then drops the finished ones; a copy, since a
// client may attach another or finish meanwhile.
template <typename F>
void forClients(Connection& c, F f) {
    const auto clients = c.clients;
    for (const auto& client : clients) f(*client);
    std::erase_if(c.clients, [](const auto& client) { return client->finished(); });
}

void freeTimer(Connection& c, pa_time_event*& event) {
    if (event != nullptr) c.api->time_free(event);
    event = nullptr;
}

pa_time_event* timerIn(Connection& c, int ms, pa_time_event_cb_t callback) {
    // The real-time clock: a change of the wall clock moves no deadline.
    return pa_context_rttime_new(c.context, pa_rtclock_now() + static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC,
                                 callback, &c);
}

void tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* user) {
    auto& c = *static_cast<Connection*>(user);
    const auto now = Clock::now();
    if (c.connecting && now - c.connectStarted > std::chrono::milliseconds(kConnectLimitMs)) {
        // Unreachable in practice but for a stopped server; the clients
        // waiting on it have their own deadlines.
        pa_context_disconnect(c.context);
        return;
    }
    forClients(c, [now](pulse::ServerClient& client) { client.tick(now); });
    pa_context_rttime_restart(c.context, event, pa_rtclock_now() + pulse::kTickMs * PA_USEC_PER_MSEC);
}

void retryNow(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    auto& c = *static_cast<Connection*>(user);
    freeTimer(c, c.retry);
    connect(c);
}

// The context is gone (failed, or dropped above): every client hears of it,
// the context and its timers are released, and a fresh one is made that
// tries again after kRetryMs, or at once when a client or a list asks.
void lose(Connection& c) {
    // Retries with no server in sight change nothing a list shows.
    const bool tell = c.listed || c.listWanted;
    c.listWanted = false;
    c.connecting = false;
    c.listed = false;
    c.listsPending = 0;
    c.listAgain = false;
    forClients(c, [](pulse::ServerClient& client) { client.serverGone(); });
    c.devices.clear();
    c.inputs.clear();
    c.defaultName.clear();
    // The loss answers every request made so far.
    if (tell) pulse::publishList(++c.listsStarted, c.devices, c.inputs, c.defaultName);
    freeTimer(c, c.ticker);
    freeTimer(c, c.retry);
    pa_context_set_state_callback(c.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(c.context, nullptr, nullptr);
    pa_context_disconnect(c.context);
    pa_context_unref(c.context);
    c.context = nullptr;
}

void makeContext(Connection& c);

void stateChanged(pa_context* context, void* user) {
    auto& c = *static_cast<Connection*>(user);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        c.connecting = false;
        if (pa_operation* subscription = pa_context_subscribe(
                context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                             PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr))
            pa_operation_unref(subscription);
        startListing(c);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        lose(c);
        makeContext(c);
        c.retry = timerIn(c, pulse::kRetryMs, &retryNow);
        break;
    default:
        break;
    }
}

void subscribed(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* user) {
    startListing(*static_cast<Connection*>(user));
}

void listDone(Connection& c) {
    if (--c.listsPending > 0) return;
    c.devices = std::move(c.building);
    c.building.clear();
    c.inputs = std::move(c.buildingInputs);
    c.buildingInputs.clear();
    c.defaultName = c.buildingDefault;
    const bool first = !c.listed;
    c.listed = true;
    c.listWanted = false;
    pulse::publishList(c.listInFlight, c.devices, c.inputs, c.defaultName);
    if (first) {
        forClients(c, [&c](pulse::ServerClient& client) { client.serverReady(c.context); });
    } else {
        // The list changed: the clients check what they play (a missing
        // device, among others) on their next tick.
        forClients(c, [](pulse::ServerClient&) {});
    }
    if (c.listAgain) {
        c.listAgain = false;
        startListing(c);
    }
}

void serverInfo(pa_context*, const pa_server_info* info, void* user) {
    auto& c = *static_cast<Connection*>(user);
    if (info != nullptr && info->default_sink_name != nullptr) c.buildingDefault = info->default_sink_name;
    listDone(c);
}

void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto& c = *static_cast<Connection*>(user);
    if (eol != 0) {
        listDone(c);
        return;
    }
    if (info == nullptr || info->name == nullptr) return;
    OutputDevice device;
    device.id = info->name;
    device.name = info->description != nullptr ? info->description : info->name;
    device.channels = info->sample_spec.channels;
    device.rate = info->sample_spec.rate;
    for (unsigned i = 0; i < info->channel_map.channels; ++i)
        device.channelMap.emplace_back(pa_channel_position_to_string(info->channel_map.map[i]));
    c.building.push_back(std::move(device));
}

void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto& c = *static_cast<Connection*>(user);
    if (eol != 0) {
        listDone(c);
        return;
    }
    if (info == nullptr || info->name == nullptr) return;
    InputDevice device;
    device.id = info->name;
    device.name = info->description != nullptr ? info->description : info->name;
    device.channels = info->sample_spec.channels;
    device.rate = info->sample_spec.rate;
    device.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    c.buildingInputs.push_back(std::move(device));
}

void startListing(Connection& c) {
    if (c.context == nullptr || pa_context_get_state(c.context) != PA_CONTEXT_READY) return;
    if (c.listsPending > 0) {
        c.listAgain = true;
        return;
    }
    c.building.clear();
    c.buildingInputs.clear();
    c.buildingDefault.clear();
    c.listInFlight = ++c.listsStarted;
    pa_operation* server = pa_context_get_server_info(c.context, &serverInfo, &c);
    pa_operation* sinks = pa_context_get_sink_info_list(c.context, &sinkInfo, &c);
    pa_operation* sources = pa_context_get_source_info_list(c.context, &sourceInfo, &c);
    c.listsPending = (server != nullptr ? 1 : 0) + (sinks != nullptr ? 1 : 0) + (sources != nullptr ? 1 : 0);
    if (server != nullptr) pa_operation_unref(server);
    if (sinks != nullptr) pa_operation_unref(sinks);
    if (sources != nullptr) pa_operation_unref(sources);
}

void makeContext(Connection& c) {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kestrane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "kestrane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "kestrane");
    c.context = pa_context_new_with_proplist(c.api, "Kestrane", props);
    pa_proplist_free(props);
    pa_context_set_state_callback(c.context, &stateChanged, &c);
    pa_context_set_subscribe_callback(c.context, &subscribed, &c);
    c.ticker = timerIn(c, pulse::kTickMs, &tick);
}

void connect(Connection& c) {
    if (c.connecting || c.context == nullptr || pa_context_get_state(c.context) != PA_CONTEXT_UNCONNECTED) return;
    freeTimer(c, c.retry);
    c.connecting = true;
    c.connectStarted = Clock::now();
    // Fails at once (state FAILED from the loop) when no server listens.
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        c.connecting = false;
        lose(c);
        makeContext(c);
        c.retry = timerIn(c, pulse::kRetryMs, &retryNow);
    }
}

// The loop's thread, under its lock: the start's undoing. The loop stops once
// this callback returns; nothing of the server's is waited for.
void shutDown(Connection& c) {
    lose(c);
    c.clients.clear();
    c.api->io_free(c.postEvent);
    c.postEvent = nullptr;
    c.api->quit(c.api, 0);
    {
        const std::lock_guard lock(c.mutex);
        c.ended = true;
    }
    c.loopEnded.notify_all();
}

// The loop's thread, under its lock: the posted tasks, oldest first.
void runPosted(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* user) {
    auto& c = *static_cast<Connection*>(user);
    std::uint64_t count = 0;
    const ssize_t got = ::read(fd, &count, sizeof count);
    static_cast<void>(got);
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(c.postMutex);
        tasks.swap(c.posted);
    }
    for (auto& task : tasks) task();
}

Connection& started() {
    auto& c = connection();
    std::call_once(c.started, [&c] {
        const std::lock_guard lock(c.startMutex);
        if (c.closing) return;
        c.loop = pa_threaded_mainloop_new();
        c.api = pa_threaded_mainloop_get_api(c.loop);
        pa_threaded_mainloop_set_name(c.loop, "kestrane-pulse");
        pa_threaded_mainloop_lock(c.loop);
        c.postEvent = c.api->io_new(c.api, c.postFd, PA_IO_EVENT_INPUT, &runPosted, &c);
        makeContext(c);
        connect(c);
        pa_threaded_mainloop_unlock(c.loop);
        pa_threaded_mainloop_start(c.loop);
    });
    return c;
}

}  // namespace

namespace pulse {

LoopLock::LoopLock() : m_life(started().life), m_loop(connection().loop) {
    if (m_loop != nullptr) pa_threaded_mainloop_lock(m_loop);
}

LoopLock::~LoopLock() {
    if (m_loop != nullptr) pa_threaded_mainloop_unlock(m_loop);
}

bool post(std::function<void()> task) {
    auto& c = started();
    {
        const std::lock_guard lock(c.postMutex);
        if (c.closing) return false;
        c.posted.push_back(std::move(task));
    }
    wakeFd(c.postFd);
    return true;
}

void attach(std::shared_ptr<ServerClient> client) {
    auto& c = connection();
    c.clients.push_back(client);
    if (c.listed) {
        client->serverReady(c.context);
        std::erase_if(c.clients, [](const auto& each) { return each->finished(); });
    } else {
        connect(c);
    }
}

std::optional<OutputDevice> listedDevice(const std::string& id) {
    for (const auto& d : connection().devices)
        if (d.id == id) return d;
    return std::nullopt;
}

std::optional<InputDevice> listedInput(const std::string& id) {
    for (const auto& d : connection().inputs)
        if (d.id == id) return d;
    return std::nullopt;
}

void wakeFd(int fd) {
    if (fd < 0) return;
    const std::uint64_t one = 1;
    const ssize_t written = ::write(fd, &one, sizeof one);
    static_cast<void>(written);
}

void startConnection() { started(); }

bool closeConnection(std::chrono::milliseconds limit) {
    auto& c = connection();
    const auto deadline = Clock::now() + limit;
    {
        const std::lock_guard start(c.startMutex);
        const std::lock_guard lock(c.postMutex);
        if (!c.closing) {
            c.closing = true;
            // After every task posted before it; none is taken after it.
            if (c.loop != nullptr) {
                c.posted.push_back([&c] { shutDown(c); });
                pulse::wakeFd(c.postFd);
            } else {
                const std::lock_guard ended(c.mutex);
                c.ended = true;  // never started
            }
        }
    }
    {
        std::unique_lock lock(c.mutex);
        if (!c.loopEnded.wait_until(lock, deadline, [&c] { return c.ended; })) return false;
    }
    std::unique_lock life(c.life, std::defer_lock);
    if (!life.try_lock_until(deadline)) return false;
    if (c.loop != nullptr) {
        // The loop's thread is on its way out and holds nothing: joining it
        // waits for no one.
        pa_threaded_mainloop_free(c.loop);
        c.loop = nullptr;
        c.api = nullptr;
    }
    return true;
}

std::uint64_t requestList() {
    auto& c = connection();
    c.listWanted = true;
    // The next list: started now, or after the one under way (the first of
    // a connection among them), or the first once connected (a connection
    // that fails answers with its loss). Each call acts only in its state.
    const std::uint64_t next = c.listsStarted + 1;
    startListing(c);
    connect(c);
    return next;
}

}  // namespace pulse
