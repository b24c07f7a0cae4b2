#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers, the component's code with coverage) in their own build tree and
# runs each on its seed corpus for a bounded time, all targets at once.
# Fails on any crash, leak, sanitizer report or broken invariant; prints each
# target's execution count.
#   HALVANE_FUZZ_SECONDS   time per target in seconds (default 120)
#   HALVANE_FUZZ_BUILD_DIR build tree (default build/fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${HALVANE_FUZZ_SECONDS:-120}
dir=${HALVANE_FUZZ_BUILD_DIR:-build/fuzz}
cc=${HALVANE_FUZZ_CC:-clang-14}
cxx=${HALVANE_FUZZ_CXX:-clang++-14}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DHALVANE_BUILD_FUZZERS=ON -DHALVANE_BUILD_TESTS=OFF -DHALVANE_BUILD_HOST=OFF >/dev/null
mapfile -t targets < <(grep -v '^$' "$dir/fuzzers.txt")
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets configured" >&2; exit 1; }
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

if command -v llvm-symbolizer-14 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}

# New inputs go to a corpus in the build tree; the committed seeds are only read.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/artifacts"
  "$dir/bin/$t" -max_total_time="$seconds" -max_len=4096 -timeout=120 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    "$dir/corpus/$t" "fuzz/corpus/$t" >"$dir/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
summary=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "---- $t failed; its log ends:" >&2
    tail -n 60 "$dir/$t.log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$t.log" | tail -n 1)
  summary+=("$t: ${runs:-?} executions in ${seconds} s")
done
printf '%s\n' "${summary[@]}" | tee "$dir/execution-counts.txt"
[ "$failed" -eq 0 ] || { echo "fuzz.sh: a fuzz target failed" >&2; exit 1; }
echo "Fuzzing passed."
