// Times the built program as a user meets it, each figure beside a reference
// program measured in the same run, against the private sound server's null
// sink (PULSE_SERVER, PULSE_SINK) on a virtual X display (DISPLAY):
//   start-up    process start to the window mapped, and to its first full
//               paint; reference: a bare Qt window of the same size;
//   start       Start key to the first sound at the sink; reference: pacat
//               playing the same loop, from process start;
//   stop        Stop key to the window looking idle again (WomClose has run
//               and Qt has repainted), and to the sink going silent;
//               reference: pacat from SIGINT to its exit, and to silence;
//   restart     a speed key while playing to the new loop at the sink;
//               reference: pacat interrupted, a second pacat started;
//   CPU         utime + stime over a whole 45 s slow sweep; reference: sox's
//               play synthesising a 45 s exponential sweep to the same sink;
//   memory      the program's VmHWM after all of the above; reference: the
//               bare Qt window's VmHWM and play's peak resident set.
// Keys go through XTest, so the time is taken right before the key event
// leaves; what the sink plays is read from its monitor by a parec with a
// short latency, which also keeps the null sink from rendering far ahead.
// Each arriving block of the recording carries the time it was read.
// Progress and each round go to stderr, the table of medians to stdout.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dsp/signal.h"
#include "platform/device/pulse_sink.h"
#include "wave_monitor.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRate = 44100.0;
constexpr double kLevel = 0.25118864315095801;  // -12 dB, the start-up level of both channels
// [ms] the latency the program's stream asks of the server, for pacat to ask the same.
const std::string kStreamLatencyText = std::to_string(kStreamLatencyMs);

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "perf_probe: %s\n", why.c_str());
    std::exit(1);
}

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// ---------------------------------------------------------------- processes

struct Spawn {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE, added to or replacing ours
    std::string stdinPath;         // empty: /dev/null
    std::string outputPath;        // stdout and stderr; empty: /dev/null
    int stdoutPipe = -1;           // write end for stdout, if not -1
};

pid_t spawn(const Spawn& s) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& entry : s.env) {
        const auto eq = entry.find('=');
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : vars) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& a : s.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, s.stdinPath.empty() ? "/dev/null" : s.stdinPath.c_str(),
                                     O_RDONLY, 0);
    const char* out = s.outputPath.empty() ? "/dev/null" : s.outputPath.c_str();
    if (s.stdoutPipe >= 0)
        posix_spawn_file_actions_adddup2(&actions, s.stdoutPipe, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail("cannot start " + s.argv[0] + ": " + std::strerror(rc));
    return pid;
}

// Waits for a child to end; when it did.
Clock::time_point reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Clock::now();
}

void endProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    reap(pid);
}

