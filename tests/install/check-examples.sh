#!/bin/bash
# The shipped examples and the check mode: the guide and the letter check clean (no output,
# status 0), and the end-to-end case of examples/check.mor has the document as shipped as its
# input, so that the case's expected findings are those of the file users read.
# Usage: check-examples.sh SOURCE_DIR MORVA
set -u
src=$1
morva=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src"/examples/*.mor "$tmp"/
for doc in guide.mor letter.mor; do
  (cd "$tmp" && "$morva" --check "$doc" >out 2>err)
  status=$?
  if [ $status -ne 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/err" ]; then
    echo "morva --check $doc: status $status, expected 0 and no output:" >&2
    cat "$tmp/out" "$tmp/err" >&2
    fail=1
  fi
done
case_file=$src/tests/e2e/check/example.case
awk '/^@/ { inside = ($0 == "@file check.mor raw"); next } inside' "$case_file" >"$tmp/input"
if ! cmp -s "$tmp/input" "$src/examples/check.mor"; then
  echo "check case: the input of $case_file differs from examples/check.mor:" >&2
  diff "$src/examples/check.mor" "$tmp/input" >&2
  fail=1
fi
[ $fail -eq 0 ] && echo "check examples: guide and letter are clean; the case's input is examples/check.mor"
exit $fail
