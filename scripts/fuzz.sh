#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the fuzz targets with clang and runs each one
# for a short while (default 20 s) from its seed corpus under fuzz/corpus/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-20}
dir=${ORVO_FUZZ_BUILD:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -G Ninja -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_FUZZ=ON >/dev/null
cmake --build "$dir"
shopt -s nullglob
for f in "$dir"/bin/fuzz_*; do
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/fuzz/corpus/$name" ] && seeds=("$here/fuzz/corpus/$name")
  echo "== $name (${secs}s)"
  "$f" -seed=1 -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 | tail -3
done
