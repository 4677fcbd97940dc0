#!/usr/bin/env bash
# Installs what is missing, builds Kestrane and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release --target kestrane -j"$(nproc)"
exec build/release/src/app/kestrane "$@"
