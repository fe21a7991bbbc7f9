#!/usr/bin/env bash
# Fails when README.md or a document in docs/ names a repository path that
# does not exist: a markdown link target, or a word in backticks that starts
# with a top-level folder of the repository or carries a folder and a source
# extension (a source file named from its folder). Words with patterns or
# placeholders (*, <, >, $, {) are not paths.
set -euo pipefail
root=${1:?source root}
cd "$root"

tops=$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f\n' | sort | paste -sd'|')
exts='h|hpp|cpp|cc|c|cmake|sh|py'
status=0

# exists PATH: the file or folder, or (for a name without extension) a file
# of that stem, as a header and its source are named together.
exists() {
  local p=$1
  [[ -e $p ]] && return 0
  compgen -G "$p.*" >/dev/null && return 0
  return 1
}

# slugs FILE: the anchors its headings give, as the markdown renderer makes them.
slugs() {
  grep -E '^#+ ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

check() { # doc word base
  local doc=$1 word=$2 base=$3 p anchor=
  [[ $base == link && $word == *#* ]] && anchor=${word#*#}
  word=${word%%#*}
  if [[ $base == link && -z $word && -n $anchor ]]; then word=$(basename "$doc"); fi
  word=${word%[.,;:)]}
  word=${word#./}
  [[ -z $word || $word == *[\*\<\>\$\{\}\|\"]* || $word == *://* || $word == /* ]] && return 0
  if [[ $base == link ]]; then
    p=$(realpath -m --relative-to=. "$(dirname "$doc")/$word")
  else
    if [[ $word =~ ^($tops)/ ]]; then p=$word
    elif [[ $word == */* && $word =~ \.($exts)$ ]]; then p=$word
    else return 0; fi
  fi
  p=${p%/}
  set +f
  if ! exists "$p"; then
    echo "$doc: names '$2', which does not exist"
    status=1
  elif [[ -n $anchor && -f $p ]] && ! slugs "$p" | grep -qxF -- "$anchor"; then
    echo "$doc: links to '$2', a heading $p does not have"
    status=1
  fi
  set -f
}

docs=(README.md docs/*.md)
set -f # words are never globbed
for doc in "${docs[@]}"; do
  [[ -f $doc ]] || continue
  # Fenced code blocks and indented command blocks are left out.
  text=$(awk '/^```/{f=!f; next} !f && !/^    [^-]/' "$doc")
  while IFS= read -r span; do
    for w in $span; do check "$doc" "$w" code; done
  done < <(grep -oP '`[^`]+`' <<<"$text" | sed 's/^`//; s/`$//')
  while IFS= read -r target; do
    check "$doc" "$target" link
  done < <(grep -oP '\]\(\K[^)\s]+' <<<"$text")
done
exit $status
