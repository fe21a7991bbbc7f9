#!/usr/bin/env bash
# check_install.sh <build-dir> <project-image>: installs the build into a
# staging folder under the prefix /usr, checks what lands where, and starts
# the installed program as a user would from a file manager (with a project
# on its command line and no ORVO_HOME), which must find its data root, its
# engine and its driver: the project opens without an error in the log.
set -euo pipefail
build=${1:?build dir}; image=${2:?project image}
stage=$(mktemp -d); pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
root=$stage/root/usr
for f in bin/TovrinOrvo lib/tovrin-orvo/libkarstx.so lib/tovrin-orvo/libkarst2nt.so \
         share/tovrin-orvo/Help/Tovrin.html "share/tovrin-orvo/Help/Remote Central IR Code Imports.html" \
         "share/tovrin-orvo/Help/Learning IR Commands.html" share/applications/tovrin-orvo.desktop \
         share/mime/packages/tovrin-orvo.xml share/icons/hicolor/scalable/apps/tovrin-orvo.svg; do
  [ -f "$root/$f" ] || fail "$f not installed"
done
[ -x "$root/bin/TovrinOrvo" ] || fail "program not executable"
[ -d "$root/share/tovrin-orvo/Icons" ] || fail "Icons folder not installed"
# Every page the contents page links to is there.
grep -o 'href="[^"]*"' "$root/share/tovrin-orvo/Help/Tovrin.html" | sed 's/href="//; s/"$//' | while read -r page; do
  [ -f "$root/share/tovrin-orvo/Help/$page" ] || fail "help page $page missing"
done

desktop=$root/share/applications/tovrin-orvo.desktop
grep -qx 'Exec="/usr/bin/TovrinOrvo" %f' "$desktop" || fail "desktop entry does not start /usr/bin/TovrinOrvo with the file"
grep -qx 'MimeType=application/x-tovrin-orvo-project;' "$desktop" || fail "desktop entry lacks the project type"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop" || fail "desktop entry invalid"; fi
mime=$root/share/mime/packages/tovrin-orvo.xml
grep -q '<mime-type type="application/x-tovrin-orvo-project">' "$mime" || fail "MIME type missing"
grep -q '<glob pattern="\*.pjd"/>' "$mime" || fail "MIME type lacks the .pjd glob"
if command -v xmllint >/dev/null; then xmllint --noout "$mime" || fail "MIME file is not well-formed"; fi

[ "$("$root/bin/TovrinOrvo" --version)" = "TovrinOrvo $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "--version"

# A user with nothing of the program yet.
home=$stage/home; mkdir -p "$home/Documents" "$stage/tmp"
cp "$image" "$home/Documents/House.pjd"
data="$home/.local/share/Tolvane Corporation/Tovrin Pelvan Orvo450"
env -u ORVO_HOME -u ORVO_COM_REGISTRY HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" TMPDIR="$stage/tmp" QT_QPA_PLATFORM=offscreen ORVO_INSTANCE=install-check \
    "$root/bin/TovrinOrvo" "$home/Documents/House.pjd" >"$stage/out" 2>&1 &
pid=$!
# The engine's access file beside the project shows it open.
for _ in $(seq 1 300); do
  ls "$home/Documents/"*.daf >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || { cat "$stage/out" >&2; fail "the installed program ended at start-up"; }
  sleep 0.1
done
ls "$home/Documents/"*.daf >/dev/null 2>&1 || { cat "$stage/out" >&2; fail "the project did not open"; }
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the installed program ended"
for f in Projects Varnet Pallets Ccf Marrek; do [ -d "$data/$f" ] || fail "data folder $f not made in the per-user folder"; done
[ ! -e "$root/share/tovrin-orvo/Projects" ] || fail "data folders made in the installed share folder"
# The log may hold only the note of the IR library file a fresh user has not got.
if ls "$data"/*.log >/dev/null 2>&1; then
  others=$(tr -d '\r' <"$data"/*.log | awk '/^Line No:/ { if (rec !~ /IRLibrary\.xml/) n++; rec = ""; next } { rec = rec $0 "\n" } END { print n + 0 }')
  [ "$others" = 0 ] || { cat "$data"/*.log >&2; fail "errors logged at start-up"; }
fi
echo "installed tree, desktop entry, MIME type and start-up: ok"
