#!/usr/bin/env bash
# Builds SUNDIALS from Debian's own source package, optimised, into PREFIX:
# CVODE and CVODES, the serial and (with MPI) the parallel vector, the matrix
# and linear-solver modules (KLU included), shared libraries only.
#
#   scripts/sundials-from-source.sh SUITE PREFIX
#   scripts/sundials-from-source.sh system build/sundials/bookworm
#   scripts/sundials-from-source.sh trixie build/sundials/trixie
#
# SUITE is a Debian suite (bookworm, trixie, ...) or `system`, this machine's
# own release. The source comes from the Debian mirror this machine's apt is
# configured with, with its keyring, through a sources list and apt state of
# the script's own (in PREFIX-work/apt): the system's apt configuration is not
# touched, and the source package is verified as apt verifies any other.
#
# A complete PREFIX is reused as it is: the script then does nothing. Two
# builds into one PREFIX at a time wait for each other. Exits non-zero when
# the source cannot be had or does not build; PREFIX is then left incomplete.
#
# HALVANE_DEBIAN_MIRROR=URI takes the source from that mirror instead (with
# the system's keyring for it, if it names one).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: sundials-from-source.sh SUITE PREFIX" >&2
  exit 2
fi
suite=$1
mkdir -p "$2"
prefix=$(cd "$2" && pwd)
work=$prefix-work
stamp=$prefix/.complete

# The flags: optimised, but no fused multiply-add contractions, so that every
# result stays that of Debian's own (unoptimised) build to the last bit.
# SUNDIALS 7's argument checks stay on, as in Debian's build (they are off by
# default in an optimised one): the layer relies on SUNDIALS refusing, e.g., a
# Newton iteration without a linear solver.
cflags="${HALVANE_SUNDIALS_CFLAGS:--O3 -ffp-contract=off -DNDEBUG}"

[ -f "$stamp" ] && exit 0
exec 9>"$prefix.lock"
flock 9
[ -f "$stamp" ] && exit 0

system_codename() {
  # shellcheck disable=SC1091
  (. /etc/os-release && printf '%s\n' "${VERSION_CODENAME:-}")
}
[ "$suite" = system ] && suite=$(system_codename)
if [ -z "$suite" ]; then
  echo "sundials-from-source.sh: this system names no Debian release" >&2
  exit 1
fi

