#!/usr/bin/env bash
# Builds the project and runs its tests, installing the Debian packages that are missing.
#
# usage: scripts/test.sh [PRESET [CTEST_OPTION...]]     presets: see `cmake --list-presets`
set -euo pipefail
source "$(dirname "$0")/common.sh"

preset=${1:-default}
build "$preset"
ctest --preset "$preset" --parallel "$jobs" "${@:2}"
