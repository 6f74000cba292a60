#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: once optimised,
# once under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
# targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900)
}

echo "== optimised build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_SANITIZE=ON

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets"
  bash scripts/fuzz.sh 60
fi
