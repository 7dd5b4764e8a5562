#!/bin/sh
# The package built and checked as Debian's build machines do (make
# test-package), in OUT_DIR:
#   1. the source package, from a copy of the source (dpkg-buildpackage -S);
#   2. a clean Debian 12 build chroot, made by mmdebstrap from the package
#      registry (buildd variant: build-essential and nothing else);
#   3. sbuild in a fresh copy of it (unshare mode): only what debian/control's
#      Build-Depends names is installed, and the unit tests run;
#   4. lintian -I on the source and binary uploads: no error, no warning;
#   5. autopkgtest of the built package in another fresh copy of the chroot.
# HALVM_CHROOT_TARBALL=FILE takes a chroot made before instead of step 2.
# Each step's log is OUT_DIR/STEP.log (the build's own is sbuild's .build
# file beside the package); the times are printed at the end.
#   test-package.sh SOURCE_DIR OUT_DIR
set -eu

[ "$#" -eq 2 ] || { echo "usage: $0 SOURCE_DIR OUT_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
times=""
started=0

step() {
    name=$1
    shift
    echo "== $name"
    started=$(date +%s)
    status=0
    "$@" >"$out/$name.log" 2>&1 || status=$?
    took=$(( $(date +%s) - started ))
    times="$times
  $name: $took s"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$out/$name.log" >&2
        echo "make test-package: $name failed ($status); the whole log: $out/$name.log" >&2
        printf 'Times:%s\n' "$times"
        exit 1
    fi
}

# Nothing of an earlier run is taken for this one's.
find "$out" -mindepth 1 -maxdepth 1 ! -name 'bookworm-buildd.tar' -exec rm -rf {} +

# 1. The source package: a native one (3.0 (native)), its tarball made by
# dpkg-source from the copy. -d: this machine need not have the
# Build-Depends; the chroot must.
source_package() {
    sh "$here/copy-source.sh" "$src" "$out/halvm-$version"
    (cd "$out/halvm-$version" && dpkg-buildpackage -S -us -uc -d)
    rm -rf "$out/halvm-$version"
}
step source source_package

# 2. The chroot, made anew unless one is given.
chroot=${HALVM_CHROOT_TARBALL:-}
if [ -z "$chroot" ]; then
    chroot="$out/bookworm-buildd.tar"
    rm -f "$chroot"
    # apt-utils: autopkgtest's unshare runner needs it, and the tarball has
    # no package lists to install it from later.
    step chroot mmdebstrap --variant=buildd --include=apt-utils bookworm "$chroot"
fi

# 3. The build, where only the Build-Depends are installed.
step sbuild sh -c "cd '$out' && sbuild --chroot-mode=unshare --chroot='$chroot' -d bookworm \
    --no-run-lintian --no-run-autopkgtest --no-run-piuparts --no-apt-upgrade --no-apt-distupgrade \
    halvm_$version.dsc"
# sbuild writes the build's own log beside the package. The unit tests ran
# in the chroot: a build that ran none did not test.
build_log="$out/halvm_${version}_$arch.build"
tests_line=$(grep -E '^100% tests passed, 0 tests failed out of [1-9]' "$build_log" || true)
[ -n "$tests_line" ] ||
    { echo "make test-package: the build's log $build_log shows no passing unit tests" >&2; exit 1; }

# 4. lintian on both uploads, showing every tag down to information
# (-I); an error or a warning fails. As root it says on standard error that
# root is not recommended: not a tag.
lintian_check() {
    status=0
    lintian -I --fail-on error,warning "$out/halvm_${version}_source.changes" \
        "$out/halvm_${version}_$arch.changes" || status=$?
    return "$status"
}
step lintian lintian_check
if grep -qE '^[EW]: ' "$out/lintian.log"; then
    cat "$out/lintian.log" >&2
    echo "make test-package: lintian has an error or a warning" >&2
    exit 1
fi

# 5. The tests of the installed package. The chroot has no package lists:
# --apt-upgrade fetches them (and brings it up to date) before the tests'
# dependencies are installed. autopkgtest's status: 0 all passed; 8 none
# ran, or all were superficial; anything else failed.
step autopkgtest autopkgtest --apt-upgrade "$out/halvm_${version}_$arch.deb" "$out/halvm_$version.dsc" \
    -- unshare --tarball "$chroot"

echo "The build's tests in the chroot: $tests_line"
said=$(grep -v 'running with root privileges is not recommended' "$out/lintian.log" || true)
echo "lintian -I said: ${said:-nothing}"
echo "autopkgtest:"
sed -n '/@@@@@@@@@@@@@@@@@@@@ summary/,$p' "$out/autopkgtest.log" | sed '1d; s/^/  /'
printf 'Times:%s\n' "$times"
echo "make test-package: passed"
