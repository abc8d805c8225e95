#!/usr/bin/env bash
# Runs one test with every platform root pointed at a fresh temporary folder,
# so no test touches the real home folder, powers off or renames the machine.
set -u
tmp="$(mktemp -d "${TMPDIR:-/tmp}/ktv-test.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/prog" "$tmp/drives" "$tmp/unc" "$tmp/home/.config/ktv" "$tmp/run" "$tmp/work"
chmod 700 "$tmp/run"
export HOME="$tmp/home"
export XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_RUNTIME_DIR="$tmp/run"
export KTV_PROGRAM_DIR="$tmp/prog"
export KTV_DRIVE_ROOT="$tmp/drives"
export KTV_UNC_ROOT="$tmp/unc"
export KTV_SYSTEM_PROFILE="$tmp/home/.config/ktv/win.ini"
export KTV_TEST_TMP="$tmp/work"
export KTV_SHUTDOWN_CMD="/bin/true"
export KTV_SET_HOSTNAME_CMD="/bin/true"
export KTV_SOUND_CMD=""
export KTV_PRINT_TO_PDF="$tmp/work/print.pdf"
export QT_QPA_PLATFORM=offscreen
unset KTV_LINK_DIR DISPLAY
cd "$tmp/work"
"$@"
