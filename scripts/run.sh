#!/usr/bin/env bash
# Installs what is missing, builds optimised and starts the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
dir=${ORVO_RUN_BUILD:-$here/build}
"$here/scripts/build.sh" "$dir" Release
exec "$dir/bin/TovrinOrvo" "$@"