// utime + stime of a running process (threads that ended included), or of
// one of its threads, from /proc.
double cpuSecondsOf(pid_t pid, pid_t tid = 0) {
    std::ifstream in("/proc/" + std::to_string(pid) + (tid != 0 ? "/task/" + std::to_string(tid) : std::string()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) fail("cannot read /proc/<pid>/stat");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (fields >> field) f.push_back(field);
    // Fields 14 and 15 of the line; the state (field 3) is f[0].
    if (f.size() < 13) fail("short /proc/<pid>/stat");
    const double ticks = double(std::stoull(f[11]) + std::stoull(f[12]));
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

struct ThreadUse {
    double cpu = 0;       // [s] utime + stime
    double switches = 0;  // voluntary and involuntary context switches
};

// What each live thread of a process has used, by "name/tid".
std::map<std::string, ThreadUse> threadUse(pid_t pid) {
    std::map<std::string, ThreadUse> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task/";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string tid = entry.path().filename().string();
        std::ifstream comm(dir + tid + "/comm");
        std::string name;
        std::getline(comm, name);
        ThreadUse use;
        use.cpu = cpuSecondsOf(pid, std::stoi(tid));
        std::ifstream status(dir + tid + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos) use.switches += std::stod(line.substr(line.find(':') + 1));
        out[name + "/" + tid] = use;
    }
    return out;
}

// A "VmHWM:" or "VmRSS:" line of /proc/<pid>/status, in KiB.
long statusKiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// ---------------------------------------------------------------- the sink

// Looks through the recording from frame `from` as it arrives: `find` gets
// everything since `from` and a frame to resume at (which it advances), and
// answers the frame it looked for, relative to `from`.
using Finder = std::function<std::optional<std::size_t>(const std::vector<std::int16_t>&, std::size_t&)>;

std::optional<std::size_t> watch(MonitorRecorder& rec, std::size_t from, Clock::duration timeout, const Finder& find) {
    const auto deadline = Clock::now() + timeout;
    std::size_t resume = 0;
    for (;;) {
        const auto samples = rec.since(from);
        if (auto found = find(samples, resume)) return from + *found;
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

Finder firstSound() {
    return [](const std::vector<std::int16_t>& s, std::size_t& resume) -> std::optional<std::size_t> {
        for (; 2 * resume + 1 < s.size(); ++resume)
            if (s[2 * resume] != 0 || s[2 * resume + 1] != 0) return resume;
        return std::nullopt;
    };
}

// The first frame of a silence at least `frames` long.
Finder silence(std::size_t frames) {
    return [frames](const std::vector<std::int16_t>& s, std::size_t& resume) -> std::optional<std::size_t> {
        std::size_t run = 0;
        for (std::size_t f = resume; 2 * f + 1 < s.size(); ++f) {
            if (s[2 * f] != 0 || s[2 * f + 1] != 0) {
                resume = f + 1;
                run = 0;
                continue;
            }
            if (++run >= frames) return resume;
        }
        return std::nullopt;
    };
}

// Where `pattern` (interleaved frames) begins.
Finder segment(const std::vector<std::int16_t>& pattern) {
    return [&pattern](const std::vector<std::int16_t>& s, std::size_t& resume) -> std::optional<std::size_t> {
        for (; 2 * resume + pattern.size() <= s.size(); ++resume)
            if (std::equal(pattern.begin(), pattern.end(), s.begin() + std::ptrdiff_t(2 * resume))) return resume;
        return std::nullopt;
    };
}

// ---------------------------------------------------------------- X display

using FakeKeyEvent = int (*)(Display*, unsigned int, int, unsigned long);

int ignoreXError(Display*, XErrorEvent*) { return 0; }

struct Image {
    std::vector<char> bytes;
    bool operator==(const Image& other) const { return bytes == other.bytes; }
    bool empty() const { return bytes.empty(); }
};

class XSession {
public:
    XSession() {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) fail("cannot open the X display named by DISPLAY");
        XSetErrorHandler(ignoreXError);
        // xdotool's XTest library; its headers need not be installed.
        void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (xtst != nullptr) m_fakeKey = reinterpret_cast<FakeKeyEvent>(::dlsym(xtst, "XTestFakeKeyEvent"));
        if (m_fakeKey == nullptr) fail("libXtst.so.6 (XTestFakeKeyEvent) is missing: install xdotool");
        m_root = DefaultRootWindow(m_display);
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        m_netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    }
    ~XSession() { XCloseDisplay(m_display); }

    // Drops the notices of earlier windows before a new program starts.
    void forgetEvents() {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
        }
    }

    // The top-level window whose caption holds `name`, once it is mapped, and
    // when the map notice arrived.
    std::optional<std::pair<Window, Clock::time_point>> waitForMap(const std::string& name, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type != MapNotify) continue;
                const auto at = Clock::now();
                if (caption(e.xmap.window).find(name) != std::string::npos) return std::make_pair(e.xmap.window, at);
            }
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return std::nullopt;
    }

    void focus(Window w) {
        XSetInputFocus(m_display, w, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

    // Presses and releases `key`; answers the time taken right before.
    Clock::time_point key(KeySym sym) {
        const unsigned int code = XKeysymToKeycode(m_display, sym);
        const auto at = Clock::now();
        m_fakeKey(m_display, code, True, CurrentTime);
        m_fakeKey(m_display, code, False, CurrentTime);
        XFlush(m_display);
        return at;
    }
    void keys(std::initializer_list<KeySym> syms) {
        for (KeySym k : syms) {
            key(k);
            std::this_thread::sleep_for(150ms);
        }
    }

    Image grab(Window w) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(m_display, w, &a) == 0) return {};
        XImage* image = XGetImage(m_display, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        Image out;
        out.bytes.assign(image->data, image->data + std::ptrdiff_t(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return out;
    }

    // Polls the window's pixels until they equal `wanted`; when they first did.
    std::optional<Clock::time_point> waitForImage(Window w, const Image& wanted, Clock::duration timeout,
                                                  Clock::duration period = 1ms) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (grab(w) == wanted) return Clock::now();
            std::this_thread::sleep_for(period);
        }
        return std::nullopt;
    }

    // Waits until two grabs `quiet` apart are the same; that image.
    Image settledImage(Window w, Clock::duration quiet) {
        Image last = grab(w);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(quiet);
            Image now = grab(w);
            if (!now.empty() && now == last) return now;
            last = std::move(now);
        }
        return last;
    }

