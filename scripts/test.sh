#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then each fuzz target briefly.
# One clang build serves the tests and the fuzz targets.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
dir=${ORVO_TEST_BUILD:-$here/build-test}
CC=${CC:-clang-16} CXX=${CXX:-clang++-16} "$here/scripts/build.sh" "$dir" Debug sanitize
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600
# A short fuzzing run of every reader of outside files: from this build when
# it holds the fuzz targets (a clang build), else from a build of their own.
if compgen -G "$dir/bin/fuzz_*" >/dev/null; then
  ORVO_FUZZ_BUILD=$dir "$here/scripts/fuzz.sh" "${ORVO_FUZZ_SECONDS:-15}"
else
  "$here/scripts/fuzz.sh" "${ORVO_FUZZ_SECONDS:-15}"
fi
