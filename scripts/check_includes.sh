#!/usr/bin/env bash
# Fails if headers include each other in a cycle, in runtime/ or in platform/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The folders that includes are looked up in: those of the library, and those that platform/ gives its users.
include_dirs=(runtime platform platform/*/include platform/*/host/include)

# The file that `#include "NAME"` means, if it is one of the project's.
resolve() {
  local dir
  for dir in "${include_dirs[@]}"; do
    [[ -f $dir/$1 ]] && { echo "$dir/$1"; return; }
  done
}

# Each line is "HEADER INCLUDED"; a header that includes nothing of the project's stands alone as "HEADER HEADER".
edges() {
  local header included
  find runtime platform -name '*.h' | sort | while read -r header; do
    echo "$header $header"
    sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header" | while read -r included; do
      included=$(resolve "$included")
      [[ -z $included ]] || echo "$header $included"
    done
  done
}

if ! report=$(edges | tsort 2>&1 >/dev/null) || [[ -n $report ]]; then
  echo "Headers include each other in a cycle:"
  sed -n 's/^tsort: //p' <<<"$report"
  exit 1
fi
echo "The $(find runtime platform -name '*.h' | wc -l) headers of runtime/ and platform/ form no cycle."
