#!/bin/sh
# The release archives of the commit checked out (make dist), in OUT_DIR:
#   halvm-VERSION.tar.gz                the commit's files (git archive): no
#                                       build output, times the commit's,
#                                       owner root, modes 644 and 755
#   halvm-VERSION-windows-x86_64.zip    halvm.exe and halvm-keys.exe, built
#                                       from that tarball, with README.txt and
#                                       LICENSE.txt (CR LF line ends)
#   SHA256SUMS                          of the two
# The same bytes from any clone at any path, at any time, with any umask,
# time zone or user's git settings: nothing of the machine or the moment
# goes in. Changes not committed are not in them.
#   dist.sh SOURCE_DIR OUT_DIR
set -eu

[ "$#" -eq 2 ] || { echo "usage: $0 SOURCE_DIR OUT_DIR" >&2; exit 2; }
src=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
export LC_ALL=C TZ=UTC
umask 022

# The user's own settings (line ends, file modes in the tar, attributes
# that filter files) must not change what git gives.
git_() {
    git -C "$src" -c core.autocrlf=false -c core.eol=lf -c tar.umask=0022 \
        -c core.attributesFile=/dev/null "$@"
}
commit=$(git_ rev-parse --verify 'HEAD^{commit}')
version=$(git_ show "$commit:debian/changelog" | sed -n '1s/^halvm (\([0-9.]*\)) .*/\1/p')
[ -n "$version" ] || { echo "dist: no version in debian/changelog's first line" >&2; exit 1; }
epoch=$(git_ log -1 --format=%ct "$commit")
if [ -n "$(git_ status --porcelain --untracked-files=no)" ]; then
    echo "dist: the work tree has changes that are not committed; the archives are of $commit" >&2
fi

name=halvm-$version
zipname=$name-windows-x86_64
work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-dist-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
rm -f "$out/$name.tar.gz" "$out/$zipname.zip" "$out/SHA256SUMS"

# --- the source tarball ------------------------------------------------------
# git archive of a commit gives every file the commit's time and owner
# root, and records the commit's id; gzip -n keeps the name and time out of
# its header.
git_ archive --format=tar --prefix="$name/" "$commit" | gzip -9n >"$work/$name.tar.gz"

# --- the Windows programs ------------------------------------------------------
# Built from the tarball's files, so the zip is of the same commit. Nothing
# of the paths or the time may go into them: the paths of the sources and
# the tree are mapped to fixed ones, the linker writes no time stamp into
# the PE header, and the programs are stripped (no symbols, no debug
# information).
mkdir "$work/src"
gzip -dc "$work/$name.tar.gz" | tar -xf - -C "$work/src"
tree="$work/src/$name"
cmake -S "$tree" -B "$work/windows" -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DHALVM_TESTS=OFF -DHALVM_WERROR=ON \
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$tree=. -ffile-prefix-map=$work/windows=build" \
    "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-Wl,--no-insert-timestamp -s" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/windows" -j "${JOBS:-2}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }

# --- the Windows archive ------------------------------------------------------
# The text files with CR LF line ends and .txt names, which any Windows
# editor opens; fixed modes and times (the commit's, in UTC: a zip keeps
# local times), the names in a fixed order, no extra fields (-X: no Unix
# owners or times of their own) and no entries for folders (-D).
stage="$work/zip/$zipname"
mkdir -p "$stage"
cp "$work/windows/halvm.exe" "$work/windows/halvm-keys.exe" "$stage/"
sed 's/$/\r/' "$tree/README.md" >"$stage/README.txt"
sed 's/$/\r/' "$tree/LICENSE" >"$stage/LICENSE.txt"
chmod 755 "$stage"/*.exe
chmod 644 "$stage"/*.txt
touch -d "@$epoch" "$stage"/*
(cd "$work/zip" && find "$zipname" -type f | sort | zip -q -X -D -9 "$work/$zipname.zip" -@)

mv "$work/$name.tar.gz" "$work/$zipname.zip" "$out/"
(cd "$out" && sha256sum "$name.tar.gz" "$zipname.zip" >SHA256SUMS)
echo "dist: the archives of $commit ($version), in $out:"
cat "$out/SHA256SUMS"
