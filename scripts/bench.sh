#!/usr/bin/env bash
# Builds the benchmarks in release mode (build/bench), runs every case, and
# rewrites bench/RESULTS.md. Arguments go to halvane_bench, e.g. a list of
# case names (see `build/bench/bin/halvane_bench --list`) or `--pairs 7`.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build/bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DHALVANE_BUILD_BENCH=ON \
  -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_HOST=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target halvane_bench halvane

tables=$(mktemp)
trap 'rm -f "$tables"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
# Instruction counts too, where valgrind is installed (it is in install-deps.sh).
extra=()
command -v valgrind >/dev/null && extra+=(--instructions)
"$dir/bin/halvane_bench" "${extra[@]}" "$@" >"$tables"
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
# Benchmarks: the component against SUNDIALS called directly

Written by \`scripts/bench.sh\` (run $started, commit $commit); do not edit by hand.
The section *Costs found and fixed* at the end comes from \`bench/findings.md\`.

## How it was measured

Each case runs the same model code on both sides: a problem component
providing the problem port (the component side, reached as a driver
component reaches it: \`libhalvane.so\` loaded by the framework, the solver's
"ODESolver" port obtained from the framework and narrowed to \`CvodePort\`, the
problem component connected to the solver's problem port; the in-process
framework keeps its use counts but not the record of every call that tests
read), and SUNDIALS 6's
CVODE called directly with callbacks that call the same model functions:
the example problems' models (\`examples/*/*_model.cpp\`, options in
\`bench/models/Problems.h\`). Both sides use BDF with Newton iteration, the same linear
solver, tolerances, output times and the same optional inputs (maximum order
5, at most 500 steps per call, 10 warnings of t + h = t, no step limits).

- **One integration** is: setup (component: \`setup\`; direct: vectors,
  \`CVodeCreate\`, \`CVodeInit\`, tolerances, linear solver), one integration
  call per output time, and free. The property store is configured once, as a
  driver does; the SUNDIALS context of the direct side is created once per
  process, as the component's integrator layer does.
- **Time**: CPU time of the process (\`CLOCK_PROCESS_CPUTIME_ID\`; wall-clock
  ratios alongside). A pair is one sample of each side: as many integrations
  as fill about 0.25 s (one for the large cases). Within a pair the two sides
  take turns in short stretches, so that the machine's drift falls on both
  alike: blocks of about 5 ms of integrations in the small cases, and call by
  call (setup, each output time, free) in the large ones; which side goes
  first alternates from pair to pair. The table gives the median of the
  pairwise ratios component/direct with their minimum and maximum, after one
  untimed integration of each side.
- **Layout**: the installed SUNDIALS is built without optimisation and keeps
  its loop variables on the stack; where those addresses fall against the
  vectors' (modulo 4 KiB) moves its large cases by several per cent (the
  direct side run 2 KiB deeper on the stack ran 6 % slower than itself). Each
  pair therefore runs both sides at one extra stack depth, the pairs spread
  over 4 KiB. glibc's mmap threshold is fixed at 128 KiB (\`mallopt\`), so
  that both sides get their large vectors the same way. The control rows put
  SUNDIALS called directly on both sides: their spread is what the method
  reads when there is no difference. On this machine that is about ±2 % for
  the small cases and ±5 % for the large, memory-bound ones; a ratio of the
  large cases is therefore no finer than that.
- **Instructions**: for the small cases, where the per-call costs show and
  the time ratios are noisiest, the instructions of a fixed number of
  integrations of each side, counted by callgrind (\`valgrind
  --tool=callgrind\`, collection switched on around the integrations only).
  They are deterministic and give the overhead without the machine's noise;
  they do not weigh cache misses or mispredicted indirect calls.
- **Counters** (NST, NFE, NNI, NETF, NJE or NPE, NLI) come from the observed
  integration of each side's own process (see *Peak memory*): the component's from its "iopt" array, the direct side's from the
  \`CVodeGet...\` functions. NFE counts every evaluation of f on both sides
  (including difference-quotient Jacobians and Jacobian-vector products, and
  the diagonal solver's). The component's layer evaluates f once more, when
  the integrator is created, and counts it: that is the only difference
  expected.
- **Allocations**: the bench executable replaces \`malloc\`, \`calloc\`,
  \`realloc\` and the aligned variants (operator new goes through them) and
  counts calls during that observed integration; "during the integration
  calls" covers only \`solve\` or \`CVode\`, "per integration" setup to free.
  SUNDIALS itself allocates a few blocks inside its first integration call
  (the linear solver's saved Jacobian, for instance); "the component's own"
  is what the component side allocates there beyond that.
- **Peak memory**: each side runs in a fresh process of its own (the bench
  re-executes itself) doing one sample's integrations, the last of them
  observed for the counters and allocations above, and reports its own peak
  resident set (\`VmHWM\` of \`/proc/self/status\`; \`wait4\`'s \`ru_maxrss\`
  would also count what the child shared with the parent before its exec). The component side's process also
  holds the component library and the framework's instances, which a process
  of 4 MiB shows as a ratio well above 1.

Sizes. The band cases use long, narrow grids, since the band factorisation
costs about N times the half-bandwidth squared: 10x5 (N 50), 8,000x5
(N 40,000) and 500,000x2 (N 1,000,000). With this SUNDIALS build the last one
takes about 20 s to t = 1e-3 (46 steps), so that is where it stops. The
diurnal case at 200x200 (N 80,000) takes about 70 s per integration for the
whole day, minutes per case with the pairs and the memory runs; it covers the
first four hours (two outputs, about 16 s). The decay chain with the
diagonal solver has N 1,000,000 and outputs at 0.01, 0.1 and 1. The
many-small case runs the stiff kinetics to t = 0.4 (57 steps) 10,000 times,
setup, solve and free each time.

Figures are ratios from one run on a shared machine whose speed drifts from
minute to minute (about ±15 % for the same binary); only the interleaved
ratios mean something, the absolute times do not travel. The counters are
deterministic and are compared exactly.

## Machine

- CPU: $cpu, $cpus CPUs${hypervisor:+, virtual machine ($hypervisor)}; $caches
- Memory: $memory; load average $load_before at the start, $load_after at the end
- $(uname -sr); $compiler, \`-O3\` (CMake Release); SUNDIALS $sundials (Debian package)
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
