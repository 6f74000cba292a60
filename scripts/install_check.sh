#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a host finds
# there: the library under its SONAME with the versioned file and links, the
# headers, and one example host built against it through pkg-config and
# through find_package(zel), each run.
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

# pkg-config, as a Makefile would use it.
cc $(pkg-config --cflags zel) "$example" -o "$work/host_pc" $(pkg-config --libs zel) -lm
LD_LIBRARY_PATH=$libdir "$work/host_pc" >"$work/pc.out" || fail "pkg-config host failed: $(cat "$work/pc.out")"

# find_package(zel), as a CMake project would use it.
cmake -S "$root/cmake/install-check" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DZEL_HOST_SOURCE="$example" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/host" >"$work/cmake.out" || fail "find_package host failed: $(cat "$work/cmake.out")"

cmp -s "$work/pc.out" "$work/cmake.out" || fail "the two hosts disagree"
echo "install: libzel.so.$version (SONAME $soname) in $libdir; $(basename "$example") built with pkg-config and find_package, both ran"
