#!/usr/bin/env bash
# Builds a sample venue into ./demo-venue and starts the programs on it.
set -euo pipefail
build="$1"; shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
venue="$root/demo-venue"
bin="$build/bin"

export KTV_SHUTDOWN_CMD="${KTV_SHUTDOWN_CMD:-/bin/true}"
export KTV_SET_HOSTNAME_CMD="${KTV_SET_HOSTNAME_CMD:-/bin/true}"

rm -rf "$venue"
"$bin/ktvtool" sample-venue "$venue" --rooms 3 --seed 1
echo "demo: sample venue made in $venue"
if [ -f "$venue/README.txt" ]; then cat "$venue/README.txt"; fi
