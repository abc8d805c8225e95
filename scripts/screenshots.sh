#!/usr/bin/env bash
# Renders the screens of the programs into docs/screenshots/: a guest's evening runs
# on a virtual display in a temporary sample venue and every step's picture is kept;
# then, on the same venue, the screens the evening does not pass: a song list with its
# pinyin strip, the set-up tool with its settings dialog and each of the bar's editors.
# Pictures of the whole display are scaled down so the committed files stay small.
set -euo pipefail
build="$(cd "$1" && pwd)"; shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/docs/screenshots"
work="$(mktemp -d "${TMPDIR:-/tmp}/ktv-screens.XXXXXX")"
venue="$work/venue"
groups=()
stop_all() {
  local g
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  for g in "${groups[@]}"; do
    for _ in $(seq 30); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$g" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

env -u DISPLAY KTV_DEMO_VENUE="$venue" "$root/scripts/demo.sh" "$build"

# The other screens, on a virtual display of their own.
export KTV_SHUTDOWN_CMD=/bin/true KTV_SET_HOSTNAME_CMD=/bin/true KTV_SHARE_CMD="" KTV_SOUND_CMD="${KTV_SOUND_CMD-}"
display=""
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
[ -n "$display" ] || { echo "screenshots: no free display number for the virtual display" >&2; exit 1; }
setsid Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
groups+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
setsid env DISPLAY="$display" "KTV_PROGRAM_DIR=$venue/bar" "KTV_UNC_ROOT=$venue/unc" \
    "KTV_SYSTEM_PROFILE=$venue/bar/win.ini" "XDG_RUNTIME_DIR=$venue/run/bar" KTV_HOSTNAME=REDOZAZ \
    "$build/bin/ktv_evening" --other-screens --venue "$venue" --bin "$build/bin" \
    --screenshots "$venue/screenshots" &
groups+=($!)
wait "${groups[-1]}"

mkdir -p "$out"
rm -f "$out"/*.png
for shot in "$venue/screenshots"/*.png; do
  name="$(basename "$shot")"
  # Pictures of the whole display (1280 wide) at 60 % in 256 colours; single windows
  # as they are, in full colour (their gradients would band in 256).
  if [ "$(identify -format '%w' "$shot")" -gt 800 ]; then
    convert "$shot" -resize 60% -strip PNG8:"$out/$name"
  else
    convert "$shot" -strip "$out/$name"
  fi
done
echo "screenshots: $(ls "$out" | wc -l) pictures in $out"
