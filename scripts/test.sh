#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a private sound server
# and runs the whole suite with ctest: the release build (unit, window, audio
# and program tests; the program tests a second time on a private PipeWire),
# the ThreadSanitizer build of the Qt-free layers and the
# AddressSanitizer + UndefinedBehaviorSanitizer build of everything (leak
# checks on), after a short run of each libFuzzer target (scripts/fuzz-long.sh
# runs them longer), so that the run closes with ctest's summary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build build/release -j"$jobs"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j"$jobs"
cmake --preset asan >/dev/null
cmake --build build/asan -j"$jobs"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzzers -j"$jobs"

server_dir=$(mktemp -d /tmp/kestrane-sound.XXXXXX)
pipewire_dir=$(mktemp -d /tmp/kestrane-pipewire.XXXXXX)
cleanup() {
  scripts/sound-server.sh stop "$server_dir" || true
  scripts/sound-server.sh stop "$pipewire_dir" || true
  rm -rf "$server_dir" "$pipewire_dir"
}
trap cleanup EXIT
scripts/sound-server.sh start "$server_dir"
# shellcheck disable=SC1091
source "$server_dir/env"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
# What the program tests print of the holes at the sink, theirs and pacat's.
print_holes() {
  awk '/^holes at the sink/ { p = 1; print; next } p && /^ / { print; next } { p = 0 }' \
    build/release/Testing/Temporary/LastTest.log || true
}
echo "== release build =="
ctest --test-dir build/release --output-on-failure -j1 || status=1
print_holes
echo "== program tests on PipeWire =="
# shellcheck disable=SC1091
(scripts/sound-server.sh start "$pipewire_dir" pipewire && source "$pipewire_dir/env" &&
  ctest --test-dir build/release --output-on-failure -j1 -L program) || status=1
print_holes
scripts/sound-server.sh stop "$pipewire_dir" || true
echo "== ThreadSanitizer build =="
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j1 || status=1
echo "== fuzzers =="
# New finds go to a scratch corpus, so the committed seeds stay as they are; a
# crash leaves its input in build/fuzz/artifacts/.
rm -rf build/fuzz/scratch
mkdir -p build/fuzz/artifacts
for t in read_int32 wave_image; do
  mkdir -p "build/fuzz/scratch/$t"
  if build/fuzz/fuzz/"${t}"_fuzzer -max_total_time=20 -runs=3000000 -timeout=10 -dict="fuzz/$t.dict" \
      -artifact_prefix="build/fuzz/artifacts/$t-" "build/fuzz/scratch/$t" "fuzz/corpus/$t" \
      >"build/fuzz/scratch/$t.log" 2>&1; then
    echo "$t: $(grep -o 'Done [0-9]* runs.*' "build/fuzz/scratch/$t.log")"
  else
    tail -n 40 "build/fuzz/scratch/$t.log"
    echo "$t: FAILED (input saved in build/fuzz/artifacts/)"
    status=1
  fi
done
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j1 || status=1
exit $status
