#!/usr/bin/env bash
# build.sh <build-dir> <Debug|Release> [sanitize] : configure and build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?build dir}; type=${2:?build type}; san=${3:-}
args=(-G Ninja -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE="$type")
if [ "$san" = sanitize ]; then args+=(-DORVO_SANITIZE=ON); else args+=(-DORVO_SANITIZE=OFF); fi
[ "${ORVO_BUILD_BENCH:-0}" = 1 ] && args+=(-DORVO_BUILD_BENCH=ON)
cmake "${args[@]}" >/dev/null
cmake --build "$dir"
