#!/bin/bash
# examples/convert-archive on a generated archive of 200 documents in four folders: each PDF is
# checked with pdfinfo and shows its own document (the folders' included file and per-document
# diversion files kept apart); a second run skips what is up to date; a document that fails is
# named in the summary with both exit statuses; --ext and --exclude choose the documents.
# Usage: convert-test.sh CONVERT_ARCHIVE MORVA MORVA_VIEW
set -u
convert=$1
for tool in parallel pdfinfo pdftotext; do
  command -v $tool >/dev/null || { echo "convert test: $tool is not installed: skipped"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "convert test: $*" >&2; exit 1; }
mkdir "$tmp/bin"
ln -s "$(readlink -f "$2")" "$tmp/bin/morva" && ln -s "$(readlink -f "$3")" "$tmp/bin/morva-view" ||
  exit 1
export PATH=$tmp/bin:$PATH HOME=$tmp

# Four folders of 50 documents. Each document includes its folder's common.mor (not a document
# itself), and collects its title in the diversion TOC, which it reads back at its end: run in
# one folder side by side, documents would read each other's TOC. Document 17 of folder c also
# has a second page.
archive=$tmp/archive
for f in a b c "d d"; do
  mkdir -p "$archive/$f"
  printf '.ST 0\n.PL 20\n.M1 1\n.M2 1\n.M3 1\n.M4 1\n.RM 60\n.OW 60\n.HE /Folder %s//Page #/\n' \
    "$f" >"$archive/$f/common.mor"
  for i in $(seq 1 50); do
    {
      echo ".SO common.mor"
      echo ".DI TOC"
      echo "Contents: document $f-$i"
      echo ".ED"
      echo "This is document $f-$i of the archive."
      [ "$f/$i" = c/17 ] && printf '.BP\nA second page.\n'
      echo ".SO TOC"
    } >"$archive/$f/doc$i.mor"
  done
done
cp -r "$archive" "$tmp/before"

"$convert" --exclude common.mor "$archive" >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 0 ] || { cat "$tmp/err" >&2; fail "the first run exited with $status"; }
grep -q '200 documents, 0 up to date, 200 to convert' "$tmp/err" || { cat "$tmp/err" >&2; fail "not 200 documents to convert"; }
grep -q '200 converted, 0 failed' "$tmp/err" || { cat "$tmp/err" >&2; fail "not 200 converted"; }
n=0
for f in a b c "d d"; do
  for i in $(seq 1 50); do
    pdf=$archive/$f/doc$i.pdf
    info=$(pdfinfo "$pdf" 2>&1) || fail "pdfinfo: $pdf: $info"
    pages=$(awk '/^Pages:/ { print $2 }' <<<"$info")
    want=1
    [ "$f/$i" = c/17 ] && want=2
    [ "$pages" = "$want" ] || fail "$pdf has $pages pages, not $want"
    text=$(pdftotext -layout "$pdf" - | tr -s " ")
    [ "$(grep -c "document $f-$i\b" <<<"$text")" = 2 ] || fail "$pdf does not show its own text and TOC: $text"
    grep -q "Folder $f" <<<"$text" || fail "$pdf lacks the header of $f/common.mor"
    n=$((n + 1))
  done
done
[ $n = 200 ] || fail "checked $n PDFs"
# Nothing but the PDFs was written into the archive: no TOC, no half-written PDF.
extra=$(cd "$archive" && find . -type f ! -name '*.pdf' | sort | diff - <(cd "$tmp/before" && find . -type f | sort))
[ -z "$extra" ] || fail "the archive's files changed: $extra"
[ -z "$(find "$archive" -name '.*.pdf.*')" ] || fail "a partial PDF was left behind"

# A second run converts nothing; a changed document is converted again, alone.
touch -d '2 hours ago' "$archive"/*/*.mor
touch -d '1 hour ago' "$archive"/*/*.pdf
touch "$archive/b/doc3.mor"
"$convert" --exclude common.mor "$archive" >"$tmp/out" 2>"$tmp/err" ||
  { cat "$tmp/err" >&2; fail "the second run failed"; }
grep -q '200 documents, 199 up to date, 1 to convert' "$tmp/err" || { cat "$tmp/err" >&2; fail "the second run did not skip the up-to-date PDFs"; }
[ "$(find "$archive" -name '*.pdf' -newer "$archive/b/doc3.mor")" = "$archive/b/doc3.pdf" ] ||
  fail "the second run did not write b/doc3.pdf alone"

# Failures: a document that names a missing file (morva exits with 2) and one that ends with
# .AB 5 are named with both statuses and morva's last words, and get no PDF; --ext txt --ext mor
# takes both kinds of file.
mkdir "$tmp/bad"
printf '.ST 0\n.SO missing.inc\nText.\n' >"$tmp/bad/broken.mor"
printf '.ST 0\nGood.\n' >"$tmp/bad/good.txt"
printf '.ST 0\n.AB 5\n' >"$tmp/bad/abort.txt"
"$convert" --ext txt --ext mor "$tmp/bad" >"$tmp/out" 2>"$tmp/err" && fail "a run with failures exited with 0"
grep -q '3 documents, 0 up to date, 3 to convert' "$tmp/err" || { cat "$tmp/err" >&2; fail "--ext txt --ext mor did not find 3 documents"; }
grep -q '1 converted, 2 failed' "$tmp/err" || { cat "$tmp/err" >&2; fail "not 1 converted and 2 failed"; }
grep -q "^$tmp/bad/broken.mor: morva exited with 2, morva-view with 0$" "$tmp/err" ||
  { cat "$tmp/err" >&2; fail "the summary does not name broken.mor with both statuses"; }
grep -q "^$tmp/bad/abort.txt: morva exited with 5, morva-view with 0$" "$tmp/err" ||
  { cat "$tmp/err" >&2; fail "the summary does not name abort.txt with both statuses"; }
grep -qi "morva: .*missing.inc" "$tmp/err" || { cat "$tmp/err" >&2; fail "the summary lacks morva's message"; }
[ -f "$tmp/bad/good.pdf" ] || fail "good.txt was not converted"
[ ! -e "$tmp/bad/broken.pdf" ] && [ ! -e "$tmp/bad/abort.pdf" ] || fail "a failed document got a PDF"
# --force converts what is up to date as well; --jobs 1 runs one job at a time.
"$convert" --force --jobs 1 --ext txt "$tmp/bad" >"$tmp/out" 2>"$tmp/err"
grep -q '2 documents, 0 up to date, 2 to convert' "$tmp/err" || { cat "$tmp/err" >&2; fail "--force skipped a document"; }
"$convert" --ext txt "$tmp/bad" >"$tmp/out" 2>"$tmp/err"
grep -q '2 documents, 1 up to date, 1 to convert' "$tmp/err" || { cat "$tmp/err" >&2; fail "good.pdf was not up to date"; }
# On a terminal (script gives the run one) parallel's progress bar shows; off it, none does.
grep -q '%' "$tmp/err" && fail "a progress bar was drawn off a terminal"
if command -v script >/dev/null; then
  script -qec "$(printf '%q ' "$convert" --force --ext txt "$tmp/bad")" /dev/null </dev/null >"$tmp/tty" 2>&1
  grep -q '100%' "$tmp/tty" || { cat "$tmp/tty" >&2; fail "no progress bar on a terminal"; }
fi
echo "convert test: 200 documents converted and checked; skips, --ext, --exclude and failures as they should be"
