#!/usr/bin/env bash
# Installs what is missing, builds the program and the two libraries it loads
# (optimised, no tests), puts them in a staging install and starts the
# program from there, as an installed one: icons and help from its share
# folder, the user's data in the per-user data folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
dir=${ORVO_RUN_BUILD:-$here/build}
cmake -G Ninja -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVO_SANITIZE=OFF >/dev/null
cmake --build "$dir" --target TovrinOrvo karstx karst2nt
DESTDIR= cmake --install "$dir" --prefix "$dir/stage" >/dev/null
exec "$dir/stage/bin/TovrinOrvo" "$@"
