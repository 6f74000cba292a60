#!/usr/bin/env bash
# Formats the C and C++ sources with clang-format and the repository's
# .clang-format; with --check, changes nothing and fails if any file would
# change. Generated files (those saying "do not edit" in their first lines)
# are skipped.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--check]" >&2
  exit 2
fi
tool=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$tool" ]; then
  echo "clang-format not found (bash scripts/deps.sh installs it)" >&2
  exit 2
fi

files=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  head -n 3 "$f" | grep -qi 'do not edit' && continue
  files+=("$f")
done < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')

if [ $check -eq 1 ]; then
  bad=0
  for f in "${files[@]}"; do
    if ! "$tool" --style=file "$f" | cmp -s "$f" -; then
      echo "needs formatting: $f"
      bad=1
    fi
  done
  [ $bad -eq 0 ] && echo "format: ${#files[@]} files formatted"
  exit $bad
fi
"$tool" --style=file -i "${files[@]}"
