#!/usr/bin/env bash
# Builds optimised with the benchmarks and runs each of them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
dir=${ORVO_BENCH_BUILD:-$here/build-bench}
ORVO_BUILD_BENCH=1 "$here/scripts/build.sh" "$dir" Release
shopt -s nullglob
for b in "$dir"/bin/bench_*; do echo "== $(basename "$b")"; "$b"; done
