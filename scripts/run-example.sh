#!/usr/bin/env bash
# The main job, from a fresh machine: install what is missing, build
# (optimised), and run an example through halvane-host. It prints the table of
# t, the solution and its max norm, then the solver's statistics, and writes
# the trajectory to out/NAME.csv and its plot to out/NAME.svg.
#
#   scripts/run-example.sh                 # the stiff-kinetics example
#   scripts/run-example.sh examples/diurnal/diurnal.toml
set -euo pipefail
cd "$(dirname "$0")/.."
run_file=${1:-examples/kinetics/kinetics.toml}
name=$(basename "$run_file" .toml)

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" \
  --target halvane-host halvane kinetics advdiff diurnal decay >/dev/null

mkdir -p out
build/release/bin/halvane-host "$run_file" --csv "out/$name.csv" --plot "out/$name.svg"
echo "Wrote out/$name.csv and out/$name.svg."
