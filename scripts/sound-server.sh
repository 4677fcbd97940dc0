#!/usr/bin/env bash
# A private PulseAudio server with one null sink (s16le, 44100 Hz, stereo) for
# the audio tests, on a socket of its own under a temporary runtime folder.
#
#   scripts/sound-server.sh start DIR   start it; DIR holds the socket, the pid and env
#   scripts/sound-server.sh stop DIR    stop it
#   source DIR/env                      point PulseAudio clients (cubeb, parec) at it
#
# The tests find the server through PULSE_SERVER; autospawn is off so that a
# client never starts the user's own server. SOUND_SERVER_REALTIME=1 runs it
# as a desktop does: real-time scheduling and a raised priority.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

sink=kestrane_null

stop_server() {
  if [[ -f "$dir/pid" ]]; then
    local pid
    pid=$(cat "$dir/pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/pid"
  fi
}

case "$cmd" in
  start)
    mkdir -p "$dir/runtime" "$dir/state"
    chmod 700 "$dir/runtime"
    dir=$(cd "$dir" && pwd)
    stop_server
    cat > "$dir/client.conf" <<CONF
autospawn = no
CONF
    cat > "$dir/default.pa" <<PA
load-module module-null-sink sink_name=$sink format=s16le rate=44100 channels=2 sink_properties=device.description=Kestrane_null
set-default-sink $sink
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native
PA
    export XDG_RUNTIME_DIR="$dir/runtime"
    export PULSE_STATE_PATH="$dir/state"
    export PULSE_RUNTIME_PATH="$dir/runtime"
    export PULSE_CLIENTCONFIG="$dir/client.conf"
    export HOME="${HOME:-$dir}"
    # Root needs --system=false plus an explicit allowance; a normal user ignores it.
    extra=()
    if [[ $(id -u) -eq 0 ]]; then extra+=(--system=false); fi
    if [[ -n "${SOUND_SERVER_REALTIME:-}" ]]; then extra+=(--realtime=yes --high-priority=yes); fi
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
      --disable-shm=yes -F "$dir/default.pa" --log-target=file:"$dir/pulse.log" \
      --log-level=notice "${extra[@]}" >/dev/null 2>&1 &
    echo $! > "$dir/pid"
    cat > "$dir/env" <<ENV
export PULSE_SERVER=unix:$dir/runtime/native
export PULSE_CLIENTCONFIG=$dir/client.conf
export PULSE_SINK=$sink
export KESTRANE_TEST_SINK=$sink
export KESTRANE_SOUND_SERVER_DIR=$dir
ENV
    # Ready when a client can talk to it.
    for _ in $(seq 1 100); do
      if PULSE_SERVER=unix:$dir/runtime/native PULSE_CLIENTCONFIG=$dir/client.conf pactl info >/dev/null 2>&1; then
        echo "sound server ready: unix:$dir/runtime/native (sink $sink)"
        exit 0
      fi
      if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then break; fi
      sleep 0.1
    done
    echo "sound server did not start; log:" >&2
    cat "$dir/pulse.log" >&2 || true
    exit 1
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
