#!/usr/bin/env bash
# Glitch check, run by hand (about a minute): a whole slow sweep (45 s) from the
# window through the real device into a private sound server that runs as a
# desktop's does (real-time, high priority), while stress-ng loads the machine
# as a busy desktop would (CPU, disk I/O and memory pressure); the null sink's
# recording must equal the renderer's 180 chunks sample for sample, with no gap
# and no repeat.
#
#   scripts/glitch-check.sh [BUILD_DIR] [pulseaudio|pipewire]
#                                           default build/release, pulseaudio
#   GLITCH_LOAD_WORKERS=0 scripts/glitch-check.sh   the same without load
#   GLITCH_LOAD="--cpu 2"                   another stress-ng mix
#   GLITCH_BUILD_LOAD=DIR                   a parallel build instead of stress-ng:
#       `cmake --build DIR -j4 --clean-first` over and over (DIR a configured
#       scratch build folder; ccache is bypassed so that it compiles)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${1:-build/release}
server=${2:-pulseaudio}
workers=${GLITCH_LOAD_WORKERS:-2}
load=${GLITCH_LOAD:---cpu $workers --io $workers --vm 1 --vm-bytes 2G}
build_load=${GLITCH_BUILD_LOAD:-}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "no configured build in $build (cmake --preset release, or pass a build folder)" >&2
  exit 2
fi
if [[ -n "$build_load" && ! -f "$build_load/CMakeCache.txt" ]]; then
  echo "GLITCH_BUILD_LOAD: no configured build in $build_load" >&2
  exit 2
fi
cmake --build "$build" --target window_glitch_tests -j"$(nproc)" >/dev/null
binary="$build/tests/ui/window_glitch_tests"
if [[ -z "$build_load" && "$workers" -gt 0 ]] && ! command -v stress-ng >/dev/null; then
  echo "stress-ng is missing: apt-get install stress-ng" >&2
  exit 2
fi

server_dir=$(mktemp -d /tmp/kestrane-glitch.XXXXXX)
stress_pid=
cleanup() {
  # The load runs in a process group of its own (setsid): the group goes with it.
  if [[ -n "$stress_pid" ]]; then
    kill -- -"$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
  fi
  scripts/sound-server.sh stop "$server_dir" || true
  rm -rf "$server_dir"
}
trap cleanup EXIT
SOUND_SERVER_REALTIME=1 scripts/sound-server.sh start "$server_dir" "$server"
# shellcheck disable=SC1091
source "$server_dir/env"
export QT_QPA_PLATFORM=offscreen

if [[ -n "$build_load" ]]; then
  echo "load: cmake --build $build_load -j4 --clean-first, in a loop"
  # shellcheck disable=SC2016  # $1 is the inner shell's
  setsid bash -c 'while :; do CCACHE_DISABLE=1 cmake --build "$1" -j4 --clean-first >/dev/null 2>&1; done' _ "$build_load" &
  stress_pid=$!
  sleep 5  # past the clean, into the compiling
elif [[ "$workers" -gt 0 ]]; then
  echo "load: stress-ng $load --timeout 60"
  # shellcheck disable=SC2086
  setsid stress-ng $load --timeout 60 --quiet &
  stress_pid=$!
  sleep 1
fi
"$binary" --gtest_also_run_disabled_tests --gtest_filter='GlitchCheck.*'
