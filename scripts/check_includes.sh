#!/usr/bin/env bash
# Fails if the headers of the library include each other in a cycle. Its includes name files from runtime/; those of
# the platform lie below it and are left out.
set -euo pipefail
source "$(dirname "$0")/common.sh"

cd runtime
# Each line is "HEADER INCLUDED"; a header that includes nothing of runtime/ stands alone as "HEADER HEADER".
edges=$(find . -name '*.h' -printf '%P\n' | sort | while read -r header; do
  echo "$header $header"
  sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header" | while read -r included; do
    [[ -f $included ]] && echo "$header $included"
  done
done)
if ! report=$(tsort <<<"$edges" 2>&1 >/dev/null) || [[ -n $report ]]; then
  echo "The headers of runtime/ include each other in a cycle:"
  sed -n 's/^tsort: //p' <<<"$report"
  exit 1
fi
echo "The $(find . -name '*.h' | wc -l) headers of runtime/ form no cycle."
