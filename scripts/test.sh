#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a private sound server
# and runs the whole suite with ctest: the release build (unit, window, audio
# and program tests; the program tests a second time on a private PipeWire,
# then those that follow what the window and --play send against the export
# on three servers at other rates, side by side),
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
# The servers at other rates: "name server KESTRANE_SINK_RATE", each in a folder of its own.
rate_runs=("pipewire-own pipewire default" "pulseaudio-48k pulseaudio 48000" "pulseaudio-96k pulseaudio 96000")
rates_dir=$(mktemp -d /tmp/kestrane-rates.XXXXXX)
cleanup() {
  scripts/sound-server.sh stop "$server_dir" || true
  scripts/sound-server.sh stop "$pipewire_dir" || true
  local run
  for run in "${rate_runs[@]}"; do scripts/sound-server.sh stop "$rates_dir/${run%% *}" || true; done
  rm -rf "$server_dir" "$pipewire_dir" "$rates_dir"
}
trap cleanup EXIT
scripts/sound-server.sh start "$server_dir"
# shellcheck disable=SC1091
source "$server_dir/env"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
# What failed, stage by stage, printed again at the very end: a CI log is
# often read from its tail.
failures=()
# note_failures STAGE CTEST_OUTPUT [TREE]: the tests ctest listed as failed,
# from its output when given, else from TREE's last run.
note_failures() {
  local stage=$1 names
  if [[ -n ${2:-} ]]; then
    names=$(awk '/^The following tests FAILED:/ { p = 1; next } p && /^\t/ { sub(/^\t[0-9]+ - /, ""); print; next } { p = 0 }' "$2" || true)
  else
    names=$(cut -d: -f2- "build/$3/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)
  fi
  [[ -z $names ]] && names="(no test named: see the stage's output)"
  while IFS= read -r name; do failures+=("$stage: $name"); done <<<"$names"
}
# What the program tests print of the holes at the sink, theirs and pacat's,
# from ctest's log (or the one named).
print_holes() {
  awk '/^holes at the sink/ { p = 1; print; next } p && /^ / { print; next } { p = 0 }' \
    "${1:-build/release/Testing/Temporary/LastTest.log}" || true
}
echo "== release build =="
ctest --test-dir build/release --output-on-failure -j1 || { status=1; note_failures "release, PulseAudio" "" release; }
print_holes
echo "== program tests, and the device tests of a vanished output, a hung server and a 6-channel sink, on PipeWire =="
# (The twenty restarts of the server stay on PulseAudio: PipeWire's take three minutes.)
pipewire_devices='OutputDevicePath|OutputDeviceList|SurroundOutput|StereoOutput|SpeakerWalkOnSix|DeviceFaultTest|OutputMenuTest|MeasurementSessionTest'
# shellcheck disable=SC1091
(scripts/sound-server.sh start "$pipewire_dir" pipewire && source "$pipewire_dir/env" || exit 1
  # The program tests last, so that print_holes reads their log.
  ctest --test-dir build/release --output-on-failure -j1 -R "$pipewire_devices" | tee "$pipewire_dir/devices.log"
  devices=${PIPESTATUS[0]}
  ctest --test-dir build/release --output-on-failure -j1 -L program | tee "$pipewire_dir/program.log"
  program=${PIPESTATUS[0]}
  ((devices == 0 && program == 0))) || {
  status=1
  cat "$pipewire_dir/devices.log" "$pipewire_dir/program.log" >"$pipewire_dir/both.log" 2>/dev/null
  note_failures "release, PipeWire" "$pipewire_dir/both.log"
}
print_holes
scripts/sound-server.sh stop "$pipewire_dir" || true
echo "== program tests at other rates: PipeWire at its own (48 kHz), PulseAudio at 48 and 96 kHz =="
# The fast loop, the slow sweep with markers and a steady tone, from the
# window and from --play, against the export at the sink's rate; the 20 kHz
# level on PipeWire. Each run has its own server, and each test its own Xvfb
# display (-displayfd), so they run side by side; the output of each run goes
# to its own JUnit file, since they share one build folder.
rate_tests='ProgramTest\.(EnterPlays|SlowSweep|SteadyTone|ExportedFastLoop)|ShellPlay\.(SlowSweep|PlaysTheExported|TwentyKilohertz)'
rate_pids=()
for run in "${rate_runs[@]}"; do
  read -r name server rate <<<"$run"
  # The measurement's loopback and relay on PipeWire as shipped; PulseAudio's
  # own run above has them at 44.1 kHz.
  tests=$rate_tests
  [[ $name == pipewire-own ]] && tests+='|MeasureCommand'
  # shellcheck disable=SC1091
  (started=$SECONDS
   KESTRANE_SINK_RATE=$rate scripts/sound-server.sh start "$rates_dir/$name" "$server" && source "$rates_dir/$name/env" &&
     ctest --test-dir build/release --output-on-failure -j1 -L "program|audio" -R "$tests" \
       --output-junit "$rates_dir/$name.xml"
   rc=$?
   echo "$name: $((SECONDS - started)) s"
   exit $rc) >"$rates_dir/$name.log" 2>&1 &
  rate_pids+=("$!")
done
for i in "${!rate_runs[@]}"; do
  name=${rate_runs[$i]%% *}
  wait "${rate_pids[$i]}" || { status=1; note_failures "$name" "$rates_dir/$name.log"; }
  echo "-- $name"
  cat "$rates_dir/$name.log"
  print_holes "$rates_dir/$name.xml"
  scripts/sound-server.sh stop "$rates_dir/$name" || true
done
echo "== ThreadSanitizer build =="
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure -j1 || { status=1; note_failures ThreadSanitizer "" tsan; }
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
    failures+=("fuzzers: $t")
  fi
done
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j1 || { status=1; note_failures "AddressSanitizer" "" asan; }
echo "== summary =="
if ((${#failures[@]})); then printf 'FAILED %s\n' "${failures[@]}"; else echo "every stage passed"; fi
exit $status
