#!/bin/sh
# make-templates.sh KTVTOOL OUT: the files a new room or bar folder starts from,
# taken from a sample venue without songs: the room's settings and key map
# (sys/roomdesk.ini, sys/remox.ini), the singer-table template (star_py.mdb),
# the console's pictures and key click (wav/), the bar's call sounds (wav/).
set -e
tool="$1"
out="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/ktv-templates.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$tool" sample-venue "$work/v" --songs 0 --rooms 1 --no-media >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
room="$work/v/rooms/room01"
rm -rf "$out/room" "$out/bar"
mkdir -p "$out/room/sys" "$out/room/out" "$out/bar"
cp "$room/sys/roomdesk.ini" "$room/sys/remox.ini" "$out/room/sys/"
cp "$room/star_py.mdb" "$out/room/"
cp -R "$room/wav" "$out/room/"
cp -R "$work/v/bar/wav" "$out/bar/"
