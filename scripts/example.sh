#!/usr/bin/env bash
# Builds and runs the examples, installing the Debian packages that are missing. The camera's picture is left in
# build/camera.png.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build default minimal tour camera
for example in minimal tour "camera build/camera.png"; do
  printf '\n$ build/bin/%s\n' "$example"
  build/bin/$example
done
