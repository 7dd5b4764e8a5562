#!/bin/sh
# Builds the Debian package from debian/, as `make deb` does: a copy of the
# source (copy-source.sh) is built with dpkg-buildpackage -b, so that its
# results land in OUT_DIR and the work tree is left as it was.
# DEB_BUILD_OPTIONS is passed on (nocheck, parallel=N).
#   build-deb.sh SOURCE_DIR OUT_DIR
set -eu

[ "$#" -eq 2 ] || { echo "usage: $0 SOURCE_DIR OUT_DIR" >&2; exit 2; }
src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
tree="$out/halvm-$version"
rm -rf "$tree"
rm -f "$out"/halvm_"$version"_* "$out"/halvm-dbgsym_"$version"_*
sh "$(dirname "$0")/copy-source.sh" "$src" "$tree"

# -us -uc: nothing is signed here. The build's own log is kept beside the
# package, and shown when it fails.
status=0
(cd "$tree" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 60 "$out/build.log" >&2
    echo "dpkg-buildpackage failed ($status); the whole log: $out/build.log" >&2
    exit "$status"
fi
rm -rf "$tree"
ls "$out"/halvm_"$version"_*.deb
