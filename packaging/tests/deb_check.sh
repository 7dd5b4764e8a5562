#!/bin/sh
# cpack builds halvm_<version>_<arch>.deb from the build tree: it holds the
# two programs and their gzip'd man pages under /usr, owned by root, and its
# control fields are the project's, with dependencies from dpkg-shlibdeps.
#   deb_check.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"
need cpack dpkg dpkg-deb dpkg-shlibdeps gzip setsid lintian hardening-check readelf

[ "$#" -ge 3 ] || { echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION [--nofortify]" >&2; exit 2; }
build=$1
src=$2
version=$3
# An unoptimised tree has no fortified functions, and lintian says so.
nofortify=${4:-}

work=$(mktemp -d)
trap 'restore_manifest; rm -rf "$work"' EXIT INT TERM
save_manifest "$build"

# Built in a directory of its own, so that `make deb`'s output in the build
# tree is neither used nor touched.
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
    finish
fi

arch=$(dpkg --print-architecture)
deb="$work/out/halvm_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb"); cpack made: $(cd "$work/out" && ls -- *.deb 2>/dev/null || echo nothing)"
    finish
fi

# --- contents --------------------------------------------------------------
dpkg-deb --contents "$deb" >"$work/contents"
# Lines: mode owner/group size date time path (a link adds "-> target").
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort >"$work/files"
installed_files | sed 's|^|usr/|' | sort >"$work/want"
if ! cmp -s "$work/want" "$work/files"; then
    fail "files in the package differ (wanted, then packaged):"
    diff "$work/want" "$work/files" >&2 || true
fi
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }' \
    "$work/contents" >&2 || fail "package files must belong to root"
for program in halvm halvm-keys; do
    grep -qE "^-rwxr-xr-x .* \./usr/bin/$program\$" "$work/contents" ||
        fail "usr/bin/$program is missing or not mode 755"
done
for page in halvm.1 halvm-keys.1; do
    grep -qE "^-rw-r--r-- .* \./usr/share/man/man1/$page\.gz\$" "$work/contents" ||
        fail "usr/share/man/man1/$page.gz is missing or not mode 644"
done

# What is inside is what was built: the pages are the sources, gzip'd, and
# the programs run.
dpkg-deb -x "$deb" "$work/x"
for page in halvm.1 halvm-keys.1; do
    file="$work/x/usr/share/man/man1/$page.gz"
    [ -f "$file" ] || continue
    gzip -dc "$file" | cmp -s - "$src/man/$page" || fail "packaged $page.gz is not man/$page"
done
if [ -f "$work/x/usr/bin/halvm" ]; then
    status=0
    detached "$work/x/usr/bin/halvm" </dev/null >"$work/run.out" || status=$?
    [ "$status" -eq 0 ] || fail "packaged halvm </dev/null exited $status"
    check_banner_output "$work/run.out" "packaged halvm </dev/null"
fi

# --- control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = halvm ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)', not utils"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)', not optional"
echo "$(field Maintainer)" | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
    fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
summary=$(field Description | head -n 1)
[ -n "$summary" ] || fail "Description has no summary line"
[ "$(field Description | wc -l)" -gt 1 ] || fail "Description has no text under its summary"
# Computed by dpkg-shlibdeps from the binaries, so with versions.
# halvm-keys links the C++ library the tree was built with: libstdc++, or
# LLVM's libc++ (whose package carries its major version in its name).
depends=$(field Depends)
cxx_lib=libstdc++6
grep -qx 'HALVM_LIBCXX:INTERNAL=1' "$build/CMakeCache.txt" && cxx_lib='libc++1-[0-9]*'
for lib in libc6 "$cxx_lib"; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$lib (>= " ||
        fail "Depends '$depends' has no versioned $lib"
done
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"

# The doc files are the sources: the copyright notice as written, the
# changelog gzip'd, its first entry for this version.
cmp -s "$work/x/usr/share/doc/halvm/copyright" "$src/packaging/debian/copyright" ||
    fail "packaged copyright is not packaging/debian/copyright"
if [ -f "$work/x/usr/share/doc/halvm/changelog.gz" ]; then
    gzip -dc "$work/x/usr/share/doc/halvm/changelog.gz" | cmp -s - "$src/packaging/debian/changelog" ||
        fail "packaged changelog.gz is not packaging/debian/changelog"
fi

# The protections of a Debian package built with hardening=+all, and no
# compiler names in the programs. The control-flow marking is checked by
# the program's note, which the linker leaves out as soon as one object
# linked in lacks it, and the static C++ runtime's objects do.
for program in halvm halvm-keys; do
    file="$work/x/usr/bin/$program"
    [ -f "$file" ] || continue
    # shellcheck disable=SC2086
    if ! hardening-check --quiet --nocfprotection $nofortify "$file" >"$work/hardening.out" 2>&1; then
        fail "hardening-check $program: $(cat "$work/hardening.out")"
    fi
    if readelf -S -W "$file" | grep -q '\.comment'; then
        fail "usr/bin/$program has a .comment section"
    fi
done

# Debian's own checker finds nothing to say, not even a piece of
# information. (Its standard error only says, as root, that root is not
# recommended.)
suppress=
[ -z "$nofortify" ] || suppress="--suppress-tags hardening-no-fortify-functions,unused-override"
# shellcheck disable=SC2086
if ! lintian -I --fail-on error,warning,info $suppress "$deb" >"$work/lintian.out" 2>"$work/lintian.err"; then
    fail "lintian: $(cat "$work/lintian.out" "$work/lintian.err")"
fi
[ ! -s "$work/lintian.out" ] || fail "lintian says: $(cat "$work/lintian.out")"

# dpkg itself accepts the package as well formed.
dpkg-deb --info "$deb" >/dev/null 2>"$work/info.err" || fail "dpkg-deb --info: $(cat "$work/info.err")"
[ ! -s "$work/info.err" ] || fail "dpkg-deb --info warns: $(cat "$work/info.err")"

finish
