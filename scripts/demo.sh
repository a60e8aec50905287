#!/usr/bin/env bash
# Builds the program and runs the example settings file TAVO4_demo.INI: a
# forward series over C[0] (1, 3, 5 ug/l) and C_Y (0.1, 0.3, 0.5 1/m) in which
# every simulated spectrum is inverted again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target tavo
build/app/tavo build/app/TAVO4_demo.INI
echo
echo "Results in build/app/results_demo/:"
echo "  B1.fwd .. B9.fwd   simulated spectra        CHANGES.TXT  their parameter values"
echo "  B1.inv .. B9.inv   simulated and fitted     FITPARS.TXT  fitted values, errors, statistics"
echo "  TAVO4.INI          the settings of the run"
