#!/usr/bin/env bash
# The whole test suite, from a fresh machine: install, configure and build the
# normal and the sanitizer configuration, and run every test through CTest;
# then the normal configuration again against SUNDIALS 7 (Debian 13's source
# package). The first two share one SUNDIALS, built from this release's
# source package into build/sundials/ (cmake/HalvaneSundials.cmake).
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

# SUNDIALS 7.1, built from Debian 13's (trixie's) source package: the same
# suite, answer files and differential tests included.
build build/sundials7 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVANE_SUNDIALS_SUITE=trixie
ctest --test-dir build/sundials7 --output-on-failure -j "$jobs"

# Bounded fuzzing of the property store and the component's life cycle.
scripts/fuzz.sh
# The examples under valgrind's memcheck.
scripts/memcheck.sh

echo "All tests passed."
