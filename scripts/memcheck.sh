#!/usr/bin/env bash
# Runs every example (halvane-host with each run file under examples/) under
# valgrind's memcheck and fails on any memory error or definite leak, or when
# an example itself fails. Uses the normal (not sanitized) build tree, built
# here if needed. Skips, with a message and success, only when valgrind
# cannot be installed. scripts/valgrind.supp holds the reports that are not
# the program's.
#   HALVANE_MEMCHECK_BUILD_DIR build tree (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  scripts/install-deps.sh || true
fi
if ! command -v valgrind >/dev/null; then
  echo "memcheck.sh: valgrind cannot be installed here; memory checking skipped."
  exit 0
fi

dir=${HALVANE_MEMCHECK_BUILD_DIR:-build/release}
if [ -f "$dir/CMakeCache.txt" ] && grep -q '^HALVANE_SANITIZE:BOOL=ON' "$dir/CMakeCache.txt"; then
  echo "memcheck.sh: $dir is a sanitizer build; valgrind needs a normal one" >&2
  exit 1
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null

logs="$dir/memcheck"
mkdir -p "$logs"
failed=0
for run in examples/*/*.toml; do
  name=$(basename "$run" .toml)
  if valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=full \
       --suppressions=scripts/valgrind.supp \
       --show-leak-kinds=definite --errors-for-leak-kinds=definite \
       --log-file="$logs/$name.valgrind" \
       "$dir/bin/halvane-host" --lib-dir "$dir/lib" "$run" >"$logs/$name.out" 2>&1; then
    echo "memcheck: $name: no errors, no definite leaks"
  else
    status=$?
    failed=1
    echo "memcheck: $name failed (exit $status); valgrind says:" >&2
    cat "$logs/$name.valgrind" >&2
    echo "and the run ends:" >&2
    tail -n 20 "$logs/$name.out" >&2
  fi
done
[ "$failed" -eq 0 ] || { echo "memcheck.sh: memory checking failed" >&2; exit 1; }
echo "Memory checking passed."
