#!/usr/bin/env bash
# Builds the fuzzers and runs them side by side, each for SECONDS (default 60).
#
# usage: scripts/fuzz.sh [SECONDS]
#
# Each keeps its log and its corpus, from which the next run goes on, in build-asan/fuzz/. An input that shows a fault is
# saved there too; give its path to the fuzzer in build-asan/bin/ to see the fault again.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds=${1:-60}
folder=build-asan/fuzz
build asan fuzzers
mkdir -p $folder

fuzz() {
  local name=$1
  # With programs this large, the entropic schedule takes more time than the inputs do.
  # The optimiser prints its refusals itself, past the log that the fuzzers keep quiet.
  "build-asan/bin/$name" --seeds="$folder/$name" "$folder/$name" -artifact_prefix="$folder/$name-" \
    -max_total_time="$seconds" -entropic=0 -mutate_depth=3 -timeout=60 -malloc_limit_mb=64 -print_final_stats=1 2>&1 |
    grep -av '^\[GOPT_' >"$folder/$name.log"
}

declare -A processes
for source in tests/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" .cpp)
  fuzz "$name" &
  processes[$name]=$!
done

status=0
for name in "${!processes[@]}"; do
  if wait "${processes[$name]}"; then
    awk -v name="$name" '/^stat::number_of_executed_units/ { all = $2 } /^stat::inputs_that_ran/ { ran = $2 }
      END { print name ": " all " inputs, of which " ran " ran; no finding" }' "$folder/$name.log"
  else
    echo "$name FAILED:"
    grep -v '^#[0-9]' "$folder/$name.log"
    status=1
  fi
done
exit $status
