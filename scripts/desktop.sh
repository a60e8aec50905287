#!/usr/bin/env bash
# Builds the program and opens the desktop window on the settings file
# beside the executable (build/app/TAVO4.INI). What is done already is
# skipped: the package check once the build directory is configured, the
# configuration once it exists; the build itself does only what changed.
# Usage: scripts/desktop.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build_dir" -G Ninja
fi
cmake --build "$build_dir" --target tavo
exec "$build_dir/app/tavo"
