#!/bin/bash
# Configures and builds the project as if GoogleTest were not installed: configure must say so
# in one line and succeed, and the programs must build without any test.
# Usage: no-gtest-test.sh CMAKE SOURCE_DIR GENERATOR CXX_COMPILER
set -u
cmake=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "no-gtest test: $*" >&2; exit 1; }

"$cmake" -S "$src" -B "$tmp/build" -G "$3" -DCMAKE_CXX_COMPILER="$4" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log" >&2; fail "configure failed without GoogleTest"; }
[ "$(grep -c 'GoogleTest not found: the tests are not built' "$tmp/configure.log")" = 1 ] ||
  { cat "$tmp/configure.log" >&2; fail "configure did not say once that the tests are not built"; }
grep -i -q 'warning' "$tmp/configure.log" && { cat "$tmp/configure.log" >&2; fail "configure warned"; }
"$cmake" --build "$tmp/build" >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log" >&2; fail "the build failed without GoogleTest"; }
[ -x "$tmp/build/morva" ] || fail "no morva was built"
if [ -n "$(cd "$tmp/build" && ctest -N 2>/dev/null | sed -n 's/^Total Tests: //p' | grep -v '^0$')" ]; then
  fail "tests were registered without GoogleTest"
fi
echo "no-gtest test: configure said the tests are not built, and the programs built"
