#!/usr/bin/env bash
# Builds the project and runs its tests, installing the Debian packages that are missing.
#
# usage: scripts/test.sh [PRESET [CTEST_OPTION...]]     presets: see `ctest --list-presets`
set -euo pipefail
source "$(dirname "$0")/common.sh"

preset=${1:-default}
echo "== $preset"
build "${preset%-switches}"
# Listing the tests starts each program, which would fill the screen if the logs were on by then.
ctest --preset "${preset%-switches}" --show-only >/dev/null
# A test that passes gets no line of its own.
ctest --preset "$preset" --parallel "$jobs" "${@:2}" |
  grep --text --line-buffered -Ev '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
