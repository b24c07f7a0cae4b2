#!/usr/bin/env bash
# Runs under mpirun: the diurnal problem spread over the ranks against
# SUNDIALS' own parallel diurnal example called directly, strong and weak
# scaling of the diurnal problem and of the kinetics ensemble, and writes the
# section "Runs over MPI ranks" of bench/RESULTS.md (replacing an earlier
# one). scripts/bench.sh runs it after its own cases. Wall-clock times of
# whole runs (mpirun included), the median of a few runs alternating between
# the sides; the machine's load and core count are recorded beside them.
#   HALVANE_BENCH_MPI_RANKS  rank counts (default "1 2 4 8")
#   HALVANE_BENCH_MPI_REPEAT runs per measurement (default 3)
#   HALVANE_BENCH_SUNDIALS   the prefix of a SUNDIALS built with optimisation:
#                            the comparisons with SUNDIALS run on it as well
set -euo pipefail
cd "$(dirname "$0")/.."

ranks_list=${HALVANE_BENCH_MPI_RANKS:-1 2 4 8}
repeat=${HALVANE_BENCH_MPI_REPEAT:-3}
dir=build/bench-mpi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_TESTS=OFF \
  -DHALVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target halvane-host halvane diurnal kinetics \
  diurnal_direct_mpi >/dev/null
optimised=${HALVANE_BENCH_SUNDIALS:-}
opt_dir=build/bench-mpi-opt
if [ -n "$optimised" ]; then
  cmake -S . -B "$opt_dir" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_TESTS=OFF \
    -DHALVANE_BUILD_BENCH=ON -DSUNDIALS_DIR="$optimised/lib/cmake/sundials" >/dev/null
  cmake --build "$opt_dir" -j "$(nproc)" --target halvane-host halvane diurnal kinetics \
    diurnal_direct_mpi >/dev/null
fi
# The builds to compare with SUNDIALS: "label directory" pairs.
builds=("packaged $dir")
[ -n "$optimised" ] && builds+=("optimised $opt_dir")
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
work="$dir/runs"
mkdir -p "$work"
host="$dir/bin/halvane-host"
mpi=(mpirun -q --oversubscribe --bind-to none)

# The ranks' blocks: px by py, py the largest divisor of the rank count not
# above its square root.
blocks() {
  local p=$1 py=1 d
  for d in $(seq 1 "$p"); do [ $((d * d)) -le "$p" ] && [ $((p % d)) -eq 0 ] && py=$d; done
  echo "$((p / py)) $py"
}
# SUNDIALS' parallel diurnal example, its grid set by its own constants: a
# copy built here for each rank count and library, px by py blocks of a 200
# by 200 grid, the first 4 hours (2 outputs).
example=$(dpkg -L libsundials-dev 2>/dev/null | grep '/cvode/parallel/cvDiurnal_kry_p.c$' || true)
have_example=""
[ -n "$example" ] && command -v mpicc >/dev/null && have_example=yes
# example_for LABEL RANKS: the example's executable for that library and rank count.
example_for() {
  local label=$1 p=$2 px py exe flags=()
  read -r px py < <(blocks "$p")
  exe="$work/cvDiurnal_kry_p_${label}_$p"
  if [ ! -x "$exe" ]; then
    sed -e "s/^#define NPEX .*/#define NPEX $px/" -e "s/^#define NPEY .*/#define NPEY $py/" \
      -e "s/^#define MXSUB .*/#define MXSUB $((200 / px))/" \
      -e "s/^#define MYSUB .*/#define MYSUB $((200 / py))/" \
      -e 's/^#define NOUT .*/#define NOUT 2/' "$example" >"$exe.c"
    [ "$label" = optimised ] && flags=(-I"$optimised/include" -L"$optimised/lib" -Wl,-rpath,"$optimised/lib")
    mpicc -O2 "${flags[@]}" -o "$exe" "$exe.c" -lsundials_cvode -lsundials_nvecparallel -lm
  fi
  echo "$exe"
}

