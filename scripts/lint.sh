#!/usr/bin/env bash
# Checks the layout of all sources and runs clang-tidy over the libraries.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages git clang-format clang-tidy
[[ -f build/compile_commands.json ]] || build default

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
git ls-files -z 'runtime/*.cpp' 'platform/*.cpp' |
  xargs -0 -n 1 -P "$jobs" clang-tidy -p build --quiet 2> >(grep -v ' warnings\? generated\.$' >&2)
