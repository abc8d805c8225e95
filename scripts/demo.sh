#!/usr/bin/env bash
# The sample venue: a song server, a bar station and two rooms in ./demo-venue, each
# room a computer of its own (program folder, system profile, link folder, room number)
# with its console and its video player.
#
# With a display the programs open for you to use; the demo ends when the bar station
# is closed or on Ctrl-C. Without a display a guest's evening runs by itself on a
# virtual display: every step is checked, a screenshot of each lands in
# demo-venue/screenshots/, the bill is printed into demo-venue/bill.pdf, and the demo
# exits non-zero naming the step that failed.
set -euo pipefail
build="$(cd "$1" && pwd)"; shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
venue="${KTV_DEMO_VENUE:-$root/demo-venue}"
bin="$build/bin"
port=3128
rooms=2

# Nothing the demo starts may switch a machine off, rename it or publish a share.
export KTV_SHUTDOWN_CMD=/bin/true
export KTV_SET_HOSTNAME_CMD=/bin/true
export KTV_SHARE_CMD=""
export KTV_SOUND_CMD="${KTV_SOUND_CMD-}"

# Every program runs in a process group of its own (a console and the player it
# starts share one), so stopping the demo stops all of them and nothing is left.
groups=()
stopping=0
stop_all() {
  [ $stopping -eq 1 ] && return 0
  stopping=1
  local g
  for ((i = ${#groups[@]} - 1; i >= 0; i--)); do
    g="${groups[$i]}"
    kill -TERM -- "-$g" 2>/dev/null || true
  done
  for _ in $(seq 30); do
    local alive=0
    for g in "${groups[@]}"; do kill -0 -- "-$g" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for g in "${groups[@]}"; do kill -KILL -- "-$g" 2>/dev/null || true; done
}
trap 'stop_all' EXIT
trap 'echo; echo "demo: stopped"; exit 130' INT TERM

start() {  # start COMMAND...: runs it in a new process group, remembers the group
  setsid "$@" &
  groups+=($!)
}

if ss -ltn 2>/dev/null | grep -q ":$port "; then
  echo "demo: port $port is taken by another program; stop it first (is an earlier demo still running?)" >&2
  exit 1
fi

rm -rf "$venue"
"$bin/ktvtool" sample-venue "$venue" --rooms "$rooms" --seed 1 | sed 's/^/demo: /'
chmod 700 "$venue/run" "$venue"/run/* 2>/dev/null || true

room_env() {  # room_env NN: the environment of room NN's computer, one word a variable
  env_words=("KTV_PROGRAM_DIR=$venue/rooms/room$1" "KTV_DRIVE_ROOT=$venue/drives" "KTV_UNC_ROOT=$venue/unc"
             "KTV_SYSTEM_PROFILE=$venue/rooms/room$1/win.ini" "XDG_RUNTIME_DIR=$venue/run/room$1"
             "KTV_HOSTNAME=ROOM$1")
}
bar_env=("KTV_PROGRAM_DIR=$venue/bar" "KTV_UNC_ROOT=$venue/unc" "KTV_SYSTEM_PROFILE=$venue/bar/win.ini"
         "XDG_RUNTIME_DIR=$venue/run/bar" "KTV_HOSTNAME=REDOZAZ")

if [ -n "${DISPLAY:-}" ]; then
  # Room 01 has guests: opened as the bar's "开房" opens it (its moment and its journal row).
  "$bin/ktvtool" open-room "$venue/bar" 1 | sed 's/^/demo: /'
  # One desktop shows the whole venue: the consoles side by side along the top, their
  # players small in a column to the right, the bar station across the bottom.
  size="$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !seen {print $2; seen = 1}' || true)"
  disp_w="${size%x*}"; disp_h="${size#*x}"
  case "$disp_w$disp_h" in *[!0-9]*|'') disp_w=1600; disp_h=900 ;; esac
  console_w=640; console_h=480
  player_x=$((rooms * console_w))
  player_w=$((disp_w - player_x)); [ "$player_w" -lt 160 ] && player_w=320
  player_h=$((player_w * 3 / 4)); [ "$player_h" -gt $((console_h / rooms - 8)) ] && player_h=$((console_h / rooms - 8))
  if [ "$disp_w" -lt $((player_x + 160)) ] || [ "$disp_h" -lt $((console_h + 400)) ]; then
    echo "demo: the display is ${disp_w}x${disp_h}; below $((player_x + 320))x$((console_h + 420)) the windows overlap" >&2
  fi
  start env "${bar_env[@]}" "KTV_SCREEN_AREA=0,$console_h,$disp_w,$((disp_h - console_h))" "$bin/barstation"
  bar_group="${groups[-1]}"
  i=0
  for n in $(seq -f '%02g' 1 "$rooms"); do
    room_env "$n"
    # Each room's phone page on a port of its own: 8080 + NN - 1 when free, else any free one.
    phone_port=$((8079 + 10#$n))
    if ss -ltn 2>/dev/null | grep -q ":$phone_port "; then
      phone_port="$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])')"
    fi
    printf '[PHONE]\r\nPORT=%s\r\n' "$phone_port" >> "$venue/rooms/room$n/sys/roomdesk.ini"
    start env "${env_words[@]}" "KTV_SCREEN_AREA=$((i * console_w)),0,$console_w,$console_h" \
        "KTV_PLAYER_WINDOWED=$player_x,$((i * (player_h + 8))),$player_w,$player_h" "$bin/roomdesk"
    i=$((i + 1))
  done
  # The console keeps its phone page's address (token included) in its private runtime folder.
  phone_file="$venue/run/room01/ktv-$(id -u)/phone_url"
  for _ in $(seq 100); do [ -s "$phone_file" ] && break; sleep 0.1; done
  phone_url="$(cat "$phone_file" 2>/dev/null || true)"
  cat <<EOF
demo: room 01's phone page: ${phone_url:-(not up: see the console's messages)}
      open it on a phone in this network (or scan the QR code on room 01's screen)
demo: the bar station and the consoles of rooms 01 to $(printf '%02d' "$rooms") are open, each with its player.
      On the ${disp_w}x${disp_h} display:
$(places=(first second third fourth)
  for ((r = 1; r <= rooms; r++)); do
    printf '        room %02d        console: top row, %-7s player: right column, %s\n' "$r" "${places[r - 1]}" "${places[r - 1]}"
  done)
        bar station    across the bottom ("澜屿KTV包房服务器")
      Click a console to give it the keyboard.
      The keyboard is the remote control of the console that has the focus:
        digits          song code (five digits) or title length
        Up/Down         menu entry, page or row      Left/Right   language, initial, quantity
        Enter           confirm                      Esc, Home    back, close
        F2              the request queue            F3           call a waiter, order drinks
        Page Up/Down    page                         Delete       strike a queued song
        Insert          move a queued song to the top
        Q               shutdown box (password: SYSTEM/SHUTPW of the room's sys/roomdesk.ini)
        typing K58W     ends the console and its player
      At the bar: menu KTV > 开房 opens a room, KTV > 销房 shows its bill and closes it.
      Close the bar station window or press Ctrl-C to end the demo.
EOF
  while kill -0 -- "-$bar_group" 2>/dev/null; do sleep 0.5; done
  echo "demo: the bar station was closed; stopping the rooms"
  exit 0
fi

# No display: a virtual one, and the evening runs by itself.
display=""
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
[ -n "$display" ] || { echo "demo: no free display number for the virtual display" >&2; exit 1; }
start Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"
echo "demo: no display, a guest's evening runs on the virtual display $DISPLAY"

# The evening's driver hosts the bar station's window and starts the room consoles
# (which start their players) in its own process group.
start env "${bar_env[@]}" "$bin/ktv_evening" --venue "$venue" --bin "$bin" \
    --screenshots "$venue/screenshots" --bill-pdf "$venue/bill.pdf"
status=0
wait "${groups[-1]}" || status=$?
if [ $status -eq 0 ]; then
  echo "demo: screenshots in $venue/screenshots/, the printed bill in $venue/bill.pdf"
else
  echo "demo: the evening stopped at a failed step (see above); screenshots so far in $venue/screenshots/" >&2
fi
exit $status
