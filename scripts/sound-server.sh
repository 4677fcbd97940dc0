#!/usr/bin/env bash
# A private sound server with one null sink (s16le, 44100 Hz, stereo) for the
# audio tests, on a socket of its own under a temporary runtime folder: either
# PulseAudio, or PipeWire with its PulseAudio server (pipewire-pulse), as
# current desktops run it.
#
#   scripts/sound-server.sh start DIR [pulseaudio|pipewire]
#                                       start it (default pulseaudio); DIR holds
#                                       the socket, the pids and env
#   scripts/sound-server.sh stop DIR    stop it
#   source DIR/env                      point PulseAudio clients (the program, parec) at it
#
# KESTRANE_SINK_RATE=48000 (or another rate) makes the null sink run at that
# rate instead of 44100; on PipeWire the graph is held at the same rate, so
# 44100 holds it below its own 48000 and 48000 leaves it at its own.
# KESTRANE_SINK_RATE=default forces nothing: PipeWire's graph runs at its own
# rate (48000) as a desktop's does, and the null sink at the graph's rate;
# PulseAudio's null sink takes the server's default. Either way DIR/env names
# the rate the sink runs at in KESTRANE_TEST_RATE, as the server reports it.
#
# The tests find the server through PULSE_SERVER; autospawn is off so that a
# client never starts the user's own server. SOUND_SERVER_REALTIME=1 runs it
# as a desktop does: real-time scheduling and a raised priority.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
server=${3:-pulseaudio}
if [[ -z "$cmd" || -z "$dir" || ( "$server" != pulseaudio && "$server" != pipewire ) ]]; then
  echo "usage: $0 start DIR [pulseaudio|pipewire] | stop DIR" >&2
  exit 2
fi

sink=kestrane_null
rate=${KESTRANE_SINK_RATE:-44100}
if ! [[ "$rate" =~ ^[0-9]+$ || "$rate" == default ]]; then
  echo "KESTRANE_SINK_RATE must be a rate in Hz or 'default'" >&2
  exit 2
fi
# The null sink's module arguments: no rate= leaves it at the server's.
sink_args=(sink_name=$sink format=s16le channels=2 sink_properties=device.description=Kestrane_null)
if [[ "$rate" != default ]]; then sink_args+=(rate=$rate); fi

# DIR/pid holds one pid a line (PipeWire runs four processes), stopped in order.
stop_server() {
  if [[ -f "$dir/pid" ]]; then
    local pid
    while read -r pid; do
      [[ -n "$pid" ]] || continue
      if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
          kill -0 "$pid" 2>/dev/null || break
          sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
      fi
    done < "$dir/pid"
    rm -f "$dir/pid"
  fi
}

write_env() {  # PULSE_SERVER's value
  cat > "$dir/env" <<ENV
export PULSE_SERVER=$1
export PULSE_CLIENTCONFIG=$dir/client.conf
export PULSE_SINK=$sink
export KESTRANE_TEST_SINK=$sink
export KESTRANE_SOUND_SERVER_DIR=$dir
export KESTRANE_SOUND_SERVER=$server
ENV
}

# Appends the rate the sink runs at, as the server reports it, to DIR/env.
# $@: the client's environment (PULSE_SERVER and PULSE_CLIENTCONFIG).
write_rate() {
  local actual
  actual=$(env "$@" pactl list short sinks 2>/dev/null |
    awk -v s="$sink" '$2 == s { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+Hz$/) { sub(/Hz$/, "", $i); print $i } }')
  if ! [[ "$actual" =~ ^[0-9]+$ ]]; then
    echo "the server does not say the rate of $sink" >&2
    return 1
  fi
  echo "export KESTRANE_TEST_RATE=$actual" >> "$dir/env"
  rate_seen=$actual
}

