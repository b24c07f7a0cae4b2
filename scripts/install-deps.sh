#!/usr/bin/env bash
# Installs what the build, the tests and the host need, from Debian's packages.
# Only missing packages are installed; the package index is refreshed once, first.
set -euo pipefail

packages=(
  cmake make gcc g++ binutils pkg-config   # gcc: the installed examples project is C and C++
  util-linux   # setpriv: a test runs the host as an unprivileged user
  dpkg-dev   # apt-get source: SUNDIALS from Debian's source package (scripts/sundials-from-source.sh)
  libsundials-dev
  mpi-default-dev mpi-default-bin libsundials-nvecparallel-mpi6
  libopenblas-dev
  libsuitesparse-dev   # KLU, behind SUNDIALS' sparse direct solver
  googletest libgtest-dev libgmock-dev
  libcli11-dev libtomlplusplus-dev libhdf5-dev
  gnuplot-nox
  clang-14 libclang-rt-14-dev
  valgrind
  # The Python package (python/), its tests and its notebook; mpi4py for runs under mpirun.
  pybind11-dev python3-dev python3-numpy python3-pytest
  python3-nbclient python3-ipykernel python3-nbformat python3-matplotlib python3-mpi4py
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
