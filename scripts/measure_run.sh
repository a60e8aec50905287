#!/usr/bin/env bash
# Measures the command-line run of the shipped default series (TAVO4.INI:
# 11 x 11 forward spectra of remote sensing reflectance, nothing saved) in a
# Release build: wall time and peak memory as /usr/bin/time -v reports them.
# Usage: scripts/measure_run.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-rel}
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: install the Debian package 'time'" >&2
  exit 1
fi
scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF \
  -DTAVO_BUILD_QT=OFF >/dev/null
cmake --build "$build_dir" --target tavo >/dev/null
/usr/bin/time -v "$build_dir/app/tavo" "$build_dir/app/TAVO4.INI" 2> "$build_dir/time.log"
grep -E 'Elapsed \(wall clock\)|Maximum resident set size|Exit status' "$build_dir/time.log"
