#!/bin/sh
# The README's first command needs nothing but the build tools: `make build`
# (what `make run` runs before the program) configures and builds the
# programs with every test package out of sight, because CMake is made to
# find no header, library or package at all, nor GoogleTest's sources (which
# the test tree builds where no prebuilt GoogleTest is found). A tree that looked for
# libvterm, GoogleTest or Google Benchmark would fail here. The test tree,
# configured the same way, must then fail and name the missing package: that
# shows the packages really were out of sight. Last, with libvterm alone
# out of sight, the unit tests still configure.
#   programs_alone.sh SOURCE_DIR
set -eu

src=${1:?usage: programs_alone.sh SOURCE_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-programs-alone-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

out_of_sight="-DCMAKE_FIND_ROOT_PATH=$work/nothing \
 -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
 -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
 -DCMAKE_IGNORE_PATH=/usr/src/googletest"
mkdir "$work/nothing"
status=0

if ! make -s -C "$src" build RUN_TREE="$work/programs" CMAKE_FLAGS="$out_of_sight" >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "FAIL: the programs do not configure and build without the test packages" >&2
    status=1
elif [ ! -x "$work/programs/halvm" ] || [ ! -x "$work/programs/halvm-keys" ]; then
    echo "FAIL: make build made no halvm and halvm-keys" >&2
    status=1
elif [ -e "$work/programs/tests" ] || [ -e "$work/programs/halvm-fault-probe" ]; then
    echo "FAIL: make build configured the tests too" >&2
    status=1
fi

# shellcheck disable=SC2086
if cmake -S "$src" -B "$work/tests" -DHALVM_TESTS=ON $out_of_sight >"$work/tests.log" 2>&1; then
    echo "FAIL: the test tree configured with the test packages out of sight; the check hid nothing" >&2
    status=1
elif ! grep -q 'libgtest-dev' "$work/tests.log" || ! grep -q 'make test' "$work/tests.log"; then
    cat "$work/tests.log" >&2
    echo "FAIL: the test tree's configure did not name the missing package and make test" >&2
    status=1
fi

# Without libvterm alone the unit tests still configure, and the end-to-end
# tests are replaced by one that fails and names the package.
if ! cmake -S "$src" -B "$work/unit" -DHALVM_TESTS=ON \
        "-DCMAKE_IGNORE_PATH=/usr/include;/usr/local/include" >"$work/unit.log" 2>&1; then
    cat "$work/unit.log" >&2
    echo "FAIL: the test tree does not configure without libvterm" >&2
    status=1
elif ! grep -q 'libvterm-dev is not installed' "$work/unit.log" ||
     ! (cd "$work/unit" && ctest -N) | grep -q 'e2e_needs_libvterm'; then
    echo "FAIL: without libvterm the configure neither names it nor registers a failing test" >&2
    status=1
fi

[ "$status" -eq 0 ] && echo ok
exit "$status"
