#!/bin/bash
# Loads the Vim syntax, detection and file-type files on the guide in vim -es (vim-check.vim).
# Usage: vim-test.sh EDITORS_DIR GUIDE
set -u
command -v vim >/dev/null || { echo "vim test: vim is not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export MORVA_GUIDE=$2 MORVA_VIM_OUT=$tmp/failures MORVA_VIM_TMP=$tmp
# The stand-in for the check mode, for :make: findings on standard output, a summary on the
# error stream, as morva --check FILE gives them.
mkdir "$tmp/bin"
cat >"$tmp/bin/morva" <<'STANDIN'
#!/bin/sh
[ "$1" = --check ] && [ $# -eq 2 ] || { echo "not called as morva --check FILE: $*" >&2; exit 9; }
echo "$2:12:3: error: unknown command .XY"
echo "sub/a.mor:7:1: warning: line longer than 256 characters"
echo "1 error, 1 warning in 2 files; 14 pages" >&2
exit 2
STANDIN
chmod +x "$tmp/bin/morva"
export PATH=$tmp/bin:$PATH
HOME=$tmp timeout 60 vim -es -N -u NONE -i NONE --cmd "set rtp^=$1/vim" \
  -S "$(dirname "$0")/vim-check.vim" </dev/null >"$tmp/vim.log" 2>&1
status=$?
if [ $status -ne 0 ] || [ -s "$tmp/failures" ]; then
  echo "vim test: vim exited with $status" >&2
  cat "$tmp/failures" "$tmp/vim.log" >&2 2>/dev/null
  exit 1
fi
echo "vim test: the guide is detected and highlighted, :make reads the findings"
