#!/usr/bin/env bash
# Installs what is needed, builds the library and runs every example host,
# each under a heading with its opening comment, so the output reads as a tour.
# JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF
cmake --build build/release -j "$jobs"
status=0
for example in build/release/example_*; do
  [ -x "$example" ] || continue
  name=${example#build/release/example_}
  echo "== examples/$name.c"
  sed -n '1,/\*\//p' "examples/$name.c" | sed -E 's#^ *(/\*|\*) ?#   #; s# *\*/$##'
  (cd build/release && "./$(basename "$example")") || status=1
done
exit $status
