#!/bin/sh
# halvm(1) says what the program really shows and prints: its banner is the
# one the program writes, and every fatal-error text in the sources, with the
# report's exact form, is in the page.
#   man_content.sh SOURCE_DIR HALVM_BINARY MAN_PAGE
set -eu
. "$(dirname "$0")/lib.sh"
need groff setsid

[ "$#" -eq 3 ] || { echo "usage: $0 SOURCE_DIR HALVM_BINARY MAN_PAGE" >&2; exit 2; }
src=$1
halvm=$2
page=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Wide enough that no paragraph is broken or hyphenated.
groff -man -Tascii -P-cbou -rLL=2000n "$page" >"$work/page.txt"
# The same with every run of blanks made one, for phrases in running text.
tr -s ' \n' '  ' <"$work/page.txt" >"$work/page.flat"

# --- the banner ------------------------------------------------------------
# The program's own: with standard input at its end it stops at the first
# look for a key, after the banner.
status=0
detached "$halvm" </dev/null >"$work/run.out" || status=$?
[ "$status" -eq 0 ] || fail "halvm </dev/null exited $status"
check_banner_output "$work/run.out" "halvm </dev/null"
tr -d '\r' <"$work/run.out" | head -n 15 >"$work/banner.program"

# The page's: 15 lines from the one that starts it, at its indentation. The
# title line shows the marker beside it, as on the screen.
awk '
    !found && index($0, "Press any key to abort...") {
        found = 1
        indent = index($0, "Press") - 1
    }
    found && n < 15 {
        line = substr($0, indent + 1)
        if (n == 2) sub(/ \[\|\]$/, "", line)
        sub(/ +$/, "", line)
        print line
        n++
    }
' "$work/page.txt" >"$work/banner.page"
sed 's/ *$//' "$work/banner.program" >"$work/banner.want"
if ! cmp -s "$work/banner.want" "$work/banner.page"; then
    fail "the banner in $page differs from the one halvm writes (program, then page):"
    diff "$work/banner.want" "$work/banner.page" >&2 || true
fi

# --- the fatal-error texts ------------------------------------------------
# The messages as the sources hold them: the texts in the device-error
# table, the one for error 5, and the prompt.
{
    sed -n 's/^ *{E[A-Z0-9]*, *"\([^"]*\)", *"\([^"]*\)"}.*/\1\n\2/p' "$src/console/posix/sys_io.cpp"
    sed -n 's/.*kIllegalFunctionCall *= *"\([^"]*\)".*/\1/p' "$src/console/run_time_error.h"
    sed -n 's/.*kHitAnyKey *= *"\([^"]*\)".*/\1/p' "$src/runtime/fatal_report.h"
} | sort -u >"$work/messages"
module=$(sed -n 's/.*kModuleName *= *"\([^"]*\)".*/\1/p' "$src/runtime/fatal_report.h")

# Without these the check below would pass on nothing.
for known in "Illegal function call" "Hit any key to return to system" "Device fault"; do
    grep -qxF "$known" "$work/messages" || fail "'$known' not found in the sources: has the table moved?"
done
[ -n "$module" ] || fail "the module name was not found in runtime/fatal_report.h"

while IFS= read -r message; do
    grep -qF -- "$message" "$work/page.flat" || fail "$page does not give the message '$message'"
done <"$work/messages"

# "<message> in module HALVM    at address XXXX:XXXX": the module name padded
# with blanks to eight characters, so the blanks count here.
form="in module $(printf '%-8s' "$module") at address XXXX:XXXX"
grep -qF -- "$form" "$work/page.txt" || fail "$page does not show the report as '... $form'"

finish
