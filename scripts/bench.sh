#!/usr/bin/env bash
# Builds the benchmarks in release mode and rewrites bench/RESULTS.md; what
# they measure and how is bench/README.md. Arguments go to halvane_bench
# (case names, --pairs N); with none, the other solvers are compared too.
# --peers alone reruns only the comparisons with other solvers and replaces
# their section of bench/RESULTS.md, saying when and at which commit.
#   HALVANE_BENCH_SUNDIALS  the prefix of a SUNDIALS built with optimisation:
#     the cases run against it as well (build/bench-opt), and each side on
#     each library against the optimised direct side (bench/builds/).
#   HALVANE_BENCH_SUNDIALS_FLAGS  how that SUNDIALS was compiled, for the record.
#   HALVANE_BENCH_BUILD_CASES     the cases of that comparison (a default set).
set -euo pipefail
cd "$(dirname "$0")/.."

# What only the benchmarks need: SciPy and Boost for the other solvers,
# OpenBLAS for the LAPACK cases (the component loads it on demand). Never
# part of the test run.
bench_packages=(python3-scipy libboost-dev libopenblas-dev)
missing=()
for p in "${bench_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
# One thread for OpenBLAS, in the component's LAPACK cases and under SciPy.
export OPENBLAS_NUM_THREADS=1

dir=build/bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_BENCH=ON \
  -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_HOST=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target halvane_bench halvane odeint_kinetics odeint_hydrogen \
  hydrogen_c

if [ "${1:-}" = "--peers" ]; then
  peers=$(mktemp)
  trap 'rm -f "$peers"' EXIT
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  started=$(date -u '+%Y-%m-%d %H:%M UTC')
  /usr/bin/python3 bench/peers/run_peers.py "$dir/bin" >"$peers"
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  # The section runs from its heading to the next second-level one.
  /usr/bin/python3 - "$peers" "$started" "$commit" "$load_before" "$load_after" <<'PY'
import sys
peers, started, commit, before, after = sys.argv[1:]
text = open("bench/RESULTS.md").read()
start = text.index("### Other solvers on the same problems")
end = text.index("\n## ", start) + 1
body = open(peers).read().rstrip("\n")
note = ("\n\nThis section alone was rerun by `scripts/bench.sh --peers` (run %s, commit %s; "
        "load average %s at the start, %s at the end).\n\n" % (started, commit, before, after))
head, rest = body.split("\n", 1)
open("bench/RESULTS.md", "w").write(text[:start] + head + note + rest.lstrip("\n") + "\n\n" + text[end:])
PY
  echo "Wrote the other solvers' section of bench/RESULTS.md"
  exit 0
fi
optimised=${HALVANE_BENCH_SUNDIALS:-}
opt_dir=build/bench-opt
if [ -n "$optimised" ]; then
  cmake -S . -B "$opt_dir" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_BENCH=ON \
    -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_HOST=OFF \
    -DSUNDIALS_DIR="$optimised/lib/cmake/sundials" >/dev/null
  cmake --build "$opt_dir" -j "$(nproc)" --target halvane_bench halvane
fi

