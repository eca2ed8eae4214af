#!/bin/bash
# Checks that the input of the end-to-end case of the user's guide is the guide as shipped, so
# that the case's expected pages always show what examples/guide.mor formats to.
# Usage: guide-case-check.sh SOURCE_DIR
set -u
src=$1
case_file=$src/tests/e2e/guide/guide.case
guide=$src/examples/guide.mor
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# The raw section runs from its header line to the next line that starts a section.
awk '/^@/ { inside = ($0 == "@file guide.mor raw"); next } inside' "$case_file" >"$tmp"
[ -s "$tmp" ] || { echo "guide case: no section '@file guide.mor raw' in $case_file" >&2; exit 1; }
if ! cmp -s "$tmp" "$guide"; then
  echo "guide case: the input of $case_file differs from $guide:" >&2
  diff "$guide" "$tmp" >&2
  echo "Copy the guide into the case and take its expected output anew (runner --show)." >&2
  exit 1
fi
echo "guide case: its input is examples/guide.mor"
