#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: once optimised
# (with the installation check), once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the concurrency stress test over a
# ThreadSanitizer build of the library, then the fuzz targets for a bounded
# time, and last checks the formatting. Build settings are the presets of
# CMakePresets.json. JOBS sets the parallel build and test jobs, the fuzz
# builds' too (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${JOBS:-$(nproc)}

run_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --timeout 900
}

echo "== optimised build"
run_suite release

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
# As the sanitize test preset has them; exported so the fuzz runs share them.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite sanitize

echo "== ThreadSanitizer (the stress test only)"
# A write to process-wide state from two threads (the library's or the C
# library's, such as signgam) is a reported race.
run_suite tsan

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets"
  JOBS=$jobs bash scripts/fuzz.sh 60
fi

echo "== formatting"
bash scripts/format.sh --check
