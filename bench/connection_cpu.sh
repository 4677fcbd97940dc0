#!/usr/bin/env bash
# The sound-server connection's thread while it plays, beside pacat at the
# same latency, in one run: CPU [ms per s of sound] and wake-ups [per s] of
# the thread "kestrane-pulse" during `kestrane --play --speed slow`, and of
# pacat playing a sox sweep with --latency-msec set to the stream's latency,
# once with the server's request size and once with the stream's. Each is
# taken over the same window of steady play (from /proc schedstat), after
# the start. A parec on the sink's monitor at 5 ms runs throughout, as in
# perf.sh. Starts its own PulseAudio server. Not run in CI.
#
#   bench/connection_cpu.sh [KESTRANE_BINARY]   CPU_SECONDS=15 CPU_ROUNDS=3
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
program=${1:-build/release/src/app/kestrane}
seconds=${CPU_SECONDS:-15}
rounds=${CPU_ROUNDS:-3}
for tool in pacat parec sox; do
  command -v "$tool" >/dev/null || { echo "connection_cpu.sh: $tool is missing" >&2; exit 1; }
done
latency=$(sed -n 's/^inline constexpr int kStreamLatencyMs = \([0-9]*\);/\1/p' src/platform/device/pulse_sink.h)
request=$(( latency / 3 ))

work=$(mktemp -d /tmp/kestrane-connection-cpu.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  scripts/sound-server.sh stop "$work/sound" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
scripts/sound-server.sh start "$work/sound" >&2
# shellcheck disable=SC1091
source "$work/sound/env"
parec --latency-msec=5 -d "$PULSE_SINK.monitor" >/dev/null 2>&1 &
pids+=($!)
sox -n -r 44100 -c 2 -b 16 -t raw "$work/sweep.raw" synth $(( seconds + 5 )) sine 20/20000 gain -12 2>/dev/null

# CPU [ns] and switches of one task, from its schedstat and status.
sample() { echo "$(cut -d' ' -f1 "$1/schedstat") $(awk '/ctxt_switches/ {s += $2} END {print s}' "$1/status")"; }
# Prints "ms/s switches/s" for the task folder $1 over the measured window.
measure() {
  local a b
  a=$(sample "$1"); sleep "$seconds"; b=$(sample "$1")
  echo "$a $b" | awk -v s="$seconds" '{printf "%.2f %.1f\n", ($3 - $1) / 1e6 / s, ($4 - $2) / s}'
}
thread_of() {
  for t in /proc/"$1"/task/*; do [[ $(cat "$t/comm") == "$2" ]] && { echo "$t"; return; }; done
}

ours=(); plain=(); same=()
for round in $(seq 1 "$rounds"); do
  QT_QPA_PLATFORM=offscreen "$program" --play --speed slow >/dev/null 2>&1 &
  p=$!; pids+=("$p"); sleep 2
  ours+=("$(measure "$(thread_of "$p" kestrane-pulse)")")
  kill "$p"; wait "$p" 2>/dev/null || true
  pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec="$latency" -d "$PULSE_SINK" <"$work/sweep.raw" &
  p=$!; pids+=("$p"); sleep 2
  plain+=("$(measure "/proc/$p")")
  kill "$p"; wait "$p" 2>/dev/null || true
  pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec="$latency" --process-time-msec="$request" \
    -d "$PULSE_SINK" <"$work/sweep.raw" &
  p=$!; pids+=("$p"); sleep 2
  same+=("$(measure "/proc/$p")")
  kill "$p"; wait "$p" 2>/dev/null || true
  echo "round $round: kestrane-pulse ${ours[-1]}; pacat ${plain[-1]}; pacat, ${request} ms requests ${same[-1]}" >&2
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
column() { local i=$1; shift; for r in "$@"; do echo "$r" | cut -d' ' -f"$i"; done; }
o=$(median $(column 1 "${ours[@]}")); pl=$(median $(column 1 "${plain[@]}")); sa=$(median $(column 1 "${same[@]}"))
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds of $seconds s, medians"
echo
echo "| what | CPU [ms per s] | wake-ups [per s] | kestrane-pulse / this |"
echo "|---|---|---|---|"
echo "| kestrane-pulse, \`--play --speed slow\` | $o | $(median $(column 2 "${ours[@]}")) | 1.00 |"
echo "| pacat --latency-msec=$latency (the server's request size) | $pl | $(median $(column 2 "${plain[@]}")) | $(awk -v a="$o" -v b="$pl" 'BEGIN {printf "%.2f", a / b}') |"
echo "| pacat --latency-msec=$latency --process-time-msec=$request (the stream's) | $sa | $(median $(column 2 "${same[@]}")) | $(awk -v a="$o" -v b="$sa" 'BEGIN {printf "%.2f", a / b}') |"