private:
    std::string caption(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(m_display, w, m_netWmName, 0, 256, False, m_utf8, &type, &format, &items, &after, &data) ==
                Success &&
            data != nullptr) {
            text.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        if (text.empty()) {
            char* name = nullptr;
            if (XFetchName(m_display, w, &name) != 0 && name != nullptr) {
                text = name;
                XFree(name);
            }
        }
        return text;
    }

    Display* m_display = nullptr;
    Window m_root = 0;
    Atom m_netWmName = None;
    Atom m_utf8 = None;
    FakeKeyEvent m_fakeKey = nullptr;
};

// ---------------------------------------------------------------- figures

struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        if (values.empty()) return NAN;
        auto v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    double min() const { return values.empty() ? NAN : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? NAN : *std::max_element(values.begin(), values.end()); }
};

struct Options {
    std::string program;
    std::string referenceWindow;
    std::string work = "/tmp";
    int reps = 7;
    int startupReps = 5;
    int cpuReps = 3;
    std::string parts = "startup,play,cpu";  // which figures to measure
};

struct Loop {
    std::vector<std::int16_t> samples;  // interleaved, one pass
    std::size_t firstSoundFrame = 0;
    std::string rawFile;                // several passes, for pacat
};

Loop renderLoop(std::int32_t steps, const std::string& path) {
    std::vector<audio_sample> left(kSineTableLength), right(kSineTableLength);
    BuildSineTable(kLevel, left.data());
    BuildSineTable(kLevel, right.data());
    std::vector<audio_sample> buffer(kBufferSamples, 0);
    const auto frames = RenderFastSweep(buffer.data(), steps, 20, 20000, logarithmic, left.data(), right.data()).frames;
    if (frames <= 0) fail("the fast sweep rendered nothing");
    Loop loop;
    loop.samples.assign(buffer.begin(), buffer.begin() + 2 * frames);
    while (loop.samples[2 * loop.firstSoundFrame] == 0 && loop.samples[2 * loop.firstSoundFrame + 1] == 0)
        ++loop.firstSoundFrame;
    loop.rawFile = path;
    std::ofstream out(path, std::ios::binary);
    for (int pass = 0; pass < 12; ++pass)
        out.write(reinterpret_cast<const char*>(loop.samples.data()), std::streamsize(loop.samples.size() * 2));
    if (!out) fail("cannot write " + path);
    return loop;
}

// The first 2400 frames of a loop's sound: long enough to tell the stepped
// loop from the smooth one, which starts at the same 20 Hz.
std::vector<std::int16_t> soundStart(const Loop& loop) {
    const auto begin = loop.samples.begin() + std::ptrdiff_t(2 * loop.firstSoundFrame);
    return {begin, begin + 2 * 2400};
}

class Probe {
public:
    explicit Probe(Options options) : m_opt(std::move(options)) {
        const char* server = std::getenv("PULSE_SERVER");
        if (server == nullptr || *server == '\0')
            fail("PULSE_SERVER is not set: run bench/perf.sh, which starts a private sound server");
        const char* sink = std::getenv("PULSE_SINK");
        m_sink = sink != nullptr && *sink != '\0' ? sink : "kestrane_null";
        m_smooth = renderLoop(1000, m_opt.work + "/smooth.raw");
        m_stepped = renderLoop(20, m_opt.work + "/stepped.raw");
        m_steppedStart = soundStart(m_stepped);
        m_recorder = std::make_unique<MonitorRecorder>(m_sink, 5);
        if (!watch(*m_recorder, 0, 5s, [](const std::vector<std::int16_t>& s, std::size_t&) -> std::optional<std::size_t> {
                if (s.empty()) return std::nullopt;
                return 0;
            }))
            fail("the sink's monitor records nothing");
    }

    void run() {
        if (wants("startup")) startup();
        openProgram();
        if (wants("play")) {
            startAndStop();
            restart();
        } else {
            // One start and stop, so that the window's idle look is the one
            // after a run (the read-out hidden) as in the whole run.
            const std::size_t mark = m_recorder->frames();
            m_x.key(XK_Return);
            if (!soundFrom(mark)) fail("the program was not heard");
            m_x.key(XK_Return);
        }
        if (wants("cpu")) cpu();
        m_programHwm = statusKiB(m_program, "VmHWM:");
        m_programRss = statusKiB(m_program, "VmRSS:");
        endProcess(m_program);
        table();
    }

private:
    bool wants(const std::string& part) const { return ("," + m_opt.parts + ",").find("," + part + ",") != std::string::npos; }

