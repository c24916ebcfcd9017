#!/usr/bin/env bash
# Builds and runs the benchmarks, installing the Debian packages that are missing, and prints the table of
# docs/performance.md.
#
# usage: scripts/bench.sh [--brief] [BENCHMARK_OPTION...]     --brief only shows that they run
set -euo pipefail
source "$(dirname "$0")/common.sh"

# Many short repetitions in random order, so that a slow spell of the machine meets a row and its yardstick alike.
options=(--benchmark_min_time=0.1 --benchmark_repetitions=15 --benchmark_enable_random_interleaving)
if [[ ${1:-} == --brief ]]; then
  options=(--benchmark_min_time=0.01)
  shift
fi

{
  build default zvec_runtime
  install_packages libbenchmark-dev
  cmake --preset default --log-level=WARNING -DZVEC_BUILD_BENCHMARKS=ON >/dev/null
  build default runtime_bench optimiser_bench
} >&2
build/bin/runtime_bench "${options[@]}" "$@"
