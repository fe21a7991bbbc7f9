#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
# Each folder lists the folders it may include; the first matching row wins.
set -euo pipefail
root=${1:?source root}
cd "$root"

# folder prefix | allowed include prefixes (space separated)
rules=(
  "platform/|platform/"
  "karst2nt/volume/|karst2nt/volume/ records/"
  "karst2nt/table/|karst2nt/volume/ karst2nt/table/ records/"
  "karst2nt/index/|karst2nt/ records/"
  "records/|"
  "karstx/|karstx/ karst2nt/ records/ platform/com/"
  "app/foundation/|app/foundation/ platform/"
  "app/store/|app/foundation/ app/store/ karstx/core/interface/ records/ platform/"
  "app/model/|app/foundation/ app/store/ app/model/ karstx/core/interface/ records/ platform/"
  "app/compiler/|app/foundation/ app/store/ app/model/ app/compiler/ karstx/core/interface/ records/ platform/"
  "app/convert/|app/foundation/ app/store/ app/model/ app/convert/ karstx/core/interface/ records/ platform/"
  "app/link/|app/foundation/ app/store/ app/model/ app/compiler/ app/link/ karstx/core/interface/ records/ platform/"
  "app/widgets/|app/foundation/ app/store/ app/model/ app/widgets/ karstx/core/interface/ records/ platform/"
  "app/wizards/|app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ karstx/core/interface/ records/ platform/"
  "app/shell/|app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ karstx/core/interface/ records/ platform/"
  "app/ir/|app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/ir/ karstx/core/interface/ records/ platform/"
  "app/rs232/|app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/rs232/ karstx/core/interface/ records/ platform/"
  # The editors: windows and controls over their editing model, the editing
  # model over nothing of its own windows or controls, controls never over
  # the windows. The eight-zone editors use the four-zone sense set-up.
  "app/lunet/model/|app/lunet/model/ app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/ir/ app/rs232/ karstx/core/interface/ records/ platform/"
  "app/lunet/windows/|app/lunet/model/ app/lunet/windows/ app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/ir/ app/rs232/ karstx/core/interface/ records/ platform/"
  "app/lunet/|app/ karstx/core/interface/ records/ platform/"
  "app/sarvel/model/|app/sarvel/model/ app/lunet/model/ app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/ir/ app/rs232/ karstx/core/interface/ records/ platform/"
  "app/sarvel/controls/|app/sarvel/model/ app/sarvel/controls/ app/lunet/model/ app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/ir/ app/rs232/ karstx/core/interface/ records/ platform/"
  "app/sarvel/windows/|app/sarvel/model/ app/sarvel/controls/ app/sarvel/windows/ app/lunet/model/ app/foundation/ app/store/ app/model/ app/compiler/ app/link/ app/widgets/ app/wizards/ app/shell/ app/ir/ app/rs232/ karstx/core/interface/ records/ platform/"
  "app/sarvel/|app/ karstx/core/interface/ records/ platform/"
  "app/|app/ karstx/core/interface/ records/ platform/"
)

bad=0
while IFS= read -r -d '' file; do
  allowed=
  matched=0
  for r in "${rules[@]}"; do
    prefix=${r%%|*}
    if [[ $file == "$prefix"* ]]; then allowed=${r#*|}; matched=1; break; fi
  done
  [ $matched = 1 ] || continue
  while IFS= read -r inc; do
    [ -e "$inc" ] || continue            # a system or generated header
    ok=0
    for a in $allowed; do
      [[ $inc == "$a"* ]] && { ok=1; break; }
    done
    if [ $ok = 0 ]; then
      echo "$file includes $inc, which lies above it"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find platform records karst2nt karstx app -name '*.h' -print0 -o -name '*.cpp' -print0)

exit $bad
