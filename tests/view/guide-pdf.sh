#!/usr/bin/env bash
# The guide as a PDF: morva formats it, morva-view makes the PDF, a real reader takes it back.
# pdftotext must give the words of the guide in the order the plain page text has them (letters
# and digits only: an overstruck cell like O with a slash shows both strikes in the PDF), and
# pdftoppm must render the first page. Skipped (77) when poppler's tools are not installed.
set -euo pipefail
morva=$(realpath "$1") view=$(realpath "$2") examples=$(realpath "$3")
command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/*.mor "$work"/
cd "$work"
"$morva" guide.mor '&guide.out' 2>/dev/null
"$view" -T pdf -o guide.pdf guide.out
"$view" --color=never guide.out | grep -v '^-- page' | tr -s ' \t\n' '\n\n\n' | tr -cd '[:alnum:]\n' | grep . > expected
pdftotext -layout guide.pdf - | tr -s ' \t\n\f' '\n\n\n\n' | tr -cd '[:alnum:]\n' | grep . > actual
if ! cmp -s expected actual; then
  echo "pdftotext does not give the guide's words in order:"
  diff expected actual | head -20
  exit 1
fi
[ "$(wc -l < actual)" -gt 500 ] || { echo "too few words: $(wc -l < actual)"; exit 1; }
pdftoppm -png -r 50 -f 1 -l 1 guide.pdf page
[ -s page-1.png ] || [ -s page-01.png ] || { echo "no PNG of page 1"; exit 1; }
echo "guide PDF: $(wc -l < actual) words in order, page 1 rendered"
