#!/usr/bin/env bash
# Checks with ldd which programs load curses. The first program draws on a terminal and must
# load it (so the check is seen to find it); every other one must not.
# Usage: linkage_check.sh TERMINAL_PROGRAM PROGRAM...
set -euo pipefail
curses='lib(ncurses|tinfo)'

loads_curses() {
  local libs
  libs=$(ldd "$1") || { echo "ldd failed on $1" >&2; exit 2; }
  grep -Eq "$curses" <<<"$libs"
}

status=0
if ! loads_curses "$1"; then
  echo "$1 does not load curses: the check cannot see it" >&2
  status=1
fi
shift
for program in "$@"; do
  if loads_curses "$program"; then
    echo "$program loads curses:" >&2
    ldd "$program" | grep -E "$curses" >&2
    status=1
  fi
done
exit $status