    std::vector<std::string> programEnv() const {
        return {"QT_QPA_PLATFORM=xcb", "LC_ALL=C"};
    }

    // A launch of `argv` until its window named `name` is mapped and painted
    // like `painted` (or, for the first launch, until it settles).
    struct Launch {
        pid_t pid = -1;
        Window window = 0;
        double mappedMs = NAN;
        double paintedMs = NAN;
        Image image;
    };
    Launch launch(const std::vector<std::string>& argv, const std::string& name, const Image* painted,
                  const std::string& log) {
        Launch l;
        m_x.forgetEvents();
        Spawn s;
        s.argv = argv;
        s.env = programEnv();
        s.outputPath = log;
        const auto started = Clock::now();
        l.pid = spawn(s);
        const auto mapped = m_x.waitForMap(name, 20s);
        if (!mapped) fail("no window named \"" + name + "\" appeared for " + argv[0]);
        l.window = mapped->first;
        l.mappedMs = msBetween(started, mapped->second);
        if (painted != nullptr) {
            if (const auto at = m_x.waitForImage(l.window, *painted, 10s)) l.paintedMs = msBetween(started, *at);
        } else {
            // The first look that holds for 300 ms: Kestrane's level timer
            // clears the speed caption a second after start-up, as intended,
            // which is not part of showing the window.
            l.image = m_x.settledImage(l.window, 300ms);
        }
        return l;
    }

    void startup() {
        const std::string kName = "K e s t r a n e";
        const std::string kRefName = "perf reference window";
        note("start-up: calibrating the painted images");
        Launch calibrate = launch({m_opt.program}, kName, nullptr, m_opt.work + "/kestrane.log");
        m_programImage = calibrate.image;
        endProcess(calibrate.pid);
        Launch refCalibrate = launch({m_opt.referenceWindow}, kRefName, nullptr, m_opt.work + "/reference.log");
        const Image refImage = refCalibrate.image;
        endProcess(refCalibrate.pid);
        for (int i = 0; i < m_opt.startupReps; ++i) {
            Launch p = launch({m_opt.program}, kName, &m_programImage, m_opt.work + "/kestrane.log");
            std::this_thread::sleep_for(300ms);
            m_startupHwm.add(double(statusKiB(p.pid, "VmHWM:")));
            endProcess(p.pid);
            Launch r = launch({m_opt.referenceWindow}, kRefName, &refImage, m_opt.work + "/reference.log");
            std::this_thread::sleep_for(300ms);
            m_referenceHwm.add(double(statusKiB(r.pid, "VmHWM:")));
            endProcess(r.pid);
            m_mapped.add(p.mappedMs);
            m_painted.add(p.paintedMs);
            m_refMapped.add(r.mappedMs);
            m_refPainted.add(r.paintedMs);
            note("start-up %d: mapped %.1f ms, painted %.1f ms; reference mapped %.1f ms, painted %.1f ms", i + 1,
                 p.mappedMs, p.paintedMs, r.mappedMs, r.paintedMs);
        }
    }

    // The program for the audio figures, with the keyboard in the speed group
    // ("Fast (smooth)" selected): Return starts and stops, Down and Up change
    // the speed.
    void openProgram() {
        // Without the start-up part there is no calibrated image: it waits for the window to settle.
        Launch p = launch({m_opt.program}, "K e s t r a n e", m_programImage.empty() ? nullptr : &m_programImage,
                          m_opt.work + "/kestrane.log");
        m_program = p.pid;
        m_window = p.window;
        std::this_thread::sleep_for(500ms);
        m_x.focus(m_window);
        std::this_thread::sleep_for(300ms);
        m_x.keys({XK_Tab, XK_Tab});
        std::this_thread::sleep_for(300ms);
    }

    // Waits until nothing has sounded for `ms` milliseconds.
    void quiet(int ms = 300) {
        const std::size_t now = m_recorder->frames();
        const std::size_t from = now > 44100 ? now - 44100 : 0;
        watch(*m_recorder, from, 10s, silence(std::size_t(ms * kRate / 1000)));
        std::this_thread::sleep_for(50ms);
    }

