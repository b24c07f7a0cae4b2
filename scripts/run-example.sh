#!/usr/bin/env bash
# The main job, from a fresh machine: install what is missing, build
# (optimised), and run an example through halvane-host. It prints the table of
# t, the solution and its max norm, then the solver's statistics, and writes
# the trajectory to OUTDIR/NAME.csv and its plot to OUTDIR/NAME.svg (for an
# ensemble: every cell's final state, and their picture against the cell).
#
#   scripts/run-example.sh [RUNFILE [OUTDIR]]
#   scripts/run-example.sh                 # the stiff-kinetics example, into out/
#   scripts/run-example.sh examples/diurnal/diurnal.toml
#
# RUNFILE and OUTDIR (default: out) are taken relative to the directory the
# script is run from, wherever the script itself lies.
#
# HALVANE_EXAMPLE_HOST=PROGRAM runs that halvane-host instead, without
# installing or building anything (the test suite runs the script so).
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

absolute() {  # absolute PATH: PATH against the caller's directory
  case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$here/$1" ;;
  esac
}

if [ $# -ge 1 ]; then
  run_file=$(absolute "$1")
else
  run_file=$root/examples/kinetics/kinetics.toml
fi
out_dir=$(absolute "${2:-out}")
name=$(basename "$run_file" .toml)
if [ ! -r "$run_file" ]; then
  echo "run-example.sh: cannot read $run_file" >&2
  exit 2
fi

cd "$root"
host=${HALVANE_EXAMPLE_HOST:-}
if [ -z "$host" ]; then
  scripts/install-deps.sh
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # halvane_examples: every example component.
  cmake --build build/release -j "$(nproc)" \
    --target halvane-host halvane halvane_examples >/dev/null
  host=build/release/bin/halvane-host
fi

mkdir -p "$out_dir"
"$host" "$run_file" --csv "$out_dir/$name.csv" --plot "$out_dir/$name.svg"
echo "Wrote $out_dir/$name.csv and $out_dir/$name.svg."
