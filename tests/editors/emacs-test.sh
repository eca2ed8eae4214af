#!/bin/bash
# Byte-compiles morva-mode.el with warnings as errors, then loads it in emacs --batch on the
# guide (emacs-check.el).
# Usage: emacs-test.sh EDITORS_DIR GUIDE
set -u
command -v emacs >/dev/null || { echo "emacs test: emacs is not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$1/emacs/morva-mode.el" "$tmp/" || exit 1
HOME=$tmp timeout 60 emacs --batch -Q --eval '(setq byte-compile-error-on-warn t)' \
  -f batch-byte-compile "$tmp/morva-mode.el" </dev/null >"$tmp/compile.log" 2>&1 ||
  { cat "$tmp/compile.log" >&2; echo "emacs test: morva-mode.el does not compile cleanly" >&2; exit 1; }
MORVA_GUIDE=$2 HOME=$tmp timeout 60 emacs --batch -Q -l "$tmp/morva-mode.elc" \
  -l "$(dirname "$0")/emacs-check.el" </dev/null || exit 1
echo "emacs test: morva-mode compiles and highlights the guide"