    std::optional<std::size_t> soundFrom(std::size_t mark) { return watch(*m_recorder, mark, 5s, firstSound()); }

    // The end of what played from `mark` on: the first frame of half a second of
    // silence (longer than either loop's leading silence).
    std::optional<std::size_t> silenceFrom(std::size_t mark) {
        return watch(*m_recorder, mark, 5s, silence(std::size_t(0.5 * kRate)));
    }

    pid_t startPacat(const Loop& loop) {
        Spawn s;
        s.argv = {"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=" + kStreamLatencyText, "-d", m_sink};
        s.stdinPath = loop.rawFile;
        return spawn(s);
    }

    void startAndStop() {
        note("start and stop: %d rounds each", m_opt.reps);
        for (int i = 0; i < m_opt.reps; ++i) {
            // The program: Return starts, Return stops.
            quiet();
            const Image idle = m_x.grab(m_window);
            std::size_t mark = m_recorder->frames();
            const auto pressed = m_x.key(XK_Return);
            const auto sound = soundFrom(mark);
            if (!sound) fail("the program was not heard after Start");
            const auto heard = m_recorder->arrivalOf(*sound);
            m_start.add(msBetween(pressed, heard));
            // Stop well inside the loop's sound, so that its end shows.
            std::this_thread::sleep_until(heard + 150ms);
            // The stop time is only meaningful if the window showed the run.
            if (m_x.grab(m_window) == idle) fail("the window did not change while playing");
            mark = m_recorder->frames();
            const auto stopPressed = m_x.key(XK_Return);
            const auto restored = m_x.waitForImage(m_window, idle, 5s);
            const auto silent = silenceFrom(mark);
            if (!restored || !silent) fail("the program did not stop");
            m_stopWindow.add(msBetween(stopPressed, *restored));
            m_stopSilent.add(msBetween(stopPressed, m_recorder->arrivalOf(*silent)));

            // pacat: start, interrupt.
            quiet();
            mark = m_recorder->frames();
            const auto started = Clock::now();
            const pid_t pacat = startPacat(m_smooth);
            const auto pacatSound = soundFrom(mark);
            if (!pacatSound) fail("pacat was not heard");
            const auto pacatHeard = m_recorder->arrivalOf(*pacatSound);
            m_pacatStart.add(msBetween(started, pacatHeard));
            std::this_thread::sleep_until(pacatHeard + 150ms);
            mark = m_recorder->frames();
            const auto interrupted = Clock::now();
            ::kill(pacat, SIGINT);
            const auto exited = reap(pacat);
            const auto pacatSilent = silenceFrom(mark);
            if (!pacatSilent) fail("pacat did not go silent");
            m_pacatExit.add(msBetween(interrupted, exited));
            m_pacatSilent.add(msBetween(interrupted, m_recorder->arrivalOf(*pacatSilent)));
            note("round %d: start %.1f ms (pacat %.1f), stop to window %.1f ms (pacat exit %.1f), stop to silence %.1f ms "
                 "(pacat %.1f)",
                 i + 1, m_start.values.back(), m_pacatStart.values.back(), m_stopWindow.values.back(),
                 m_pacatExit.values.back(), m_stopSilent.values.back(), m_pacatSilent.values.back());
        }
    }

    void restart() {
        note("restart: %d rounds each", m_opt.reps);
        for (int i = 0; i < m_opt.reps; ++i) {
            quiet();
            std::size_t mark = m_recorder->frames();
            m_x.key(XK_Return);
            const auto sound = soundFrom(mark);
            if (!sound) fail("the program was not heard after Start");
            std::this_thread::sleep_until(m_recorder->arrivalOf(*sound) + 300ms);
            mark = m_recorder->frames();
            const auto chosen = m_x.key(XK_Down);  // "Fast (stepped)"
            const auto next = watch(*m_recorder, mark, 5s, segment(m_steppedStart));
            if (!next) fail("the stepped loop never arrived after the speed change");
            m_restart.add(msBetween(chosen, m_recorder->arrivalOf(*next)));
            m_x.key(XK_Return);
            quiet();
            m_x.key(XK_Up);  // back to "Fast (smooth)", idle: no restart
            std::this_thread::sleep_for(200ms);

            quiet();
            mark = m_recorder->frames();
            const pid_t first = startPacat(m_smooth);
            const auto pacatSound = soundFrom(mark);
            if (!pacatSound) fail("pacat was not heard");
            std::this_thread::sleep_until(m_recorder->arrivalOf(*pacatSound) + 300ms);
            mark = m_recorder->frames();
            const auto switched = Clock::now();
            ::kill(first, SIGINT);
            reap(first);
            const pid_t second = startPacat(m_stepped);
            const auto pacatNext = watch(*m_recorder, mark, 5s, segment(m_steppedStart));
            if (!pacatNext) fail("the second pacat was not heard");
            m_pacatRestart.add(msBetween(switched, m_recorder->arrivalOf(*pacatNext)));
            ::kill(second, SIGINT);
            reap(second);
            note("round %d: restart %.1f ms (pacat %.1f)", i + 1, m_restart.values.back(), m_pacatRestart.values.back());
        }
    }

