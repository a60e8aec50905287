#!/usr/bin/env bash
# Builds the program and runs it on the shipped default settings and data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target tavo
build/app/tavo
