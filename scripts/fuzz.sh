#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang in build/fuzz (the fuzz
# preset) and runs each for the given number of seconds on a fresh corpus in
# fuzz/corpus-run.
# A target may seed its corpus: it is first run with ZEL_FUZZ_SEED_DIR set and
# -runs=0, and writes its seed inputs there when it knows the variable.
# Usage: [JOBS=n] scripts/fuzz.sh SECONDS (JOBS: parallel build jobs, default every core)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
jobs=${JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
status=0
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  cmake --build "$build" -j "$jobs" --target "fuzz_$name"
  target="$build/fuzz/fuzz_$name"
  corpus="fuzz/corpus-run/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  ZEL_FUZZ_SEED_DIR="$corpus" "$target" -runs=0 "$corpus" >/dev/null 2>&1 || true
  echo "== fuzz_$name: $(ls "$corpus" | wc -l) seeds, ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$corpus-" "$corpus" 2>"$corpus.log"; then
    tail -n 60 "$corpus.log"
    status=1
  else
    tail -n 12 "$corpus.log"
  fi
done
exit $status
