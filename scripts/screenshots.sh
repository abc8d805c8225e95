#!/usr/bin/env bash
# Renders the screens of the programs into docs/screenshots/: a guest's evening runs
# on a virtual display in a temporary sample venue and every step's picture is kept,
# scaled down so the committed files stay small.
set -euo pipefail
build="$(cd "$1" && pwd)"; shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/docs/screenshots"
work="$(mktemp -d "${TMPDIR:-/tmp}/ktv-screens.XXXXXX")"
trap 'rm -rf "$work"' EXIT

env -u DISPLAY KTV_DEMO_VENUE="$work/venue" "$root/scripts/demo.sh" "$build"
mkdir -p "$out"
rm -f "$out"/*.png
for shot in "$work/venue/screenshots"/*.png; do
  name="$(basename "$shot")"
  convert "$shot" -resize 60% -strip PNG8:"$out/$name"
done
echo "screenshots: $(ls "$out" | wc -l) pictures in $out"
