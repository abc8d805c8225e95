#!/usr/bin/env bash
# The sample venue: a song server, a bar station and three rooms in ./demo-venue.
# On a desktop the bar station and the console of room 01 open on the display and the
# demo ends when the bar station is closed. Without a display they run on a virtual
# one, a room calls the bar, screenshots are saved and the demo ends by itself.
set -euo pipefail
build="$(cd "$1" && pwd)"; shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
venue="$root/demo-venue"
bin="$build/bin"
port=3128

export KTV_SHUTDOWN_CMD="${KTV_SHUTDOWN_CMD:-/bin/true}"
export KTV_SET_HOSTNAME_CMD="${KTV_SET_HOSTNAME_CMD:-/bin/true}"
export KTV_HOSTNAME=REDOZAZ
export KTV_SOUND_CMD="${KTV_SOUND_CMD-}"
export KTV_SHARE_CMD="${KTV_SHARE_CMD-}"
export KTV_PLAYER_WINDOWED="${KTV_PLAYER_WINDOWED:-1}"  # the player in a window beside the console

rm -rf "$venue"
"$bin/ktvtool" sample-venue "$venue" --rooms 3 --seed 1 >/dev/null
echo "demo: sample venue made in $venue (song server, bar station, rooms 01-03; see README.txt there)"

pids=()
cleanup() {  # programs first, the virtual display last
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  echo "demo: no display, using the virtual display $DISPLAY"
fi

if ss -ltn 2>/dev/null | grep -q ":$port "; then
  echo "demo: port $port is taken by another program; the bar station cannot serve" >&2
fi

room() {  # room NN: sets room_env to the environment of room NN's program folder, one word a variable
  room_env=("KTV_PROGRAM_DIR=$venue/rooms/room$1" "KTV_DRIVE_ROOT=$venue/drives" "KTV_UNC_ROOT=$venue/unc"
            "KTV_SYSTEM_PROFILE=$venue/rooms/room$1/win.ini" "XDG_RUNTIME_DIR=$venue/run/room$1")
}

# Room 03 has guests: opened as the bar's "开房" opens it (its moment and its journal row).
"$bin/ktvtool" open-room "$venue/bar" 3
chmod 700 "$venue/run" "$venue"/run/* 2>/dev/null || true
(cd "$venue/bar" && KTV_PROGRAM_DIR="$venue/bar" KTV_UNC_ROOT="$venue/unc" \
   XDG_RUNTIME_DIR="$venue/run" exec "$bin/barstation") &
pids+=($!)
serving=0
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then serving=1; break; fi
  sleep 0.1
done
if [ $serving -eq 1 ]; then echo "demo: bar station serving on port $port"
else echo "demo: the bar station does not answer on port $port" >&2; fi

room 01
(env "${room_env[@]}" KTV_HOSTNAME=ROOM01 "$bin/roomdesk") &
pids+=($!)
echo "demo: room console of room 01 started"

send() {  # send MESSAGE: one message on its own connection, as a room console does
  local answer
  if ! answer="$("$bin/ktvtool" room-call --port "$port" --wait 2000 "$1" 2>/dev/null)"; then
    echo "demo: cannot reach the bar"
    return 0
  fi
  echo "demo: room sent $1, the bar answered ${answer:-nothing}"
}

shot() {  # shot NAME: the whole virtual screen into screens/NAME.png
  mkdir -p "$venue/screens"
  command -v import >/dev/null 2>&1 || return 0
  import -window root "$venue/screens/$1.png" && echo "demo: screenshot $venue/screens/$1.png"
}

if [ $headless -eq 1 ]; then
  sleep 3
  shot room01-console
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
  send 'WAITE[02]AA()0'
  send 'WINE_[03]BB(1)2'
  sleep 1
  shot bar-station
  echo "demo: done. Run it on a desktop to use the programs yourself."
else
  echo "demo: the bar station and room 01 are open; close the bar station to end the demo."
  room 02
  echo "      To start another room: env $(printf '%q ' "${room_env[@]}" "$bin/roomdesk")"
  wait "${pids[0]}" || true
fi
