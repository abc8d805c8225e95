#!/usr/bin/env bash
# The Debian packages as a venue gets them: made from the built tree, checked by
# lintian, installed with dpkg, then used through the installed commands only: a
# room's and the bar's folder made on their first start, a sample library and its
# song lists, the console starting its player, the station answering a room's call
# on its port, the room's X session bringing back a console that died and ending
# with one that was ended on purpose; finally the packages removed and purged, and
# every data folder still there.
#   package_test.sh BUILD_DIR
# Installing needs root (CI runs as root on a machine of its own): otherwise the
# test is skipped (exit 77). It must hold the bar's port 3128 alone.
set -u
build="$(cd "$1" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "package: SKIPPED: installing the packages with dpkg needs root (CI runs this as root)"
  exit 77
fi
for tool in cpack dpkg lintian Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "package: $tool is missing (scripts/bootstrap.sh installs it)"; exit 1; }
done

tmp="$(mktemp -d "${TMPDIR:-/tmp}/ktv-package.XXXXXX")"
chmod 755 "$tmp"
groups=()
installed=0
finish() {
  [ -n "$room" ] && end_players
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  for g in "${groups[@]}"; do
    for _ in $(seq 20); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$g" 2>/dev/null || true
  done
  [ $installed -eq 1 ] && dpkg --purge ktv-room ktv-bar ktv-tool >/dev/null 2>&1
  if [ -n "${KTV_PACKAGE_KEEP:-}" ]; then echo "package: kept $tmp"; else rm -rf "$tmp"; fi
}
trap finish EXIT
room="" bar=""
fail() { echo "package: FAILED: $*"; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: polls until COMMAND succeeds
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
start() { setsid "$@" & groups+=($!); }
stop_last() {  # ends the group started last and waits for it
  kill -TERM -- "-${groups[-1]}" 2>/dev/null
  wait "${groups[-1]}" 2>/dev/null
  return 0
}
end_players() {  # players the consoles started run in sessions of their own
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$exe" -ef "$room/sys/qv_mainplay" ] && kill -TERM "$(basename "$(dirname "$exe")")" 2>/dev/null
  done
  return 0
}

# ---- packages from the built tree
# KTV_PACKAGE_DIST names a folder with packages made already (./ktv package) to use instead.
if [ -n "${KTV_PACKAGE_DIST:-}" ]; then
  mkdir -p "$tmp/dist" && cp "$KTV_PACKAGE_DIST"/*.deb "$tmp/dist/"
else
  (cd "$build" && cpack -G DEB -B "$tmp/dist") >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
fi
debs=("$tmp"/dist/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "expected 3 packages, got: ${debs[*]}"
for name in ktv-room ktv-bar ktv-tool; do
  ls "$tmp"/dist/"${name}"_*.deb >/dev/null 2>&1 || fail "no package $name"
done
version="$(dpkg-deb -f "$tmp"/dist/ktv-tool_*.deb Version)"
[ "$version" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] || fail "version $version is not the project's"
dpkg-deb -f "$tmp"/dist/ktv-room_*.deb Depends | grep -q 'libmpv' || fail "ktv-room does not depend on libmpv (shlibdeps)"
# ---- install
echo "package: dpkg -i"
dpkg -i "${debs[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
installed=1
for f in /usr/bin/roomdesk /usr/bin/roomprep /usr/bin/barstation /usr/bin/ktvtool /usr/bin/ktv-room-session \
         /usr/lib/ktv/qv_mainplay /usr/share/xsessions/ktv-room.desktop /usr/share/applications/ktv-barstation.desktop; do
  [ -e "$f" ] || fail "$f is not installed"
done

# ---- a fresh user of the installed programs; nothing of the source tree
export HOME="$tmp/home"
mkdir -p "$HOME" "$tmp/run"
chmod 700 "$tmp/run"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME KTV_PROGRAM_DIR KTV_DATA_DIR KTV_LINK_DIR KTV_ARTWORK_DIR \
      KTV_SYSTEM_PROFILE KTV_PRINT_TO_PDF DISPLAY
export XDG_RUNTIME_DIR="$tmp/run" PATH=/usr/sbin:/usr/bin:/sbin:/bin QT_QPA_PLATFORM=offscreen
export KTV_SHUTDOWN_CMD=/bin/true KTV_SET_HOSTNAME_CMD=/bin/true KTV_SHARE_CMD="" KTV_SOUND_CMD=""
export KTV_PLAYER_NULL_OUTPUT=1 KTV_DRIVE_ROOT="$tmp/drives" KTV_UNC_ROOT="$tmp/unc"
room="$HOME/.local/share/ktv/room"
bar="$HOME/.local/share/ktv/bar"

# The song server's library from the installed admin command.
ktvtool sample-venue "$tmp/venue" --songs 300 --singers 40 --rooms 1 --no-media >/dev/null || fail "sample venue"

# Room: the first start makes the folder from the templates.
echo "package: room first start"
start roomdesk
wait_for 30 test -e "$room/sys/roomdesk.ini" || fail "no room folder after the first start"
for f in sys/roomdesk.ini sys/remox.ini star_py.mdb wav/keyin.wav; do
  [ -s "$room/$f" ] || fail "the room folder lacks $f"
done
[ "$(readlink "$room/wncs.dll")" = /usr/lib/ktv/qv_mainplay ] || fail "wncs.dll is not the installed player"
stop_last
end_players

# What the download brings, then the song lists.
cp "$tmp/venue/server/song_qv.mdb" "$room/"
cp "$tmp/venue/server/sys/allstar.txt" "$room/sys/"
cp "$tmp/venue/server/sys/roomdesk.ini" "$room/sys/s_roomdesk.ini"
echo "customised" >"$room/sys/mine.txt"
KTV_PROGRAM_DIR="$room" ktvtool gen-lists >"$tmp/gen.log" 2>&1 || { cat "$tmp/gen.log"; fail "gen-lists"; }
[ -s "$room/out/num_of_song.txt" ] || fail "no song lists"
# A second start adds nothing over what is there.
before="$(md5sum "$room/sys/roomdesk.ini")"
KTV_PROGRAM_DIR="" /usr/lib/ktv/make-room-folder "$room" || fail "make-room-folder on an existing folder"
[ "$(md5sum "$room/sys/roomdesk.ini")" = "$before" ] || fail "the room's settings were replaced"

# Bar: the first start makes the folder; room 01 is opened as the bar's "开房" does, and
# the station started again serves it on its port.
echo "package: bar first start"
KTV_ROOMS=4 start barstation
wait_for 30 test -e "$bar/detail.mdb" || fail "no bar folder after the first start"
for f in value1.mdb detail.mdb box_all.ini wav/WINE.wav; do [ -s "$bar/$f" ] || fail "the bar folder lacks $f"; done
stop_last
ktvtool open-room "$bar" 1 >/dev/null || fail "open-room"
start barstation
bar_group="${groups[-1]}"
call() { ktvtool room-call --port 3128 'WAITE[01]AA()0' >"$tmp/call.out" 2>"$tmp/call.err"; }
wait_for 30 call || { cat "$tmp/call.err"; fail "the installed station does not answer on port 3128"; }
[ "$(cat "$tmp/call.out")" = "ENTER" ] || fail "the station answered \"$(cat "$tmp/call.out")\", not ENTER"
ktvtool backup "$bar" "$tmp/backup" >/dev/null || fail "backup of the running station"
[ -s "$tmp/backup/detail.mdb" ] || fail "no detail.mdb in the backup"
kill -TERM -- "-$bar_group"
wait "$bar_group" 2>/dev/null
end_players

# ---- the room's X session, started as a display manager starts it
echo "package: room session"
display=""
for n in $(seq 260 340); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
start Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp
wait_for 20 test -e "/tmp/.X11-unix/X${display#:}" || fail "no virtual display"
log="$HOME/.local/state/ktv/room-session.log"
console_pid() { sed -n 's/.*console starts (pid \([0-9]*\))$/\1/p' "$log" 2>/dev/null | tail -1; }
player_up() { [ -e "$room/sys/qv_mainplay" ]; }
rm -f "$room/sys/qv_mainplay"
DISPLAY="$display" QT_QPA_PLATFORM= KTV_PLAYER_WINDOWED=1 start /usr/bin/ktv-room-session >"$tmp/session.out" 2>&1
session="${groups[-1]}"
wait_for 60 player_up || { cat "$log"; fail "the session's console did not start its player"; }
first="$(console_pid)"
[ -n "$first" ] || fail "the session log names no console"
# A console that dies is started again.
kill -KILL "$first"
second_start() { [ -n "$(console_pid)" ] && [ "$(console_pid)" != "$first" ]; }
wait_for 30 second_start || { cat "$log"; fail "the console that died was not started again"; }
grep -q "console died" "$log" || fail "the restart is not in the session log"
# K58W (DEBUG=1 in the room's settings) ends the console on purpose: the session ends with it.
console_windows() { DISPLAY="$display" xdotool search --onlyvisible --pid "$(console_pid)" 2>/dev/null; }
wait_for 60 console_windows >/dev/null || { cat "$log"; fail "the restarted console shows no window"; }
for w in $(console_windows); do DISPLAY="$display" xdotool windowraise "$w"; done
DISPLAY="$display" xdotool windowfocus --sync "$(console_windows | tail -1)"
for key in k 5 8 w; do DISPLAY="$display" xdotool key "$key"; sleep 0.3; done
session_over() { ! kill -0 "$session" 2>/dev/null; }
wait_for 30 session_over || { cat "$log"; fail "the session did not end after K58W"; }
wait "$session"; status=$?
[ $status -eq 0 ] || fail "the session ended with status $status after K58W"
grep -q "ended as intended" "$log" || fail "the intended end is not in the session log"

# ---- remove, purge: the data folders stay
echo "package: remove and purge"
dpkg -r ktv-room ktv-bar ktv-tool >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -r"; }
[ ! -e /usr/lib/ktv/roomdesk ] || fail "the programs are still there after dpkg -r"
dpkg --purge ktv-room ktv-bar ktv-tool >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg --purge"; }
installed=0
for f in "$room/sys/roomdesk.ini" "$room/sys/mine.txt" "$room/out/num_of_song.txt" "$bar/value1.mdb" "$bar/detail.mdb"; do
  [ -s "$f" ] || fail "$f is gone after the packages were purged"
done
# ---- Debian's package checker: warnings are shown, errors fail
echo "package: lintian"
lintian --fail-on error "${debs[@]}" >"$tmp/lintian.log" 2>&1
lint=$?
grep -v '^running with root' "$tmp/lintian.log"
[ $lint -eq 0 ] || fail "lintian reports errors"
echo "package: passed"
