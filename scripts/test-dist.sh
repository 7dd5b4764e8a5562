#!/bin/sh
# make dist gives the same bytes whoever runs it: the commit checked out in
# SOURCE_DIR is cloned twice, at two paths of different lengths, and
# make dist is run in each, the second with another time zone, umask and
# locale; the three files must be byte for byte the same. Then the zip's
# programs run under wine: halvm.exe with its input at its end writes the
# banner and ends with 0, halvm-keys.exe gives each piped byte as a key,
# and both need no DLL beyond the system's.
#   test-dist.sh SOURCE_DIR
set -eu

[ "$#" -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
src=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-test-dist-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

commit=$(git -C "$src" rev-parse --verify 'HEAD^{commit}')
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "test-dist: the work tree has changes that are not committed; testing $commit" >&2
fi
clone() {
    git clone -q --no-checkout "$src" "$1"
    git -C "$1" checkout -q --detach "$commit"
}
one="$work/a/halvm"
two="$work/another/much/longer/path/to/a/second/clone"
clone "$one"
clone "$two"

echo "make dist in $one"
(cd "$one" && make -s dist) >"$work/one.log" 2>&1 || { cat "$work/one.log" >&2; exit 1; }
echo "make dist in $two (TZ=Pacific/Chatham, umask 077, LC_ALL=C.UTF-8, another TMPDIR)"
mkdir "$work/a-temporary-folder-of-another-length"
(cd "$two" && umask 077 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 TMPDIR="$work/a-temporary-folder-of-another-length" make -s dist) >"$work/two.log" 2>&1 ||
    { cat "$work/two.log" >&2; exit 1; }

version=$(sed -n '1s/^halvm (\([0-9.]*\)) .*/\1/p' "$one/debian/changelog")
zip="halvm-$version-windows-x86_64.zip"
for file in "halvm-$version.tar.gz" "$zip" SHA256SUMS; do
    if [ ! -f "$one/build/dist/$file" ] || [ ! -f "$two/build/dist/$file" ]; then
        fail "make dist made no $file"
    elif ! cmp "$one/build/dist/$file" "$two/build/dist/$file"; then
        fail "$file differs between the two clones"
    fi
done
(cd "$one/build/dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match the archives"

# The tarball is the commit's files and nothing else.
mkdir "$work/tar"
tar -xzf "$one/build/dist/halvm-$version.tar.gz" -C "$work/tar"
git -C "$one" ls-tree -r --name-only "$commit" | sort >"$work/tracked"
(cd "$work/tar/halvm-$version" && find . ! -type d | sed 's|^\./||' | sort) >"$work/packed"
cmp -s "$work/tracked" "$work/packed" || { fail "the tarball's files are not the commit's:"; diff "$work/tracked" "$work/packed" >&2 || true; }

# The zip: its four files, the text ones with CR LF line ends.
mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$one/build/dist/$zip")
dir="$work/zip/${zip%.zip}"
for name in LICENSE.txt README.txt halvm-keys.exe halvm.exe; do
    [ -f "$dir/$name" ] || fail "$zip has no $name"
done
for name in LICENSE.txt README.txt; do
    [ -f "$dir/$name" ] || continue
    LC_ALL=C awk '!/\r$/ { bad = 1 } END { exit bad }' "$dir/$name" || fail "$name has a line without CR LF"
done
tr -d '\r' <"$dir/LICENSE.txt" | cmp -s - "$one/LICENSE" || fail "LICENSE.txt is not LICENSE"

for exe in halvm.exe halvm-keys.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$dir/$exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
    [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "$exe needs $dlls"
done

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# A fresh prefix is filled in by the first program run in it.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
status=0
(cd "$dir" && wine ./halvm.exe </dev/null >"$work/halvm.out") || status=$?
[ "$status" -eq 0 ] || fail "wine halvm.exe </dev/null exited $status"
[ "$(head -n 1 "$work/halvm.out")" = "$(printf 'Press any key to abort...\r')" ] ||
    fail "wine halvm.exe </dev/null: first line '$(head -n 1 "$work/halvm.out")'"
grep -qx "$(printf '                               Quorvanthile BBS\r')" "$work/halvm.out" ||
    fail "wine halvm.exe </dev/null: no title line"
[ "$(wc -l <"$work/halvm.out")" -eq 15 ] || fail "wine halvm.exe </dev/null: $(wc -l <"$work/halvm.out") lines, not 15"
status=0
printf 'a\033[Az' | (cd "$dir" && wine ./halvm-keys.exe --bytes 4 >"$work/keys.out") || status=$?
[ "$status" -eq 0 ] || fail "wine halvm-keys.exe --bytes 4 exited $status"
printf '97\t61\n27\t1b\n91\t5b\n65\t41\n' >"$work/keys.want"
tr -d '\r' <"$work/keys.out" | cmp -s - "$work/keys.want" ||
    { fail "wine halvm-keys.exe --bytes 4 gave:"; cat "$work/keys.out" >&2; }
wineserver -k 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "make test-dist: the same bytes from both clones, and the zip's programs run under wine:"
cat "$one/build/dist/SHA256SUMS"
