#!/bin/sh
# run_in_console.sh PREFIX PROGRAM [ARGS...]
# Runs a Windows GoogleTest program under wine on a pty of 80 x 25, so that
# it has a console of that size to test on. Its standard output goes to a
# log that is shown afterwards, never onto the console under test; its
# standard error stays on the pty, where wine takes the console's size from.
set -u
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

quoted=""
for arg in "$@"; do
  quoted="$quoted '$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")'"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# script passes what it reads on to the pty, and an end of its input as a
# key: its input is a fifo that this shell holds open and never writes to.
mkfifo "$work/in"
exec 3<>"$work/in"
script -qec "stty rows 25 cols 80; exec wine $quoted >'$work/log'" /dev/null <"$work/in" >/dev/null 3>&-
status=$?
exec 3>&-
cat "$work/log"
# A program that died (wine ends a console's programs on some events) may
# leave a status of 0: the summary line is the proof that all tests ran.
if [ "$status" -eq 0 ] && ! grep -q '^\[  PASSED  \]' "$work/log"; then
  echo "run_in_console.sh: the test program ended before its summary" >&2
  status=1
fi
exit $status
