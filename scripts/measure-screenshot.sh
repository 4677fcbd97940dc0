#!/usr/bin/env bash
# Takes the Measure window's screenshot for the README: a private sound
# server, the test relay (1 kHz low-pass, +6 dB at 3 kHz) between its null
# sink and a second one, the window under Xvfb at 1024x768 with the
# loopback and the relay measured, and ImageMagick's import of the screen.
#
#   scripts/measure-screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR OUT.png}
out=${2:?usage: $0 BUILD_DIR OUT.png}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  "$here/sound-server.sh" stop "$work/pa" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$here/sound-server.sh" start "$work/pa" >/dev/null
# shellcheck disable=SC1091
source "$work/pa/env"
rate=${KESTRANE_TEST_RATE:-44100}
pactl load-module module-null-sink sink_name=kestrane_relay_out rate="$rate" \
  sink_properties=device.description=Relay_out >/dev/null
# The cookbook's low-pass at 1 kHz (Q 0.7071) and peak at 3 kHz (+6 dB, Q 1) at the rate.
read -r -a biquads < <(/usr/bin/python3 - "$rate" <<'PY'
import math, sys
r = float(sys.argv[1])
def lp(f, q):
    w = 2 * math.pi * f / r; a = math.sin(w) / (2 * q); c = math.cos(w); a0 = 1 + a
    return [(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - a) / a0]
def pk(f, g, q):
    A = 10 ** (g / 40); w = 2 * math.pi * f / r; a = math.sin(w) / (2 * q); c = math.cos(w); a0 = 1 + a / A
    return [(1 + a * A) / a0, -2 * c / a0, (1 - a * A) / a0, -2 * c / a0, (1 - a / A) / a0]
print(" ".join(["--biquad"] + ["%.17g" % v for v in lp(1000, 0.5 ** 0.5)] + ["--biquad"] + ["%.17g" % v for v in pk(3000, 6, 1)]))
PY
)
"$build/tests/support/kestrane_test_relay" kestrane_null kestrane_relay_out "$rate" "${biquads[@]}" >/dev/null &
pids+=($!)

Xvfb :97 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=:97 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
"$build/tests/app/measure_screenshot" kestrane_null kestrane_relay_out 8 >"$work/shown" &
app=$!
pids+=("$app")
for _ in $(seq 1 300); do
  grep -q shown "$work/shown" 2>/dev/null && break
  sleep 0.1
done
grep -q shown "$work/shown" || { echo "the window did not show its measurements" >&2; exit 1; }
sleep 1.5
import -window root "$out"
echo "wrote $out"
