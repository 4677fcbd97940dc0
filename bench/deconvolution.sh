#!/usr/bin/env bash
# The deconvolution of an 8 s sweep's recording at 48 kHz (10 s with its
# silences) by its inverse filter: Kestrane's beside scipy.signal.fftconvolve
# on the same data, in one run; prints both medians and the ratio.
#
#   bench/deconvolution.sh [BUILD_DIR]    # default build/release; about 10 s
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
reps=${DECONV_REPS:-15}
bin=$build/bench/deconvolution_bench
[[ -x $bin ]] || { echo "build $bin first (cmake --build $build --target deconvolution_bench)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin" "$work" "$reps" | tee "$work/ours.txt"
/usr/bin/python3 - "$work" "$reps" <<'PY'
import sys, time
import numpy as np
from scipy.signal import fftconvolve

work, reps = sys.argv[1], int(sys.argv[2])
rec = np.fromfile(f"{work}/recording.f64")
inv = np.fromfile(f"{work}/inverse.f64")
ours = np.fromfile(f"{work}/deconvolved.f64")
fftconvolve(rec, inv)  # scipy's first call sets up its own caches
times = []
for _ in range(reps):
    t0 = time.perf_counter()
    ref = fftconvolve(rec, inv)
    times.append(time.perf_counter() - t0)
scipy_s = float(np.median(times))
err = float(np.max(np.abs(ref - ours)) / np.max(np.abs(ref)))
mine = dict(line.split()[:2] for line in open(f"{work}/ours.txt") if line.split()[0] in ("whole", "run"))
whole, run = float(mine["whole"]), float(mine["run"])
print(f"scipy.signal.fftconvolve {scipy_s * 1000:.1f} ms (scipy {__import__('scipy').__version__})")
print(f"kestrane, filter spectrum made and recording deconvolved {whole * 1000:.1f} ms: ratio {whole / scipy_s:.2f}")
print(f"kestrane, recording deconvolved with the filter's spectrum held {run * 1000:.1f} ms: ratio {run / scipy_s:.2f}")
print(f"largest difference from scipy's answer, against its peak: {err:.1e}")
if err > 1e-9:
    sys.exit("the two answers differ")
PY
