#!/usr/bin/env bash
# Installs what is missing, builds optimised and starts the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
dir=${ORVO_RUN_BUILD:-$here/build}
"$here/scripts/build.sh" "$dir" Release
# As the installer would: the per-user data folder holds the Icons folder
# the program needs (the build folder holds none, so tests never see one).
data=${XDG_DATA_HOME:-$HOME/.local/share}/Tolvane\ Corporation/Tovrin\ Pelvan\ Orvo450
mkdir -p "${ORVO_HOME:-$data}/Icons"
exec "$dir/bin/TovrinOrvo" "$@"