    // A reference player run to its end: its CPU and context switches from
    // wait4, its peak resident set from /proc while it runs (wait4's figure
    // would carry ours over, since posix_spawn shares our memory until exec).
    struct Played {
        double cpu = 0, wall = 0, switches = 0, hwmKiB = 0;
    };
    Played play(const Spawn& s) {
        const std::size_t mark = m_recorder->frames();
        const auto started = Clock::now();
        const pid_t pid = spawn(s);
        Played out;
        int status = 0;
        rusage usage{};
        for (;;) {
            const long hwm = statusKiB(pid, "VmHWM:");
            if (hwm > 0) out.hwmKiB = double(hwm);
            const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) break;
            std::this_thread::sleep_for(100ms);
        }
        out.wall = msBetween(started, Clock::now()) / 1000;
        out.cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                  1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        out.switches = double(usage.ru_nvcsw + usage.ru_nivcsw);
        if (!watch(*m_recorder, mark, 1s, firstSound())) fail(s.argv[0] + " was not heard at the sink");
        return out;
    }

    void cpu() {
        note("CPU: %d slow sweeps of 45 s each, beside sox's play and pacat", m_opt.cpuReps);
        const std::string sweepFile = m_opt.work + "/slow.raw";
        for (int i = 0; i < m_opt.cpuReps; ++i) {
            quiet();
            m_x.keys({XK_Down, XK_Down});  // "Slow"
            std::this_thread::sleep_for(300ms);
            const Image idle = m_x.grab(m_window);
            const std::size_t mark = m_recorder->frames();
            const double before = cpuSecondsOf(m_program);
            const auto pressed = m_x.key(XK_Return);
            const auto first = soundFrom(mark);
            if (!first) fail("the slow sweep was not heard");
            // Which threads spend it: the stream's threads end with the run,
            // so they are read while it still plays.
            const auto threadsBefore = threadUse(m_program);
            std::this_thread::sleep_until(pressed + 44s);
            std::map<std::string, ThreadUse> byName;
            double switches = 0;
            for (const auto& [thread, use] : threadUse(m_program)) {
                const auto was = threadsBefore.find(thread);
                const ThreadUse earlier = was != threadsBefore.end() ? was->second : ThreadUse{};
                auto& sum = byName[thread.substr(0, thread.rfind('/'))];
                sum.cpu += use.cpu - earlier.cpu;
                sum.switches += use.switches - earlier.switches;
                switches += use.switches - earlier.switches;
            }
            const double threadSeconds = msBetween(pressed, Clock::now()) / 1000;
            for (const auto& [name, use] : byName) {
                m_threadCpu[name].add(use.cpu);
                m_threadSwitches[name].add(use.switches / threadSeconds);
            }
            m_switchRate.add(switches / threadSeconds);
            // It ends by itself after 45 s; then the window looks idle again.
            const auto ended = m_x.waitForImage(m_window, idle, 20s, 20ms);
            if (!ended) fail("the slow sweep did not end");
            const double cpu = cpuSecondsOf(m_program) - before;
            const double wall = msBetween(pressed, *ended) / 1000;
            m_cpu.add(cpu);
            m_cpuWall.add(wall);
            m_x.keys({XK_Up, XK_Up});  // back to "Fast (smooth)"
            if (i == 0) {
                // What the program played, for pacat to play the same samples.
                const auto samples = m_recorder->since(*first);
                std::ofstream out(sweepFile, std::ios::binary);
                out.write(reinterpret_cast<const char*>(samples.data()),
                          std::streamsize(std::min<std::size_t>(samples.size(), 45 * 88200) * 2));
            }

            quiet();
            Spawn sox;
            sox.argv = {"play", "-q", "-r", "44100", "-c", "2", "-b", "16", "-n", "synth", "45", "sine", "20/20000", "gain", "-12"};
            sox.env = {"AUDIODRIVER=pulseaudio", "AUDIODEV=" + m_sink};
            sox.outputPath = m_opt.work + "/play.log";
            const Played played = play(sox);
            m_soxCpu.add(played.cpu);
            m_soxWall.add(played.wall);
            m_soxRss.add(played.hwmKiB);
            m_soxSwitchRate.add(played.switches / played.wall);

            quiet();
            Spawn pacat;
            pacat.argv = {"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=" + kStreamLatencyText, "-d", m_sink};
            pacat.stdinPath = sweepFile;
            const Played sameLatency = play(pacat);
            m_pacatSameCpu.add(sameLatency.cpu);
            m_pacatSameSwitchRate.add(sameLatency.switches / sameLatency.wall);

            quiet();
            pacat.argv = {"pacat", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "-d", m_sink};
            const Played plain = play(pacat);
            m_pacatCpu.add(plain.cpu);
            m_pacatSwitchRate.add(plain.switches / plain.wall);
            note("sweep %d: program %.2f s CPU over %.1f s (%.0f switches/s); play %.2f s over %.1f s (%.0f/s); pacat at the stream's latency "
                 "%.2f s (%.0f/s); pacat at its default latency %.2f s (%.0f/s)",
                 i + 1, cpu, wall, m_switchRate.values.back(), played.cpu, played.wall, m_soxSwitchRate.values.back(),
                 sameLatency.cpu, m_pacatSameSwitchRate.values.back(), plain.cpu, m_pacatSwitchRate.values.back());
        }
    }

    static std::string fmt(double v, const char* unit, int decimals = 1) {
        if (std::isnan(v)) return "n/a";
        char text[64];
        std::snprintf(text, sizeof text, "%.*f %s", decimals, v, unit);
        return text;
    }
    static std::string spread(const Series& s, int decimals = 1) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f-%.*f", decimals, s.min(), decimals, s.max());
        return text;
    }
    void row(const std::string& figure, const Series& ours, const std::string& reference, const Series& theirs,
             const char* unit, const std::string& aim, int decimals = 1) {
        const double ratio = ours.median() / theirs.median();
        char r[32];
        std::snprintf(r, sizeof r, "%.2f", ratio);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %zu |\n", figure.c_str(), fmt(ours.median(), unit, decimals).c_str(),
                    spread(ours, decimals).c_str(), reference.c_str(), fmt(theirs.median(), unit, decimals).c_str(), r,
                    aim.c_str(), ours.values.size());
    }

    void table() {
        const double smoothSilenceMs = 1000.0 * double(m_smooth.firstSoundFrame) / kRate;
        const double steppedSilenceMs = 1000.0 * double(m_stepped.firstSoundFrame) / kRate;
        auto minus = [](const Series& s, double d) {
            Series out;
            for (double v : s.values) out.add(v - d);
            return out;
        };
        Series cpuPercent, soxPercent;
        for (std::size_t i = 0; i < m_cpu.values.size(); ++i) cpuPercent.add(100 * m_cpu.values[i] / m_cpuWall.values[i]);
        for (std::size_t i = 0; i < m_soxCpu.values.size(); ++i) soxPercent.add(100 * m_soxCpu.values[i] / m_soxWall.values[i]);
        Series hwm, rss;
        hwm.add(double(m_programHwm) / 1024);
        rss.add(double(m_programRss) / 1024);
        auto mib = [](const Series& s) {
            Series out;
            for (double v : s.values) out.add(v / 1024);
            return out;
        };

        std::printf("| figure | Kestrane (median) | Kestrane range | reference | reference (median) | ratio | aim | n |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        row("Start: Return key to first sound at the sink", m_start, "pacat, process start to first sound", m_pacatStart,
            "ms", "<= 1.5");
        row("  the same, less the loop's leading silence (" + fmt(smoothSilenceMs, "ms") + ")",
            minus(m_start, smoothSilenceMs), "pacat, likewise", minus(m_pacatStart, smoothSilenceMs), "ms", "");
        row("Stop: Return key to the window idle again (MM_WOM_CLOSE handled, repainted)", m_stopWindow,
            "pacat, SIGINT to exit", m_pacatExit, "ms", "");
        row("Stop: Return key to the sink silent", m_stopSilent, "pacat, SIGINT to the sink silent", m_pacatSilent, "ms", "");
        row("Restart: Down (Fast (stepped)) while playing to the new loop's first sound", m_restart,
            "pacat interrupted, second pacat to first sound", m_pacatRestart, "ms", "");
        row("  the same, less the loop's leading silence (" + fmt(steppedSilenceMs, "ms") + ")",
            minus(m_restart, steppedSilenceMs), "pacat, likewise", minus(m_pacatRestart, steppedSilenceMs), "ms", "");
        row("CPU (utime+stime) over a whole 45 s slow sweep", m_cpu, "sox play, 45 s exp sweep 20-20000 Hz", m_soxCpu, "s",
            "< 1", 2);
        row("  as share of one core", cpuPercent, "sox play", soxPercent, "%", "", 2);
        row("  context switches per second (all threads)", m_switchRate, "sox play", m_soxSwitchRate, "/s", "", 0);
        const std::string samePacat = "pacat --latency-msec=" + kStreamLatencyText;
        row("  CPU, beside pacat playing the recorded sweep with the stream's latency (" + kStreamLatencyText + " ms)", m_cpu,
            samePacat, m_pacatSameCpu, "s", "", 2);
        row("  context switches per second, likewise", m_switchRate, samePacat, m_pacatSameSwitchRate, "/s", "", 0);
        row("  CPU, beside pacat playing it with the server's default latency", m_cpu, "pacat", m_pacatCpu, "s", "", 2);
        row("Peak resident set (VmHWM) after all runs", hwm, "bare Qt window, VmHWM when shown", mib(m_referenceHwm), "MiB", "");
        row("  resident set (VmRSS) after all runs", rss, "sox play, VmHWM", mib(m_soxRss), "MiB", "");
        row("  VmHWM when just shown", mib(m_startupHwm), "bare Qt window", mib(m_referenceHwm), "MiB", "");
        row("Start-up: process start to window mapped", m_mapped, "bare Qt window", m_refMapped, "ms", "");
        row("Start-up: process start to window first fully painted", m_painted, "bare Qt window", m_refPainted, "ms", "");
        std::printf("\nThe program's threads over the first 44 s of a slow sweep (medians):");
        for (const auto& [thread, series] : m_threadCpu)
            std::printf(" %s %.2f s CPU, %.0f switches/s;", thread.c_str(), series.median(), m_threadSwitches[thread].median());
        std::printf("\n");
        std::fflush(stdout);
    }

    Options m_opt;
    std::string m_sink;
    Loop m_smooth, m_stepped;
    std::vector<std::int16_t> m_steppedStart;
    std::unique_ptr<MonitorRecorder> m_recorder;
    XSession m_x;
    Image m_programImage;
    pid_t m_program = -1;
    Window m_window = 0;
    long m_programHwm = -1, m_programRss = -1;

    Series m_mapped, m_painted, m_refMapped, m_refPainted, m_startupHwm, m_referenceHwm;
    Series m_start, m_pacatStart, m_stopWindow, m_pacatExit, m_stopSilent, m_pacatSilent;
    Series m_restart, m_pacatRestart;
    Series m_cpu, m_cpuWall, m_soxCpu, m_soxWall, m_soxRss;
    Series m_switchRate, m_soxSwitchRate, m_pacatSameCpu, m_pacatSameSwitchRate, m_pacatCpu, m_pacatSwitchRate;
    std::map<std::string, Series> m_threadCpu;       // [s] by thread name, one sum per sweep
    std::map<std::string, Series> m_threadSwitches;  // [1/s] likewise
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--program")
            o.program = value;
        else if (name == "--reference-window")
            o.referenceWindow = value;
        else if (name == "--work")
            o.work = value;
        else if (name == "--reps")
            o.reps = std::max(1, std::atoi(value.c_str()));
        else if (name == "--startup-reps")
            o.startupReps = std::max(1, std::atoi(value.c_str()));
        else if (name == "--cpu-reps")
            o.cpuReps = std::max(1, std::atoi(value.c_str()));
        else if (name == "--parts")
            o.parts = value;
        else
            fail("unknown option " + name);
    }
    if (o.program.empty() || o.referenceWindow.empty())
        fail("usage: perf_probe --program PATH --reference-window PATH [--work DIR] [--reps N] [--startup-reps N] "
             "[--cpu-reps N] [--parts startup,play,cpu]");
    ::signal(SIGPIPE, SIG_IGN);
    Probe probe(o);
    probe.run();
    return 0;
}
