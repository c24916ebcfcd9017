#!/usr/bin/env bash
# Every C or C++ sample in the documents must be a piece of an example, blanks aside. So CI has run them all. Every
# shell sample must start a script of this folder or a program that the project builds.
set -euo pipefail
source "$(dirname "$0")/common.sh"

documents=(README.md docs/*.md)
status=0

# samples LANGUAGE...: prints "FILE:LINE TEXT" for each sample in those languages, its lines joined by LINE_JOIN.
samples() {
  awk -v languages=" $* " -v join="${LINE_JOIN:-}" '
    /^```/ && place { print place, text; place = ""; next }
    place { text = text (text == "" ? "" : join) $0 }
    /^```[a-z]+$/ && index(languages, " " substr($0, 4) " ") { place = FILENAME ":" FNR; text = "" }
  ' "${documents[@]}"
}

examples=$(find examples -name '*.c' -o -name '*.cpp' | sort | xargs cat | tr -d ' \n')
while read -r place sample; do
  [[ $examples == *"$sample"* ]] || { echo "$place: this sample is in no example"; status=1; }
done < <(samples c cpp | awk '{ place = $1; $1 = ""; gsub(/ /, ""); print place, $0 }')

programs=$(find . -name CMakeLists.txt -not -path './build*' -exec sed -n 's/^ *add_executable(\([a-z_]*\) .*/\1/p' {} +)
while read -r place sample; do
  IFS=$'\x1f' read -ra commands <<<"$sample"
  for command in "${commands[@]}"; do
    read -ra words <<<"${command%%#*}"
    while [[ ${words[0]:-} == *=* ]]; do words=("${words[@]:1}"); done
    program=${words[0]:-}
    case $program in
      scripts/*) [[ -x $program ]] ;;
      build/bin/*) grep -qx "${program#build/bin/}" <<<"$programs" ;;
      *) false ;;
    esac || { echo "$place: \"$program\" is neither a script here nor a program that the project builds"; status=1; }
  done
done < <(LINE_JOIN=$'\x1f' samples sh)
exit $status
