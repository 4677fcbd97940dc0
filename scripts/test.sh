#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a private sound server
# and runs the whole suite with ctest: the release build (unit, window, audio
# and program tests) and the ThreadSanitizer build of the Qt-free layers.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build build/release -j"$jobs"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j"$jobs"

server_dir=$(mktemp -d /tmp/kestrane-sound.XXXXXX)
cleanup() {
  scripts/sound-server.sh stop "$server_dir" || true
  rm -rf "$server_dir"
}
trap cleanup EXIT
scripts/sound-server.sh start "$server_dir"
# shellcheck disable=SC1091
source "$server_dir/env"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

status=0
echo "== release build =="
ctest --test-dir build/release --output-on-failure -j1 || status=1
echo "== ThreadSanitizer build =="
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j1 || status=1
exit $status
