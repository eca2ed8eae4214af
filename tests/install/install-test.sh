#!/bin/bash
# Installs a build into a temporary prefix, then checks the installed files and runs the installed
# morva: --version, and the installed guide formatted without a keyboard.
# Usage: install-test.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

prefix=$tmp/prefix
for f in bin/morva share/man/man1/morva.1 share/doc/morva/guide.mor share/doc/morva/letter.mor \
         share/doc/morva/README; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/morva" ] || fail "bin/morva is not executable"
if command -v readelf >/dev/null && readelf -S "$prefix/bin/morva" | grep -q '\.symtab'; then
  fail "bin/morva was installed unstripped"
fi

version=$("$prefix/bin/morva" --version) || fail "morva --version exited with $?"
case $version in
  morva\ [0-9]*) ;;
  *) fail "morva --version printed '$version'" ;;
esac

# Formatted in a folder of its own, since the guide writes its diversion files there.
mkdir "$tmp/run" && cd "$tmp/run" || fail "no work folder"
"$prefix/bin/morva" "$prefix/share/doc/morva/guide.mor" </dev/null >guide.out 2>guide.err
status=$?
[ $status -eq 0 ] || { cat guide.err >&2; fail "formatting the guide exited with $status"; }
[ -s guide.out ] || fail "formatting the guide gave no output"
grep -q "Done processing" guide.err || fail "the guide was not read to its end"
echo "install test: installed into $prefix and formatted the guide ($(wc -c <guide.out) bytes)"
