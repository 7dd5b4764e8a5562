#!/bin/sh
# The man pages format without a single warning: groff with every warning
# on, for the terminal devices man uses, and man itself when it is there.
#   man_lint.sh PAGE...
set -eu
. "$(dirname "$0")/lib.sh"
need groff

[ "$#" -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }

for page in "$@"; do
    [ -s "$page" ] || { fail "$page: missing or empty"; continue; }
    for device in ascii utf8; do
        warnings=$(groff -ww -z -man -T"$device" "$page" 2>&1) || fail "$page: groff -T$device failed"
        [ -z "$warnings" ] || fail "$page (-T$device): $warnings"
    done
    # man -l as a reader would run it, at the usual width and a narrow one.
    if command -v man >/dev/null 2>&1; then
        for width in 80 60; do
            warnings=$(MANWIDTH=$width LC_ALL=C.UTF-8 man --warnings=all -l "$page" 2>&1 >/dev/null) ||
                fail "$page: man -l failed"
            [ -z "$warnings" ] || fail "$page (man -l, $width columns): $warnings"
        done
    fi
    # The page must say what it is: NAME, SYNOPSIS, DESCRIPTION, EXIT STATUS.
    for section in NAME SYNOPSIS DESCRIPTION '"EXIT STATUS"'; do
        grep -q "^\.SH $section\$" "$page" || fail "$page: no $section section"
    done
done

finish