# The first Debian mirror (URI and keyring) that apt's configured sources name
# for binary packages of this release, deb822 files first.
mirror_uri=""
mirror_key=""
find_mirror() {
  local release
  release=$(system_codename)
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    # One record a paragraph; fields as "Name: value".
    local found
    found=$(awk -v release="$release" '
      function flush() {
        if (done) return
        if (types ~ /(^| )deb( |$)/ && (release == "" || suites ~ ("(^| )" release "( |$)")) &&
            uris != "" && enabled !~ /^[Nn]o/) { split(uris, u, " "); print u[1] "\t" key; done = 1; exit }
        types = suites = uris = key = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { name = tolower($1); sub(/:$/, "", name); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (name == "types") types = value
        else if (name == "suites") suites = value
        else if (name == "uris") uris = value
        else if (name == "signed-by") key = value
        else if (name == "enabled") enabled = value }
      END { flush() }' "$f")
    if [ -n "$found" ]; then
      mirror_uri=${found%%$'\t'*}
      mirror_key=${found#*$'\t'}
      return 0
    fi
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$f" ] || continue
    local line
    line=$(awk -v release="$release" '
      $1 == "deb" {
        key = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        if ($(i + 1) == release || release == "") { print $i "\t" key; exit }
      }' "$f")
    if [ -n "$line" ]; then
      mirror_uri=${line%%$'\t'*}
      mirror_key=${line#*$'\t'}
      return 0
    fi
  done
  return 1
}
if ! find_mirror; then
  echo "sundials-from-source.sh: apt names no Debian mirror for this release" >&2
  exit 1
fi
mirror_uri=${HALVANE_DEBIAN_MIRROR:-$mirror_uri}

# apt's own state for this script alone.
rm -rf "$work"
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
options=""
[ -n "$mirror_key" ] && options="[signed-by=$mirror_key] "
printf 'deb-src %s%s %s main\n' "$options" "$mirror_uri" "$suite" >"$work/apt/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$work/apt/sources.list"
  -o "Dir::Etc::SourceParts=$work/apt/parts"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "Acquire::Retries=1"
  -o "Acquire::http::Timeout=20"
  -o "APT::Sandbox::User=root"   # the folders are the caller's own
)
# apt-get update says "Err:" and still exits 0 when nothing can be fetched:
# apt-get source then finds no package and fails.
apt-get "${apt_options[@]}" -q update
(cd "$work/src" && apt-get "${apt_options[@]}" -q source sundials)

source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'sundials-*' | head -n 1)
if [ -z "$source_dir" ]; then
  echo "sundials-from-source.sh: the source package did not unpack" >&2
  exit 1
fi

mpi=OFF
command -v mpicc >/dev/null 2>&1 && mpi=ON
# The index width Debian's own build of this release chose (64 where it says
# none: SUNDIALS' default).
index_size=$(sed -n 's/.*-DSUNDIALS_INDEX_SIZE=\([0-9]*\).*/\1/p' "$source_dir/debian/rules" | head -n 1)
index_size=${index_size:-64}
cmake -S "$source_dir" -B "$work/build" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="$cflags" \
  -DCMAKE_CXX_FLAGS_RELEASE="$cflags" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_INSTALL_LIBDIR=lib \
  -DCMAKE_INSTALL_RPATH='$ORIGIN' \
  -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF \
  -DBUILD_ARKODE=OFF -DBUILD_CVODE=ON -DBUILD_CVODES=ON \
  -DBUILD_IDA=OFF -DBUILD_IDAS=OFF -DBUILD_KINSOL=OFF \
  -DBUILD_FORTRAN_MODULE_INTERFACE=OFF \
  -DSUNDIALS_PRECISION=double -DSUNDIALS_INDEX_SIZE="$index_size" \
  -DENABLE_MPI="$mpi" -DENABLE_OPENMP=OFF -DENABLE_PTHREAD=OFF \
  -DENABLE_KLU=ON -DKLU_INCLUDE_DIR=/usr/include/suitesparse \
  -DKLU_LIBRARY_DIR="/usr/lib/$(gcc -print-multiarch)" \
  -DENABLE_LAPACK=OFF \
  -DSUNDIALS_ENABLE_ERROR_CHECKS=ON \
  -DBUILD_NVECTOR_MANYVECTOR=OFF -DBUILD_NVECTOR_MPIMANYVECTOR=OFF -DBUILD_NVECTOR_MPIPLUSX=OFF \
  -DEXAMPLES_ENABLE_C=OFF -DEXAMPLES_ENABLE_CXX=OFF -DEXAMPLES_INSTALL=OFF \
  -DSUNDIALS_TEST_ENABLE_UNIT_TESTS=OFF
cmake --build "$work/build" -j "${HALVANE_SUNDIALS_JOBS:-$(nproc)}"
cmake --install "$work/build"

# SUNDIALS' libraries find each other beside themselves, wherever the prefix
# is copied to (Halvane's install carries them): their run path's entry for
# PREFIX/lib becomes $ORIGIN.
echo 'file(RPATH_CHANGE FILE "${LIB}" OLD_RPATH "${OLD}" NEW_RPATH "${NEW}")' >"$work/rpath.cmake"
for lib in "$prefix"/lib/libsundials_*.so.*; do
  [ -L "$lib" ] && continue
  old=$(readelf -d "$lib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')
  [ -n "$old" ] || continue
  new=$(printf '%s' "$old" | tr ':' '\n' | sed "s|^$prefix/lib\$|\$ORIGIN|" | paste -sd:)
  cmake -DLIB="$lib" -DOLD="$old" -DNEW="$new" -P "$work/rpath.cmake"
done

printf 'SUNDIALS from %s, suite %s, C flags %s\n' "$(basename "$source_dir")" "$suite" "$cflags" >"$stamp"
# Only the installed prefix is kept.
rm -rf "$work"
