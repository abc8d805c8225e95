#!/bin/sh
# make-bar-folder DIR: the bar station's program folder, made from the package's
# templates. Only what is missing is added: nothing already there is ever replaced.
# The rooms table, the journal and box_all.ini are made by "ktvtool init-bar" for
# KTV_ROOMS rooms (10 when unset) when none of them is there yet.
set -e
dir="$1"
[ -n "$dir" ] || { echo "usage: make-bar-folder DIR" >&2; exit 2; }
mkdir -p "$dir"
cp -Rn /usr/share/ktv/templates/bar/. "$dir/"
if [ ! -e "$dir/value1.mdb" ] && [ ! -e "$dir/detail.mdb" ] && [ ! -e "$dir/box_all.ini" ]; then
  /usr/lib/ktv/ktvtool init-bar "$dir" --rooms "${KTV_ROOMS:-10}"
fi
