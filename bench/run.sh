#!/usr/bin/env bash
# Runs every benchmark program of a build folder: bench/run.sh BUILD_DIR [benchmark options]
# Each figure is a ratio to a baseline measured in the same run (counter
# "ratio" in the table, and one "ratio=" summary line per figure).
set -euo pipefail
build="${1:?usage: bench/run.sh BUILD_DIR [options]}"
shift || true
if ! cmake --build "$build" --target benchmarks >/dev/null; then
  echo "bench: cannot build the benchmarks (is libbenchmark-dev installed? run ./ktv build first)" >&2
  exit 1
fi
shopt -s nullglob
programs=("$build"/bench/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench: no benchmark programs in $build/bench" >&2
  exit 1
fi
status=0
for program in "${programs[@]}"; do
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true "$@" || status=1
done
exit $status
