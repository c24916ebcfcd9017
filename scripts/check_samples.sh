#!/usr/bin/env bash
# Every C or C++ sample in the documents must be a piece of an example, blanks aside. So CI has run them all.
set -euo pipefail
source "$(dirname "$0")/common.sh"

examples=$(find examples -name '*.c' -o -name '*.cpp' | sort | xargs cat | tr -d ' \n')
status=0
while read -r place sample; do
  [[ $examples == *"$sample"* ]] || { echo "$place: this sample is in no example"; status=1; }
done < <(awk '/^```/ && place { print place, text; place = ""; next }
              place { gsub(/ /, ""); text = text $0 }
              /^```(c|cpp)$/ { place = FILENAME ":" FNR; text = "" }' README.md docs/*.md)
exit $status
