#!/bin/sh
# The programs built for another machine, run there through its emulator on
# redirected streams: halvm writes the banner its man page shows and ends at
# the end of its input with status 0; halvm-keys gives each byte piped to it
# as a key, in decimal and in hex, and stops after the count it was given.
#   programs_run.sh SOURCE_DIR HALVM HALVM_KEYS EMULATOR [EMULATOR_ARGS...]
set -eu

[ "$#" -ge 4 ] || { echo "usage: $0 SOURCE_DIR HALVM HALVM_KEYS EMULATOR [ARGS...]" >&2; exit 2; }
src=$1 halvm=$2 keys=$3
shift 3
. "$src/packaging/tests/lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-cross-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# halvm as a command of its own, for the man page's check.
{
    echo '#!/bin/sh'
    printf 'exec'
    for word in "$@" "$halvm"; do printf " '%s'" "$word"; done
    echo ' "$@"'
} >"$work/halvm"
chmod +x "$work/halvm"
if ! sh "$src/packaging/tests/man_content.sh" "$src" "$work/halvm" "$src/man/halvm.1" >"$work/man.log" 2>&1; then
    cat "$work/man.log" >&2
    fail "halvm under $1: its banner or status is not the one its page gives"
fi

# Bytes that a terminal's decoding would join (ESC [ A is Up): redirected,
# each is a key of its own. The last is past the count.
status=0
printf 'a\033[A\303\251\177z' | detached "$@" "$keys" --bytes 7 >"$work/keys.out" || status=$?
[ "$status" -eq 0 ] || fail "halvm-keys under $1 exited $status"
printf '97\t61\n27\t1b\n91\t5b\n65\t41\n195\tc3\n169\ta9\n127\t7f\n' >"$work/keys.want"
if ! cmp -s "$work/keys.out" "$work/keys.want"; then
    echo "halvm-keys gave:" >&2
    cat "$work/keys.out" >&2
    fail "halvm-keys under $1 did not give each byte piped to it as a key"
fi

finish
