#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
dir=${ORVO_TEST_BUILD:-$here/build-test}
"$here/scripts/build.sh" "$dir" Debug sanitize
cd "$dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600
# A short fuzzing run of every reader of outside files.
"$here/scripts/fuzz.sh" "${ORVO_FUZZ_SECONDS:-15}"
