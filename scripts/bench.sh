#!/usr/bin/env bash
# Builds the Google Benchmark programs in a Release build of their own and
# runs them; arguments go to the benchmark program, for example
#   scripts/bench.sh --benchmark_filter=ImageInversion_threads
# The tests do not need this build.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BENCH_BUILD_DIR:-build-bench}
if [ ! -f "$build_dir/build.ninja" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_BENCH=ON -DTAVO_BUILD_TESTS=OFF \
    -DTAVO_BUILD_QT=OFF
fi
cmake --build "$build_dir" --target tavo_bench -j "${BENCH_JOBS:-3}"
exec "$build_dir/bench/tavo_bench" "$@"
