#!/usr/bin/env bash
# A guest's evening across real processes: a sample venue in a temporary folder, a
# virtual display, the bar station's window, room 01's console and its player. The
# evening's driver checks every step (queue file, player reports, the bar's lists,
# the journal, the bill, the printed PDF, closing) and fails at the first that fails.
set -u
bin="$(cd "$1" && pwd)"
for tool in Xvfb xdotool import pdftotext ffmpeg; do
  command -v "$tool" >/dev/null 2>&1 || { echo "e2e: $tool is missing (scripts/bootstrap.sh installs it)"; exit 1; }
done
tmp="$(mktemp -d "${TMPDIR:-/tmp}/ktv-e2e.XXXXXX")"
groups=()
finish() {
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  sleep 0.5
  for g in "${groups[@]}"; do kill -KILL -- "-$g" 2>/dev/null || true; done
  if [ -n "${KTV_E2E_KEEP:-}" ]; then echo "e2e: kept $tmp"; else rm -rf "$tmp"; fi
}
trap finish EXIT

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"
mkdir -p "$HOME/.config"
export KTV_SHUTDOWN_CMD=/bin/true KTV_SET_HOSTNAME_CMD=/bin/true KTV_SHARE_CMD="" KTV_SOUND_CMD=""
unset QT_QPA_PLATFORM KTV_LINK_DIR KTV_PROGRAM_DIR KTV_PRINT_TO_PDF

venue="$tmp/venue"
"$bin/ktvtool" sample-venue "$venue" --rooms 1 --songs 300 --singers 40 --seed 7 >/dev/null || { echo "e2e: no sample venue"; exit 1; }
chmod 700 "$venue/run" "$venue"/run/* 2>/dev/null || true

display=""
for n in $(seq 150 250); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }; done
setsid Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
groups+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"

setsid env KTV_PROGRAM_DIR="$venue/bar" KTV_UNC_ROOT="$venue/unc" KTV_SYSTEM_PROFILE="$venue/bar/win.ini" \
  XDG_RUNTIME_DIR="$venue/run/bar" KTV_HOSTNAME=REDOZAZ \
  "$bin/ktv_evening" --venue "$venue" --bin "$bin" --screenshots "$tmp/shots" --bill-pdf "$tmp/bill.pdf" &
groups+=($!)
status=0
wait "${groups[-1]}" || status=$?
exit $status