tables=$(mktemp)
trap 'rm -f "$tables"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
# Instruction counts too, where valgrind is installed (it is in install-deps.sh).
extra=()
command -v valgrind >/dev/null && extra+=(--instructions)
if [ -n "$optimised" ]; then
  {
    echo "### Against SUNDIALS built with optimisation"
    echo
    echo "Both sides on the SUNDIALS of \`$optimised\`, in one process."
    echo
    # Callgrind cannot run AVX-512 code: where the library holds some, the
    # counting runs fail and the table shows no count.
    "$opt_dir/bin/halvane_bench" "${extra[@]}" --target 1.02 "$@" | sed 's/^### /#### /'
    echo
    echo "#### Each side on each library"
    echo
    echo "Each side alone in a process of its own, on SUNDIALS as Debian packages it and"
    echo "as built with optimisation, against SUNDIALS built with optimisation called"
    echo "directly: the median of the per-round ratios (minimum and maximum)."
    echo "Separate processes spread wider than the interleaved pairs above."
    echo
    # The cases of a few seconds at most (HALVANE_BENCH_BUILD_CASES to choose).
    read -r -a cases <<<"${HALVANE_BENCH_BUILD_CASES:-kinetics-own-jac kinetics-cvode-jac advdiff-50 advdiff-50x50 advdiff-40k diurnal-10 diurnal-100 diag-1m chain-klu-1000 many-small}"
    [ $# -gt 0 ] && cases=("$@")
    /usr/bin/python3 bench/builds/compare_builds.py --plot bench/builds/each-library.png \
      "$dir/bin" "$opt_dir/bin" 3 "${cases[@]}"
    echo
    echo "![Each side on each library against SUNDIALS built with optimisation](builds/each-library.png)"
    echo
    echo "### Against SUNDIALS as Debian packages it"
    echo
  } >"$tables"
fi
"$dir/bin/halvane_bench" "${extra[@]}" "$@" | sed "${optimised:+s/^### /#### /}" >>"$tables"
if [ $# -eq 0 ]; then
  echo >>"$tables"
  # Debian's Python, whose SciPy the packages above installed.
  /usr/bin/python3 bench/peers/run_peers.py "$dir/bin" >>"$tables"
  # The Python package (bench/python/), which needs the host's layers: built
  # in a release configuration of its own.
  python_dir=build/bench-python
  cmake -S . -B "$python_dir" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$python_dir" -j "$(nproc)" --target _halvane halvane-host
  echo >>"$tables"
  /usr/bin/python3 bench/python/run_python_bench.py "$python_dir" >>"$tables"
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
cpus=$(nproc)
caches=$(lscpu | sed -n 's/^\(L[123][a-z]* cache\): *\(.*\)/\1 \2/p' | paste -sd ';' - | sed 's/;/; /g')
hypervisor=$(lscpu | sed -n 's/^Hypervisor vendor: *//p')
memory=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
sundials=$(dpkg-query -W -f='${Version}' libsundials-dev 2>/dev/null || echo unknown)
compiler=$(c++ --version | head -1)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)

{
  cat <<HEAD
# Benchmarks: the component against SUNDIALS called directly, and other solvers

Written by \`scripts/bench.sh\` (run $started, commit $commit); do not edit by hand.
The description of the method below is \`bench/README.md\`; the section
*Costs found and fixed* at the end comes from \`bench/findings.md\`.

HEAD
  sed -n '/^## How it was measured$/,$p' bench/README.md
  cat <<HEAD

## Machine

- CPU: $cpu, $cpus CPUs${hypervisor:+, virtual machine ($hypervisor)}; $caches
- Memory: $memory; load average $load_before at the start, $load_after at the end
- $(uname -sr); $compiler, \`-O3\` (CMake Release); SUNDIALS $sundials (Debian package)${optimised:+; and SUNDIALS $(sed -n 's/.*PACKAGE_VERSION "\(.*\)".*/\1/p' "$optimised/lib/cmake/sundials/SUNDIALSConfigVersion.cmake" | head -1) built with optimisation in \`$optimised\`${HALVANE_BENCH_SUNDIALS_FLAGS:+ (\`$HALVANE_BENCH_SUNDIALS_FLAGS\`)}}
- The installed SUNDIALS libraries are built without optimisation (their loops
  keep every variable on the stack), so SUNDIALS' own work is several times
  slower than in an optimised build and the component's fixed costs weigh
  correspondingly less here than they would against an optimised SUNDIALS.

## Results

HEAD
  cat "$tables"
  echo
  if [ -f bench/findings.md ]; then
    cat bench/findings.md
  fi
} >bench/RESULTS.md
echo "Wrote bench/RESULTS.md"
# The runs over MPI ranks add their section, where mpirun is there.
if command -v mpirun >/dev/null; then
  scripts/bench-mpi.sh
fi
