#!/usr/bin/env bash
# Installs the project into a temporary folder, then builds and runs the examples against that copy alone.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages pkg-config
build default zvec_runtime
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build --prefix "$work/prefix" >/dev/null

echo "With pkg-config:"
export PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name zvec.pc)")
cc -std=c99 examples/minimal.c $(pkg-config --cflags --libs zvec) -o "$work/minimal"
LD_LIBRARY_PATH=$(pkg-config --variable=libdir zvec) "$work/minimal"

echo "With the CMake package:"
cmake -S examples -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/examples" --parallel "$jobs" >/dev/null
"$work/examples/minimal"
