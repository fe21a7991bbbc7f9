#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the fuzz targets and runs each one for a short
# while (default 20 s) from its seed corpus under fuzz/corpus/, as many at
# once as there are cores. ORVO_FUZZ_BUILD names a configured build holding
# them (the clang sanitizer build of test.sh); else a build of the libraries
# and the fuzz targets alone is made with clang.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-20}
dir=${ORVO_FUZZ_BUILD:-$here/build-fuzz}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cc=clang-16 cxx=clang++-16
  command -v "$cxx" >/dev/null || { cc=clang; cxx=clang++; }
  CC=$cc CXX=$cxx cmake -G Ninja -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_FUZZ=ON >/dev/null
fi
cmake --build "$dir"
shopt -s nullglob
targets=("$dir"/bin/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $dir" >&2; exit 1; }
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_one() {
  local f=$1 here=$2 dir=$3 secs=$4 logs=$5
  local name corpus seeds=()
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  [ -d "$here/fuzz/corpus/$name" ] && seeds=("$here/fuzz/corpus/$name")
  local rc=0
  "$f" -seed=1 -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" \
    > "$logs/$name.log" 2>&1 || rc=$?
  { echo "== $name (${secs}s)"; tail -3 "$logs/$name.log"; } 
  return $rc
}
export -f run_one
printf '%s\n' "${targets[@]}" |
  xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$here" "$dir" "$secs" "$logs"