# diurnal_run FILE MX MY COUNT GS: the diurnal run file on an MX by MY grid, COUNT outputs.
diurnal_run() {
  sed -e "s/^mx = .*/mx = $2/" -e "s/^my = .*/my = $3/" -e "s/count = 12/count = $4/" \
    -e "s/^gs_type = .*/gs_type = \"$5\"/" -e 's/^PrintStats = .*/PrintStats = true/' \
    examples/diurnal/diurnal-mpi.toml >"$1"
}
# ensemble_run FILE CELLS
ensemble_run() {
  sed -e "s/^cells = .*/cells = $2/" bench/runs/ensemble-large.toml >"$1"
}
# seconds COMMAND...: wall-clock seconds of one run, its output in $work/last.out
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/last.out" 2>&1
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# timed COMMAND...: the median of $repeat runs
timed() {
  local all=""
  for _ in $(seq "$repeat"); do all="$all $(seconds "$@")"; done
  echo "$all" | median
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
section=$(mktemp)
trap 'rm -f "$section"' EXIT
{
  echo "## Runs over MPI ranks"
  echo
  echo "Written by \`scripts/bench-mpi.sh\` (run $started, commit $(git rev-parse --short HEAD))."
  echo "Wall-clock seconds of whole runs, mpirun's start included, median of $repeat runs;"
  echo "$(nproc) CPUs, shared with other work: the load average is given before and after."
  echo

  echo "### The component against SUNDIALS' parallel vector called directly"
  echo
  echo "The diurnal problem on a 200 x 200 grid (N 80,000), first 4 hours, the same"
  echo "model code and halo exchange on both sides: \`halvane-host\` on"
  echo "\`diurnal-mpi.toml\` at that grid, and \`bench/mpi/diurnal_direct.cpp\`, which"
  echo "calls CVODE with SUNDIALS' parallel vector directly, with the same settings."
  echo "The two take the same steps (the step counts are compared). Sides alternate"
  echo "run by run."
  echo
  diurnal_run "$work/diurnal-same.toml" 200 200 2 CLASSICAL_GS
  echo "| SUNDIALS | ranks | direct, seconds | component, seconds | ratio | steps, direct / component |"
  echo "|---|---|---|---|---|---|"
  for build in "${builds[@]}"; do
    read -r label bdir <<<"$build"
    for p in $ranks_list; do
      d_all="" c_all=""
      for _ in $(seq "$repeat"); do
        d_all="$d_all $(seconds "${mpi[@]}" -np "$p" "$bdir/bin/diurnal_direct_mpi" 200 200 2)"
        d_steps=$(sed -n 's/^result 0 nst \([0-9]*\).*/\1/p' "$work/last.out")
        c_all="$c_all $(seconds "${mpi[@]}" -np "$p" "$bdir/bin/halvane-host" --lib-dir "$bdir/lib" "$work/diurnal-same.toml")"
        c_steps=$(sed -n 's/^nst = \([0-9]*\).*/\1/p' "$work/last.out" | tail -1)
      done
      d=$(echo "$d_all" | median)
      c=$(echo "$c_all" | median)
      echo "| $label | $p | $d | $c | $(awk -v a="$c" -v b="$d" 'BEGIN {printf "%.3f", a / b}') | $d_steps / $c_steps |"
    done
  done
  echo

  if [ -n "$have_example" ]; then
    diurnal_run "$work/diurnal-example.toml" 200 200 2 CLASSICAL_GS
    echo "### The component against SUNDIALS' own parallel diurnal example"
    echo
    echo "The diurnal problem on a 200 x 200 grid (N 80,000), first 4 hours, on px x py"
    echo "blocks of ranks: SUNDIALS' own parallel example (\`cvDiurnal_kry_p.c\`, its"
    echo "block counts and subgrid set to match, built here with \`mpicc -O2\`) against"
    echo "\`halvane-host\` on \`diurnal-mpi.toml\` at that grid, each on the same SUNDIALS."
    echo "Both use SPGMR with the block-diagonal preconditioner on the left,"
    echo "classical Gram-Schmidt and the same tolerances, but not the same problem"
    echo "code: the example has its own f and factors each 2 x 2 block with pivoting,"
    echo "where the problem component solves it in closed form. The ratio therefore"
    echo "holds the difference between the two problem codes as well as the"
    echo "component's cost, and the step counts differ a little: the ratio per step is"
    echo "the one to read."
    echo
    echo "| SUNDIALS | ranks | blocks | example, seconds | steps | component, seconds | steps | ratio | ratio per step |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for build in "${builds[@]}"; do
      read -r label bdir <<<"$build"
      for p in $ranks_list; do
        direct=$(example_for "$label" "$p")
        d_all="" c_all=""
        for _ in $(seq "$repeat"); do
          d_all="$d_all $(seconds "${mpi[@]}" -np "$p" "$direct")"
          d_steps=$(sed -n 's/^nst *= *\([0-9]*\).*/\1/p' "$work/last.out" | tail -1)
          c_all="$c_all $(seconds "${mpi[@]}" -np "$p" "$bdir/bin/halvane-host" --lib-dir "$bdir/lib" "$work/diurnal-example.toml")"
          c_steps=$(sed -n 's/^nst = \([0-9]*\).*/\1/p' "$work/last.out" | tail -1)
        done
        d=$(echo "$d_all" | median)
        c=$(echo "$c_all" | median)
        echo "| $label | $p | $(blocks "$p" | tr ' ' x) | $d | $d_steps | $c | $c_steps | $(awk -v a="$c" -v b="$d" 'BEGIN {printf "%.3f", a / b}') | $(awk -v a="$c" -v b="$d" -v sa="$c_steps" -v sb="$d_steps" 'BEGIN {printf "%.3f", (a / sa) / (b / sb)}') |"
      done
    done
    echo
  fi

  echo "### Strong scaling"
  echo
  echo "The same problem on more ranks. Efficiency: T(1) / (P T(P))."
  echo
  diurnal_run "$work/diurnal-strong.toml" 200 200 2 CLASSICAL_GS
  ensemble_run "$work/ensemble-strong.toml" 100000
  echo "| run | ranks | seconds | speed-up | efficiency |"
  echo "|---|---|---|---|---|"
  for run in diurnal-strong ensemble-strong; do
    t1=""
    for p in $ranks_list; do
      t=$(timed "${mpi[@]}" -np "$p" "$host" --lib-dir "$dir/lib" "$work/$run.toml")
      [ -z "$t1" ] && t1=$t
      case $run in
        diurnal-strong) name="diurnal 200 x 200, first 4 hours" ;;
        *) name="ensemble, 100,000 cells" ;;
      esac
      echo "| $name | $p | $t | $(awk -v a="$t1" -v b="$t" 'BEGIN {printf "%.2f", a / b}') | $(awk -v a="$t1" -v b="$t" -v p="$p" 'BEGIN {printf "%.0f %%", 100 * a / (b * p)}') |"
    done
  done
  echo

  echo "### Weak scaling"
  echo
  echo "The work per rank fixed: 12,500 ensemble cells per rank; a 100 x 100 block"
  echo "of the diurnal grid per rank (first 4 hours). Efficiency: T(1) / T(P)."
  echo
  echo "| run | ranks | size | seconds | efficiency |"
  echo "|---|---|---|---|---|"
  t1=""
  for p in $ranks_list; do
    cells=$((12500 * p))
    ensemble_run "$work/ensemble-weak.toml" "$cells"
    t=$(timed "${mpi[@]}" -np "$p" "$host" --lib-dir "$dir/lib" "$work/ensemble-weak.toml")
    [ -z "$t1" ] && t1=$t
    echo "| ensemble | $p | $cells cells | $t | $(awk -v a="$t1" -v b="$t" 'BEGIN {printf "%.0f %%", 100 * a / b}') |"
  done
  t1=""
  for p in $ranks_list; do
    py=1
    for d in $(seq 1 "$p"); do [ $((d * d)) -le "$p" ] && [ $((p % d)) -eq 0 ] && py=$d; done
    px=$((p / py))
    diurnal_run "$work/diurnal-weak.toml" $((100 * px)) $((100 * py)) 2 CLASSICAL_GS
    t=$(timed "${mpi[@]}" -np "$p" "$host" --lib-dir "$dir/lib" "$work/diurnal-weak.toml")
    [ -z "$t1" ] && t1=$t
    echo "| diurnal | $p | $((100 * px)) x $((100 * py)) | $t | $(awk -v a="$t1" -v b="$t" 'BEGIN {printf "%.0f %%", 100 * a / b}') |"
  done
  echo
  echo "Load average: $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after."
} >"$section"

# The section replaces an earlier one at the end of RESULTS.md, or is appended.
results=bench/RESULTS.md
touch "$results"
kept=$(mktemp)
awk '/^## Runs over MPI ranks$/ {exit} {print}' "$results" >"$kept"
{ cat "$kept"; cat "$section"; } >"$results"
rm -f "$kept"
echo "Wrote the MPI section of $results"
