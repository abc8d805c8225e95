#!/bin/sh
# make-room-folder DIR: a room computer's program folder, made from the package's
# templates. Only what is missing is added: nothing already there is ever replaced,
# so settings, downloads and song lists survive every upgrade.
set -e
dir="$1"
[ -n "$dir" ] || { echo "usage: make-room-folder DIR" >&2; exit 2; }
mkdir -p "$dir/sys" "$dir/out"
cp -Rn /usr/share/ktv/templates/room/. "$dir/"
# The console starts the player from wncs.dll: the installed player, so an upgrade
# of the package brings the new player along.
if [ ! -e "$dir/wncs.dll" ] && [ ! -L "$dir/wncs.dll" ]; then
  ln -s /usr/lib/ktv/qv_mainplay "$dir/wncs.dll"
fi
