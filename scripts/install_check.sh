#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a host finds
# there: the library under its SONAME with the versioned file and links, the
# headers, and one example host built and run as the README's recipe says and
# built through find_package(zel) and run.
# Usage: scripts/install_check.sh BUILD_DIR [EXAMPLE.c]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
example=${2:-$root/examples/solve_dense.c}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name zel.pc -print -quit)")
[ -f "$PKG_CONFIG_PATH/zel.pc" ] || fail "no zel.pc under $prefix"
libdir=$(pkg-config --variable=libdir zel)
libdir=$(cd "$libdir" && pwd)
version=$(pkg-config --modversion zel)
major=${version%%.*}
[ -f "$libdir/libzel.so.$version" ] || fail "no libzel.so.$version in $libdir"
[ "$(readlink "$libdir/libzel.so.$major")" = "libzel.so.$version" ] || fail "libzel.so.$major is not a link"
[ "$(readlink "$libdir/libzel.so")" = "libzel.so.$major" ] || fail "libzel.so is not a link"
soname=$(objdump -p "$libdir/libzel.so.$version" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = "libzel.so.$major" ] || fail "SONAME is '$soname'"
[ -f "$prefix/include/zel/zel.h" ] || fail "no include/zel/zel.h"

# pkg-config: the README's shell recipe, taken from the README itself and run
# as written, the prefix in place of /opt/zel and the example as host.c, in a
# clean environment (no loader path, no pkg-config path of ours).
recipe=$(awk '/^## Installing and using from a host/ {s = 1}
  s && /^```sh$/ {b = 1; next}
  b && /^```$/ {exit}
  b' "$root/README.md")
[ -n "$recipe" ] || fail "no shell recipe under 'Installing and using from a host' in README.md"
recipe=${recipe//\/opt\/zel/$prefix}
cp "$example" "$work/host.c"
(cd "$work" && env -i PATH="$PATH" HOME="$work" bash -euo pipefail -c "$recipe") >"$work/pc.out" 2>&1 ||
  fail "the README's recipe failed: $(cat "$work/pc.out")"

# find_package(zel), as a CMake project would use it.
cmake -S "$root/cmake/install-check" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DZEL_HOST_SOURCE="$example" >/dev/null
cmake --build "$work/consumer" >/dev/null
env -i PATH="$PATH" "$work/consumer/host" >"$work/cmake.out" 2>&1 || fail "find_package host failed: $(cat "$work/cmake.out")"

cmp -s "$work/pc.out" "$work/cmake.out" || fail "the two hosts disagree"
echo "install: libzel.so.$version (SONAME $soname) in $libdir; $(basename "$example") built and run by the README's recipe and by find_package"
