#!/usr/bin/env bash
# A longer fuzzing run by hand: builds the fuzz preset and runs each libFuzzer
# target for SECONDS (default 600), one after the other.
#
#   scripts/fuzz-long.sh [SECONDS] [TARGET...]    TARGET: read_int32, wave_image
#
# Inputs that reach new code pile up in build/fuzz/corpus/<target> and are
# reused by the next run; the committed seeds in fuzz/corpus/<target> are only
# read. A crash leaves its input in build/fuzz/artifacts/ and fails the run:
# replay it with build/fuzz/fuzz/<target>_fuzzer FILE, turn it into a unit case
# in tests/, fix the source. To fold new finds into the seeds (keep them few):
#   build/fuzz/fuzz/<target>_fuzzer -merge=1 fuzz/corpus/<target> build/fuzz/corpus/<target>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

seconds=${1:-600}
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then targets=(read_int32 wave_image); fi

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzzers -j"$(nproc)"
mkdir -p build/fuzz/artifacts

status=0
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  echo "== $t: ${seconds} s =="
  build/fuzz/fuzz/"${t}"_fuzzer -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="fuzz/$t.dict" -artifact_prefix="build/fuzz/artifacts/$t-" \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" || status=1
done
exit $status
