#!/usr/bin/env bash
# Checks the layout of all sources and runs clang-tidy over the libraries.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages git clang-format clang-tidy
[[ -f build/compile_commands.json ]] || build default

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
# Each file's count of warnings in system headers is dropped where it is made, so that parallel runs cannot mix it up.
# The release build's flags for optimisation across files are the compiler's own, and mean nothing to clang-tidy.
git ls-files -z 'runtime/*.cpp' 'platform/*.cpp' |
  xargs -0 -n 1 -P "$jobs" bash -c \
    'set -o pipefail; clang-tidy -p build --quiet --extra-arg=-Wno-ignored-optimization-argument "$1" 2>&1 |
      { grep -v " warnings\? generated\.$" || true; }' tidy
