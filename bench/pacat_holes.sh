#!/usr/bin/env bash
# The reference for scripts/glitch-check.sh: pacat plays a 45 s sine sweep
# (20-20000 Hz, -12 dB, from sox) at a given stream latency into a private,
# real-time sound server while the same stress-ng mix runs, and the null
# sink's monitor is searched for holes (runs of 100 or more silent frames
# inside the sweep, which a sine never has). Prints the count and sizes.
#
#   bench/pacat_holes.sh [LATENCY_MS] [pulseaudio|pipewire]   default 46, pulseaudio
#   GLITCH_LOAD="--cpu 2" bench/pacat_holes.sh 100
#   GLITCH_LOAD=none bench/pacat_holes.sh 100        no load
#   GLITCH_BUILD_LOAD=DIR bench/pacat_holes.sh 100   a parallel build instead of
#       stress-ng: `cmake --build DIR -j4 --clean-first` over and over (DIR a
#       configured scratch build folder; ccache is bypassed so that it compiles)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
latency=${1:-46}
server=${2:-pulseaudio}
load=${GLITCH_LOAD:---cpu 2 --io 2 --vm 1 --vm-bytes 2G}
build_load=${GLITCH_BUILD_LOAD:-}
for tool in sox pacat parec python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
if [[ -z "$build_load" && "$load" != none ]] && ! command -v stress-ng >/dev/null; then echo "stress-ng is missing" >&2; exit 2; fi
if [[ -n "$build_load" && ! -f "$build_load/CMakeCache.txt" ]]; then
  echo "GLITCH_BUILD_LOAD: no configured build in $build_load" >&2; exit 2
fi
work=$(mktemp -d /tmp/kestrane-holes.XXXXXX)
stress_pid=
cleanup() {
  # The load runs in a process group of its own (setsid): the group goes with it.
  [[ -n "$stress_pid" ]] && { kill -- -"$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true; }
  scripts/sound-server.sh stop "$work/sound" || true
  rm -rf "$work"
}
trap cleanup EXIT
SOUND_SERVER_REALTIME=1 scripts/sound-server.sh start "$work/sound" "$server" >/dev/null
# shellcheck disable=SC1091
source "$work/sound/env"
sox -n -r 44100 -c 2 -b 16 -e signed -t raw "$work/sweep.raw" synth 45 sine 20/20000 gain -12
parec --raw --format=s16le --rate=44100 --channels=2 --latency-msec=5 -d "$PULSE_SINK.monitor" >"$work/rec.raw" &
rec=$!
sleep 1
if [[ -n "$build_load" ]]; then
  # shellcheck disable=SC2016  # $1 is the inner shell's
  setsid bash -c 'while :; do CCACHE_DISABLE=1 cmake --build "$1" -j4 --clean-first >/dev/null 2>&1; done' _ "$build_load" &
  stress_pid=$!
  sleep 5  # past the clean, into the compiling
elif [[ "$load" != none ]]; then
  # shellcheck disable=SC2086
  setsid stress-ng $load --timeout 60 --quiet &
  stress_pid=$!
  sleep 1
fi
pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec="$latency" -d "$PULSE_SINK" "$work/sweep.raw"
sleep 0.5
kill "$rec"
python3 - "$work/rec.raw" "$latency" "$server" <<'PY'
import array, sys
a = array.array('h'); a.frombytes(open(sys.argv[1], 'rb').read())
frames = len(a) // 2
silent = [a[2*i] == 0 and a[2*i+1] == 0 for i in range(frames)]
first = next((i for i in range(frames) if not silent[i]), frames)
last = max((i for i in range(frames) if not silent[i]), default=0)
holes, run = [], 0
for i in range(first, last + 1):
    if silent[i]:
        run += 1
    else:
        if run >= 100: holes.append(run)
        run = 0
print(f"pacat --latency-msec={sys.argv[2]} on {sys.argv[3]}: {len(holes)} holes in {(last-first)/44100:.1f} s of sweep; sizes {sorted(holes)[:20]}")
PY