# PipeWire, WirePlumber and pipewire-pulse with a D-Bus session bus of their
# own (WirePlumber exits without one) and their own runtime, state and config
# folders, so that nothing of the user's own session is read or touched.
start_pipewire() {
  mkdir -p "$dir/config/wireplumber/main.lua.d"
  # No hardware: the private server must not open (or reserve) the user's cards.
  cat > "$dir/config/wireplumber/main.lua.d/51-kestrane-no-devices.lua" <<LUA
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  export XDG_CONFIG_HOME="$dir/config"
  export XDG_STATE_HOME="$dir/state"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus"
  : > "$dir/pid"
  # Started in the reverse order of stopping, recorded in stopping order.
  local pids=()
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile \
    >"$dir/dbus.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  printf '%s\n' "${pids[@]}" > "$dir/pid"
  for _ in $(seq 1 50); do [[ -S "$dir/runtime/bus" ]] && break; sleep 0.1; done
  pipewire >"$dir/pipewire.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  printf '%s\n' "${pids[@]}" > "$dir/pid"
  for _ in $(seq 1 50); do [[ -S "$dir/runtime/pipewire-0" ]] && break; sleep 0.1; done
  wireplumber >"$dir/wireplumber.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  printf '%s\n' "${pids[@]}" > "$dir/pid"

  local socket="unix:$dir/runtime/pulse/native"
  write_env "$socket"
  local pa=(env PULSE_SERVER="$socket" PULSE_CLIENTCONFIG="$dir/client.conf")
  local up=
  for _ in $(seq 1 100); do
    if "${pa[@]}" pactl info >/dev/null 2>&1; then up=1; break; fi
    sleep 0.1
  done
  # The graph is held at the sink's rate: at its default 48 kHz a 44.1 kHz
  # stream is resampled and no sample arrives unchanged. With 'default' it
  # runs at its own.
  local graph="held at $rate Hz"
  if [[ "$rate" == default ]]; then graph="at its own rate"; fi
  if [[ -n "$up" ]] &&
     "${pa[@]}" pactl load-module module-null-sink "${sink_args[@]}" >/dev/null &&
     "${pa[@]}" pactl set-default-sink $sink &&
     { [[ "$rate" == default ]] || pw-metadata -n settings 0 clock.force-rate "$rate" >/dev/null; }; then
    # The default sink is set once WirePlumber is there to act on it.
    for _ in $(seq 1 100); do
      if [[ $("${pa[@]}" pactl get-default-sink 2>/dev/null) == "$sink" ]] &&
         { [[ "$rate" == default ]] ||
           pw-metadata -n settings 0 clock.force-rate 2>/dev/null | grep -q "value:'$rate'"; } &&
         write_rate "${pa[@]:1}"; then
        echo "sound server ready: PipeWire, $socket (sink $sink at $rate_seen Hz, graph $graph)"
        return 0
      fi
      sleep 0.1
    done
  fi
  echo "PipeWire did not start; logs:" >&2
  tail -n 20 "$dir"/pipewire.log "$dir"/wireplumber.log "$dir"/pipewire-pulse.log >&2 || true
  return 1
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
    export XDG_RUNTIME_DIR="$dir/runtime"
    if [[ "$server" == pipewire ]]; then
      start_pipewire
      exit $?
    fi
    cat > "$dir/default.pa" <<PA
load-module module-null-sink ${sink_args[*]}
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
    write_env "unix:$dir/runtime/native"
    # Ready when a client can talk to it.
    for _ in $(seq 1 100); do
      if PULSE_SERVER=unix:$dir/runtime/native PULSE_CLIENTCONFIG=$dir/client.conf pactl info >/dev/null 2>&1 &&
         write_rate PULSE_SERVER=unix:$dir/runtime/native PULSE_CLIENTCONFIG=$dir/client.conf; then
        echo "sound server ready: unix:$dir/runtime/native (sink $sink, $rate_seen Hz)"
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
    echo "usage: $0 start DIR [pulseaudio|pipewire] | stop DIR" >&2
    exit 2
    ;;
esac
