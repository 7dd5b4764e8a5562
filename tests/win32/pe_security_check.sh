#!/bin/sh
# The Windows programs load at a random address (ASLR, with the whole 64-bit
# range for it) and keep data out of execution (NX): their PE header says
# DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT.
# Usage: pe_security_check.sh OBJDUMP PROGRAM.exe...
set -eu
objdump=$1
shift
status=0
for exe in "$@"; do
    # The field's value in hex: each protection is a bit of it.
    value=$("$objdump" -p "$exe" | awk '$1 == "DllCharacteristics" { print $2 }')
    if [ -z "$value" ]; then
        echo "pe_security_check: $(basename "$exe") has no DllCharacteristics" >&2
        status=1
        continue
    fi
    for flag in HIGH_ENTROPY_VA:0x20 DYNAMIC_BASE:0x40 NX_COMPAT:0x100; do
        if [ $((0x$value & ${flag#*:})) -eq 0 ]; then
            echo "pe_security_check: $(basename "$exe") lacks ${flag%:*} (DllCharacteristics $value)" >&2
            status=1
        fi
    done
done
[ "$status" -eq 0 ] && echo "pe_security_check: DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT in $*"
exit "$status"
