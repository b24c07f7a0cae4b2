#!/usr/bin/env bash
# The whole test suite, from a fresh machine: install, configure and build the
# normal and the sanitizer configuration, and run every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
build() {  # build DIR cmake-args...
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -j "$jobs"

build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DHALVANE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# Bounded fuzzing of the property store and the component's life cycle.
scripts/fuzz.sh
# The examples under valgrind's memcheck.
scripts/memcheck.sh

echo "All tests passed."
