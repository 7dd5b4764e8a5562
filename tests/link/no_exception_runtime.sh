#!/bin/sh
# halvm and halvm-keys throw nothing, so they are built without exceptions
# and neither carries nor imports the exception runtime: no personality
# routine, no unwinder, no throw or catch. Linked into halvm, they would
# bring the terminate handler and its demangler, and their own imports from
# the C library for the loader to bind at every start. Something that can
# throw on halvm's path (a std::string, a string_view's substr or copy from
# a position, the C++ library's operator new) brings them all.
#   no_exception_runtime.sh NM PROGRAM...
set -eu

nm=${1:?usage: no_exception_runtime.sh NM PROGRAM...}
shift
[ $# -gt 0 ] || { echo "usage: no_exception_runtime.sh NM PROGRAM..." >&2; exit 2; }

for program in "$@"; do
    found=$("$nm" "$program" | grep -E ' (__gxx_personality_v0|__cxa_throw|__cxa_begin_catch|_Unwind_RaiseException|_Unwind_Resume)(@.*)?$' || true)
    if [ -n "$found" ]; then
        echo "FAIL: $program carries the exception runtime:" >&2
        echo "$found" >&2
        echo "Relink it with -Wl,--trace-symbol=__cxa_throw (or the symbol above) to see what pulls it in." >&2
        exit 1
    fi
    # A check that cannot see the symbols checks nothing.
    "$nm" "$program" | grep -q ' main$' || { echo "FAIL: no symbols in $program to check" >&2; exit 1; }
    echo "no exception runtime in $program"
done
