#!/bin/bash
# Sources the bash completion of morva and morva-view in a bash with bash-completion loaded and
# completes command lines as readline would hand them over.
# Usage: completion-test.sh COMPLETION_FILE EXAMPLES_DIR
set -u
bc=/usr/share/bash-completion/bash_completion
[ -f "$bc" ] || { echo "completion test: bash-completion is not installed: skipped"; exit 77; }
# shellcheck disable=SC1090
. "$bc" && . "$1" || { echo "completion test: sourcing failed" >&2; exit 1; }
cd "$2" || exit 1
failed=0

# expect 'WANTED|REPLIES|' WORD...: completes the last word of the command line WORD...
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local func
  func=$(complete -p "$1" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
  [ -n "$func" ] || { echo "completion test: no completion for $1" >&2; failed=1; return; }
  "$func" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
  local got
  got=$(printf '%s|' "${COMPREPLY[@]}")
  if [ "$got" != "$want" ]; then
    echo "completion test: '$*' completes to '$got', not '$want'" >&2
    failed=1
  fi
}

expect '-D|-F|-G|-I|-M|-O|-R|-S|--check|--help|--version|' morva -
expect '--check|--help|--version|' morva --
expect 'guide.mor|' morva gu
expect 'letter.mor|' morva guide.mor '&' le
expect ')+|))|)]|)&|' morva guide.mor ')'
expect 'tty|pdf|png|svg|' morva-view -T ''
expect 'escp|none|' morva-view --printer=''
expect '--from=|--fr|' morva-view --fr
expect '--pages|--paper|' morva-view --pa
expect 'always|never|auto|' morva-view --color=
expect 'a4|letter|fanfold|' morva-view --paper ''
[ $failed -eq 0 ] && echo "completion test: morva and morva-view complete their options and files"
exit $failed
