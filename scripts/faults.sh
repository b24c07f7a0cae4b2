#!/usr/bin/env bash
# The fault campaign, against a built tree: full disks for every output kind,
# every signal that ends the host during integration and during plotting,
# memory limits stepped through each linear solver's first solve, descriptor
# limits, and (with MPI) a rank killed. One line per case, "pass" or "fail",
# then a count; exit 1 if any case failed. Not part of scripts/test.sh: it
# mounts file systems (as root) and takes a few minutes.
#
#   scripts/faults.sh [BUILD]      # BUILD: default build/release
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
host=$build/bin/halvane-host
export HALVANE_LIB_DIR=$build/lib
[ -x "$host" ] || { echo "faults.sh: no $host; build first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/halvane-faults-XXXXXX")
mounted=()
cleanup() {
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
report() {  # report OK CASE DETAIL
  if [ "$1" = 1 ]; then
    passed=$((passed + 1))
    printf 'pass  %-44s %s\n' "$2" "$3"
  else
    failed=$((failed + 1))
    printf 'FAIL  %-44s %s\n' "$2" "$3"
  fi
}

# Run files. advdiff writes many rows (a large output); kinetics runs long.
cat >"$work/rows.toml" <<'EOF'
libraries = ["libhalvane.so", "libadvdiff.so"]
[instances]
solver = "Halvane"
problem = "AdvectionDiffusion"
[connections]
"host.ODESolver" = "solver.ODESolver"
"host.ProblemSetup" = "problem.ProblemSetup"
"solver.Band" = "problem.Band"
[problem]
mx = 10
my = 5
[solver]
LinearSolver = "BAND"
UseDefaultJac = false
[output]
linear = { first = 0.01, step = 0.01, count = 2000 }
EOF
sed 's/count = 2000/count = 4000000/' "$work/rows.toml" >"$work/long.toml"

# The error lines of a run: exactly one, the host's own.
one_host_line() { [ "$(grep -c . "$1")" -ge 1 ] && [ "$(grep -c '^halvane-host: ' "$1")" = 1 ] &&
  tail -n 1 "$1" | grep -q '^halvane-host: '; }

# --- A full disk for every output kind -------------------------------------
# A 64 KiB tmpfs holding a good earlier file, when mounting works (root);
# otherwise a file-size limit with SIGXFSZ ignored, as a full disk sends none.
disk=$work/disk
mkdir -p "$disk"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
  mounted+=("$disk")
  how="64 KiB tmpfs"
  limit=""
else
  how="ulimit -f 48"
  limit="trap '' XFSZ; ulimit -f 48;"
fi
for kind in csv h5 svg png pdf; do
  rm -rf "${disk:?}"/* 2>/dev/null
  target=$disk/keep.$kind
  head -c 20000 /dev/urandom >"$target"
  before=$(sha256sum <"$target")
  case $kind in csv) option=--csv ;; h5) option=--h5 ;; *) option=--plot ;; esac
  # Fill the rest, so that the new file cannot be written whole.
  head -c 40000 /dev/zero >"$disk/filler" 2>/dev/null
  bash -c "$limit exec \"$host\" \"$work/rows.toml\" $option \"$target\"" \
    >/dev/null 2>"$work/err"
  rc=$?
  left=$(find "$disk" -name "keep.$kind.*" | wc -l)
  ok=0
  [ $rc = 1 ] && one_host_line "$work/err" && [ "$(sha256sum <"$target")" = "$before" ] &&
    [ "$left" = 0 ] && ok=1
  report $ok "full disk ($how): $kind" "exit $rc, $(tail -n 1 "$work/err" | cut -c1-70)"
done

# --- Every ending signal during integration and during plotting -------------
wait_for() {  # wait_for GLOB SECONDS: until a file matching GLOB exists
  local i
  for ((i = 0; i < $2 * 20; ++i)); do
    compgen -G "$1" >/dev/null && return 0
    sleep 0.05
  done
  return 1
}
signal_case() {  # signal_case NAME WHEN
  local name=$1 when=$2 dir=$work/sig-$1-$2 tmp pid rc left
  mkdir -p "$dir/tmp"
  if [ "$when" = integration ]; then
    (cd "$dir" && exec env TMPDIR="$dir/tmp" "$host" "$work/long.toml" --csv out.csv >/dev/null 2>&1) &
    pid=$!
    wait_for "$dir/out.csv.*" 10
    sleep 0.3
  else
    # A gnuplot that takes its time, so that the signal comes while it runs.
    mkdir -p "$dir/bin"
    printf '#!/bin/sh\ncat >/dev/null\nsleep 5\n' >"$dir/bin/gnuplot"
    chmod +x "$dir/bin/gnuplot"
    (cd "$dir" && exec env PATH="$dir/bin:$PATH" TMPDIR="$dir/tmp" \
      "$host" "$work/rows.toml" --plot out.svg >/dev/null 2>&1) &
    pid=$!
    wait_for "$dir/out.svg.*" 10
    sleep 1
  fi
  kill -s "$name" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null  # the shell's own note of the signal is not a case's line
  rc=$?
  sleep 0.2
  left=$(find "$dir" -mindepth 1 -not -path "$dir/bin*" -not -path "$dir/tmp" | wc -l)
  local ok=0
  [ "$rc" -gt 128 ] && [ "$left" = 0 ] && ok=1
  report $ok "SIG$name during $when" "exit $rc, $left files left"
}
for s in INT TERM HUP PIPE ABRT QUIT ALRM USR1 USR2 XFSZ XCPU VTALRM PROF; do
  signal_case $s integration
done
for s in INT TERM HUP QUIT USR1; do
  signal_case $s plotting
done

# --- Memory limits through each linear solver's first solve ------------------
# Address-space limits stepped from where the host cannot start up to where
# the first solve has all it needs; every run ends with a result, or exit 1
# and one line; none ends by a signal.
memory_run_file() {  # memory_run_file SOLVER
  case $1 in
    DENSE | BAND | KLU)
      local port=DenseJacobian n=2000
      [ "$1" = KLU ] && n=30000
      [ "$1" = BAND ] && port=Band
      [ "$1" = KLU ] && port=Sparse
      printf '%s\n' 'libraries = ["libhalvane.so", "libchain.so"]' \
        '[instances]' 'solver = "Halvane"' 'problem = "ReactionChain"' '[connections]' \
        '"host.ODESolver" = "solver.ODESolver"' '"host.ProblemSetup" = "problem.ProblemSetup"' \
        "\"solver.$port\" = \"problem.$port\"" '[problem]' "n = $n" '[solver]' \
        "LinearSolver = \"$1\"" 'UseDefaultJac = false' '[output]' 'times = [0.01]'
      ;;
    DIAG)
      printf '%s\n' 'libraries = ["libhalvane.so", "libdecay.so"]' \
        '[instances]' 'solver = "Halvane"' 'problem = "DecayChain"' '[connections]' \
        '"host.ODESolver" = "solver.ODESolver"' '"host.ProblemSetup" = "problem.ProblemSetup"' \
        '"solver.Diag" = "problem.Diag"' '[problem]' 'n = 200000' '[solver]' \
        'LinearSolver = "DIAG"' '[output]' 'times = [1.0]'
      ;;
    *)
      printf '%s\n' 'libraries = ["libhalvane.so", "libdiurnal.so"]' \
        '[instances]' 'solver = "Halvane"' 'problem = "DiurnalKinetics"' '[connections]' \
        '"host.ODESolver" = "solver.ODESolver"' '"host.ProblemSetup" = "problem.ProblemSetup"' \
        '"solver.Spgmr" = "problem.Spgmr"' '[problem]' 'mx = 200' 'my = 200' '[solver]' \
        "LinearSolver = \"$1\"" 'pretype = "LEFT"' 'itol = "SS"' 'reltol = 1.0e-5' \
        '[output]' 'times = [7200.0]'
      ;;
  esac
}
for solver in DENSE BAND DIAG SPGMR SPBCGS SPTFQMR SPFGMR PCG KLU; do
  memory_run_file $solver >"$work/mem.toml"
  # In kB: from, to, step. The dense and band matrices of 2000 equations are
  # 32 MB each; the Krylov solvers' vectors of 80000 equations 0.64 MB; KLU's
  # 30000 equations take about 80 MB.
  case $solver in
    DENSE | BAND) range="40000 400000 5000" ;;
    KLU) range="40000 200000 4000" ;;
    *) range="40000 120000 1000" ;;
  esac
  read -r from to step <<<"$range"
  crashes=0 results=0 lines=0 other=0 worst=""
  for ((kb = from; kb <= to; kb += step)); do
    { bash -c "ulimit -v $kb; exec \"$host\" \"$work/mem.toml\"" >/dev/null 2>"$work/err"; } 2>/dev/null
    rc=$?
    if [ $rc = 0 ]; then
      results=$((results + 1))
    elif [ $rc = 1 ] && one_host_line "$work/err"; then
      lines=$((lines + 1))
    elif [ $rc = 127 ]; then
      other=$((other + 1))  # the loader itself found no room: before the host runs
    else
      crashes=$((crashes + 1))
      worst="$worst ${kb}k:$rc"
    fi
  done
  ok=0
  [ $crashes = 0 ] && ok=1
  report $ok "memory limits: $solver" \
    "$((from / 1000))-$((to / 1000)) MB by $((step / 1000)): $results results, $lines one-line failures, $other before main, $crashes others$worst"
done

# --- Descriptor limits --------------------------------------------------------
# From 3 to 12 descriptors, with each output kind: a result, or exit 1 and one
# line that names the shortage.
for kind in csv h5 svg; do
  case $kind in csv) option=--csv ;; h5) option=--h5 ;; *) option=--plot ;; esac
  bad=0 runs=0 detail=""
  for n in 3 4 5 6 7 8 9 10 11 12; do
    dir=$work/fd-$kind-$n
    mkdir -p "$dir"
    (cd "$dir" && bash -c "for fd in \$(ls /proc/\$\$/fd); do [ \$fd -gt 2 ] && eval \"exec \$fd<&-\"; done
      ulimit -n $n; exec \"$host\" \"$work/rows.toml\" $option out.$kind" >/dev/null 2>"$work/err")
    rc=$?
    runs=$((runs + 1))
    if [ $rc = 0 ]; then continue; fi
    if [ $rc = 1 ] && one_host_line "$work/err" && grep -q 'Too many open files' "$work/err"; then
      continue
    fi
    [ $rc = 127 ] && grep -q 'Too many open files\|Error 24' "$work/err" && continue
    bad=$((bad + 1))
    detail="$detail n=$n:$rc:$(tail -n 1 "$work/err" | cut -c1-60)"
  done
  ok=0
  [ $bad = 0 ] && ok=1
  report $ok "descriptor limits: $kind" "$runs limits, $bad misleading or crashed$detail"
done

# --- A rank killed ------------------------------------------------------------
descendants() {  # descendants PID: every process under PID
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
if command -v mpirun >/dev/null && [ -f "$build/lib/libhalvane_mpi.so" ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
  dir=$work/rank
  mkdir -p "$dir"
  sed 's/count = 12/count = 100000/' "$root/examples/diurnal/diurnal-mpi.toml" >"$dir/run.toml"
  (cd "$dir" && exec timeout 120 mpirun --oversubscribe --mca mpi_yield_when_idle 1 -np 2 \
    -x HALVANE_LIB_DIR "$host" run.toml --csv out.csv >/dev/null 2>"$work/err") &
  job=$!
  wait_for "$dir/out.csv.*" 20
  sleep 1
  # The last of the ranks this job started, by its id.
  rank=""
  for p in $(descendants $job); do
    [ "$(cat /proc/$p/comm 2>/dev/null)" = halvane-host ] && rank=$p
  done
  [ -n "$rank" ] && kill -9 "$rank"
  start=$SECONDS
  wait $job 2>/dev/null
  rc=$?
  took=$((SECONDS - start))
  sleep 0.5
  left=$(find "$dir" -name 'out.csv*' | wc -l)
  ok=0
  [ $rc != 0 ] && [ $rc != 124 ] && [ $took -lt 60 ] && [ "$left" = 0 ] && ok=1
  report $ok "a rank killed (SIGKILL, 2 ranks)" "mpirun exit $rc after ${took} s, $left files left"
else
  echo "skip  a rank killed: no MPI in this build"
fi

echo "$passed passed, $failed failed"
[ $failed = 0 ]
