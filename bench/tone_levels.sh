#!/usr/bin/env bash
# Level at the sink of a steady full-level tone from `kestrane --play --speed
# none`, for 1, 16, 18, 19 and 20 kHz, against the 1 kHz tone's, on a private
# PipeWire as shipped: its graph at its own rate (48 kHz), nothing forced, the
# null sink at the graph's rate (scripts/sound-server.sh with
# KESTRANE_SINK_RATE=default). A signal played at the output's rate arrives
# unresampled, so every tone reads 0.00 dB; one resampled from 44.1 kHz read
# -21.5 dB at 20 kHz.
#
#   bench/tone_levels.sh [KESTRANE_BINARY]     default build/release/src/app/kestrane
#   TONE_LEVELS_SERVER=pulseaudio TONE_LEVELS_RATE=96000 bench/tone_levels.sh   another server or rate
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/release/src/app/kestrane}")
for tool in pactl parec python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[[ -x "$bin" ]] || { echo "no program at $bin (build it first)" >&2; exit 2; }
dir=$(mktemp -d /tmp/kestrane-tone-levels.XXXXXX)
trap '"$here"/scripts/sound-server.sh stop "$dir" >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
KESTRANE_SINK_RATE=${TONE_LEVELS_RATE:-default} \
  "$here"/scripts/sound-server.sh start "$dir" "${TONE_LEVELS_SERVER:-pipewire}" >/dev/null
# shellcheck disable=SC1091
source "$dir/env"
rate=$KESTRANE_TEST_RATE
echo "sink: $KESTRANE_SOUND_SERVER, $rate Hz"

level() {  # frequency [Hz] -> RMS of the left channel's loudest second [dB] against a full-scale sine
  local f=$1
  parec -d "$PULSE_SINK.monitor" --format=s16le --rate="$rate" --channels=2 --raw >"$dir/rec.raw" &
  local rec=$!
  sleep 0.5
  if ! "$bin" --play --speed none --f1 "$f" --left-level 0 --right-level 0 --seconds 3 >/dev/null 2>"$dir/play.err"; then
    kill "$rec"; wait "$rec" 2>/dev/null || true
    echo "kestrane --play at $f Hz failed: $(cat "$dir/play.err")" >&2
    return 1
  fi
  sleep 0.3
  kill "$rec"; wait "$rec" 2>/dev/null || true
  python3 - "$dir/rec.raw" "$rate" <<'PY'
import math, struct, sys
data = open(sys.argv[1], 'rb').read()
rate = int(sys.argv[2])
n = len(data) // 4
left = struct.unpack('<%dh' % (2 * n), data[:4 * n])[0::2]
# The loudest one-second window: the tone's steady part.
best = 0.0
for s in range(0, max(1, len(left) - rate), rate // 10):
    w = left[s:s + rate]
    best = max(best, sum(x * x for x in w) / max(1, len(w)))
print("%.2f" % (10 * math.log10(best / (32767 ** 2 / 2)) if best > 0 else -999))
PY
}

ref=$(level 1000)
printf '| tone | at the sink | against 1 kHz |\n|---|---|---|\n'
for f in 1000 16000 18000 19000 20000; do
  if [[ $f == 1000 ]]; then l=$ref; else l=$(level "$f"); fi
  printf '| %s Hz | %+.2f dBFS | %+.2f dB |\n' "$f" "$l" "$(python3 -c "print($l - $ref)")"
done
