#!/usr/bin/env bash
# Kestrane as a user meets it, timed beside reference programs in one run:
# start, stop and restart latency at the sink beside pacat, CPU over a slow
# sweep beside sox's play, peak memory and start-up beside a bare Qt window,
# and the UI thread's longest block by the device during start, stop, restart
# and a slow sweep's end.
# Starts its own private sound server and its own virtual X display; builds
# the release tree build/perf (KESTRANE_BENCH=ON) first. Not run in CI.
#
#   bench/perf.sh                  the whole run (about 13 minutes)
#   PERF_REPS=7                    rounds of start/stop and of restart
#   PERF_STARTUP_REPS=5            launches for start-up
#   PERF_CPU_REPS=3                45 s sweeps of each, for CPU
#   PERF_PARTS=startup,cpu         only these of startup, play (start, stop, restart), cpu and ui
#                                  (ui_block); the table's other rows then read n/a
#   PERF_KEEP=1                    keep the work folder (logs, rounds)
#   PERF_NO_BUILD=1                use the build folder as it is
#   PERF_BUILD=build/release       another build folder (configured with KESTRANE_BENCH=ON)
#
# Prints the machine, then a Markdown table of medians (stdout); each round
# goes to stderr as it is measured.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${PERF_BUILD:-build/perf}

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "perf.sh: $1 is missing (Debian package $2)" >&2
    exit 1
  fi
}
need Xvfb xvfb
need xdotool xdotool
need parec pulseaudio-utils
need pacat pulseaudio-utils
need pulseaudio pulseaudio
need play sox
if ! ls /usr/lib/*/sox/libsox_fmt_pulseaudio.so >/dev/null 2>&1; then
  echo "perf.sh: sox cannot play to PulseAudio: install libsox-fmt-pulse" >&2
  exit 1
fi

if [[ -z "${PERF_NO_BUILD:-}" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target kestrane perf_probe perf_window ui_block >/dev/null
fi

work=$(mktemp -d /tmp/kestrane-perf.XXXXXX)
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  scripts/sound-server.sh stop "$work/sound" || true
  if [[ -z "${PERF_KEEP:-}" ]]; then rm -rf "$work"; else echo "work folder kept: $work" >&2; fi
}
trap cleanup EXIT

scripts/sound-server.sh start "$work/sound" >&2
# shellcheck disable=SC1091
source "$work/sound/env"

# A display of our own: -displayfd picks a free number and writes it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || { echo "perf.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB," \
  "$(uname -sr); Qt $(dpkg-query -W -f='${Version}' libqt6widgets6 2>/dev/null | cut -d- -f1)," \
  "PulseAudio $(pulseaudio --version | awk '{print $2}'), sox $(dpkg-query -W -f='${Version}' sox | cut -d+ -f1)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
parts=${PERF_PARTS:-startup,play,cpu,ui}
wants() { [[ ",$parts," == *",$1,"* ]]; }
echo "command: bench/perf.sh (PERF_REPS=${PERF_REPS:-7} PERF_STARTUP_REPS=${PERF_STARTUP_REPS:-5} PERF_CPU_REPS=${PERF_CPU_REPS:-3} PERF_PARTS=$parts)"
echo
"$build/bench/perf_probe" --program "$build/src/app/kestrane" --reference-window "$build/bench/perf_window" \
  --work "$work" --reps "${PERF_REPS:-7}" --startup-reps "${PERF_STARTUP_REPS:-5}" --cpu-reps "${PERF_CPU_REPS:-3}" \
  --parts "$parts"

# The UI thread's longest block by the device (a 1 ms timer's longest gap),
# the window idle beside it: rows to add to the table above.
if wants ui; then
  echo
  echo "UI thread (bench/ui_block.cpp, ${PERF_REPS:-7} rounds):"
  QT_QPA_PLATFORM=offscreen "$build/bench/ui_block" "${PERF_REPS:-7}"
fi

# For comparison, start-up as xdotool sees it (it polls while it waits).
started=$(date +%s%N)
QT_QPA_PLATFORM=xcb LC_ALL=C "$build/src/app/kestrane" >/dev/null 2>&1 &
program=$!
xdotool search --sync --name "K e s t r a n e" >/dev/null
found=$(date +%s%N)
kill "$program"
wait "$program" 2>/dev/null || true
echo
echo "xdotool search --sync --name \"K e s t r a n e\": $(( (found - started) / 1000000 )) ms after the launch (one launch)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
