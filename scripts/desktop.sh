#!/usr/bin/env bash
# Builds the program and opens the desktop window on the settings file
# beside the executable (build/app/TAVO4.INI).
# Usage: scripts/desktop.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" --target tavo
exec "$build_dir/app/tavo"
