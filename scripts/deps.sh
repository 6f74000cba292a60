#!/usr/bin/env bash
# Installs the Debian packages the build, tests, examples and benchmarks need.
set -euo pipefail
packages=(
  cmake ninja-build g++ make python3 bc
  libopenblas-pthread-dev libsuitesparse-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libgmp-dev libsqlite3-dev liblmdb-dev librandom123-dev libcminpack-dev
  clang libclang-rt-14-dev
  clang-format pkg-config
  libsleef-dev python3-mpmath python3-scipy python3-numpy
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
