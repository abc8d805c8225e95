#!/bin/sh
# A room computer's X session: the console full-screen (it starts its player beside
# it), no pointer, no screen saver, and the console back when it dies unexpectedly.
#
# An intended end is not restarted: K58W with DEBUG=1 ends the console with status 0,
# and the session ends with it. K58W with DEBUG=0 and the shutdown box switch the
# computer off (KTV_SHUTDOWN_CMD); the console stays on screen meanwhile and the
# session is ended by the shutdown (SIGTERM), which stops the restarts too.
# Any other end (a crash, a signal, a status other than 0) starts the console again.
#
# Started by the display manager (session "KTV 包房") or by xinit/startx:
#     startx /usr/bin/ktv-room-session
# Settings for every program of the session: /etc/default/ktv-room (shell variables,
# e.g. KTV_DRIVE_ROOT, KTV_UNC_ROOT, KTV_DATA_DIR), read when it is there.
[ -r /etc/default/ktv-room ] && . /etc/default/ktv-room
# Without a window manager nothing keeps the console above a full-screen player, so the
# player gets a window of its own beside the console; KTV_PLAYER_WINDOWED=0 there gives
# it the whole screen.
KTV_PLAYER_WINDOWED="${KTV_PLAYER_WINDOWED-1}"
export KTV_DATA_DIR KTV_DRIVE_ROOT KTV_UNC_ROOT KTV_SHUTDOWN_CMD KTV_SET_HOSTNAME_CMD KTV_PLAYER_WINDOWED 2>/dev/null || true

state="${XDG_STATE_HOME:-$HOME/.local/state}/ktv"
mkdir -p "$state"
log="$state/room-session.log"
say() { echo "$(date '+%F %T') $*" >>"$log"; }

# No pointer over the desktop, and the screen stays on.
blank=/usr/share/ktv/session/blank.xbm
if command -v xsetroot >/dev/null 2>&1; then xsetroot -cursor "$blank" "$blank" -solid black || true; fi
if command -v xset >/dev/null 2>&1; then xset s off s noblank 2>/dev/null; xset -dpms 2>/dev/null || true; fi
helper=""
if command -v unclutter >/dev/null 2>&1; then unclutter -idle 1 -root >/dev/null 2>&1 & helper=$!; fi

# The console's folder, as the launcher finds it: its player runs from sys/qv_mainplay there.
room="${KTV_PROGRAM_DIR:-${KTV_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/ktv}/room}"
end_players() {  # a player a dead console left behind (it runs in a session of its own)
  player="$room/sys/qv_mainplay"
  [ -f "$player" ] || return 0
  players=""
  for exe in /proc/[0-9]*/exe; do
    if [ "$exe" -ef "$player" ]; then pid="${exe#/proc/}"; players="$players ${pid%/exe}"; fi
  done
  [ -n "$players" ] || return 0
  kill -TERM $players 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 $players 2>/dev/null || return 0; sleep 0.2; done
  kill -KILL $players 2>/dev/null || true
}

group=""
stopping=0
end_group() {  # the console's process group
  [ -n "$group" ] || return 0
  kill -TERM "-$group" 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "-$group" 2>/dev/null || return 0; sleep 0.2; done
  kill -KILL "-$group" 2>/dev/null || true
}
leave() {  # ends the session with everything it started
  end_group
  end_players
  [ -z "$helper" ] || kill "$helper" 2>/dev/null || true
  exit 0
}
trap 'stopping=1; say "session ends (signal)"; leave' TERM HUP INT

quick=0
while :; do
  end_players
  started=$(date +%s)
  setsid /usr/bin/roomdesk >>"$log" 2>&1 &
  group=$!
  say "console starts (pid $group)"
  status=0
  wait "$group" || status=$?
  # wait returns early when a signal arrives; the trap has ended the session then.
  [ "$stopping" -eq 1 ] && leave
  if [ "$status" -eq 0 ]; then
    say "console ended as intended; session ends"
    leave
  fi
  say "console died (status $status); starting it again"
  end_group  # its player goes at the top of the loop
  # A console that dies at once again and again is started less often.
  if [ $(( $(date +%s) - started )) -lt 10 ]; then quick=$((quick + 1)); else quick=0; fi
  if [ "$quick" -ge 5 ]; then sleep 30; else sleep 1; fi
done
