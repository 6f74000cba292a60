#!/usr/bin/env bash
# Installs what is needed, builds the library and runs every example host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF
cmake --build build/release -j "$jobs"
status=0
for example in build/release/example_*; do
  [ -x "$example" ] || continue
  echo "== $(basename "$example")"
  (cd build/release && "./$(basename "$example")") || status=1
done
exit $status
