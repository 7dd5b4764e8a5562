#!/bin/sh
# The package `make deb` makes from debian/ (build-deb.sh, run by the
# packaging_deb_build test into DEB_DIR): halvm_<version>_<arch>.deb holds
# the two programs and their gzip'd man pages under /usr, owned by root, the
# copyright notice and changelog, and lintian's overrides; its control fields
# are debian/control's, with dependencies from dpkg-shlibdeps; the programs
# have Debian's protections, from dpkg-buildflags alone; and lintian finds
# nothing to say of it.
#   deb_check.sh DEB_DIR SOURCE_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"
need dpkg dpkg-deb gzip setsid lintian hardening-check readelf

[ "$#" -eq 3 ] || { echo "usage: $0 DEB_DIR SOURCE_DIR VERSION" >&2; exit 2; }
dir=$1
src=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

arch=$(dpkg --print-architecture)
deb="$dir/halvm_${version}_${arch}.deb"
changes="$dir/halvm_${version}_${arch}.changes"
if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb"); $dir holds: $(ls "$dir" 2>/dev/null | tr '\n' ' ')"
    finish
fi

# --- contents --------------------------------------------------------------
dpkg-deb --contents "$deb" >"$work/contents"
# Lines: mode owner/group size date time path (a link adds "-> target").
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort >"$work/files"
packaged_files | sed 's|^|usr/|' | sort >"$work/want"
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
depends=$(field Depends)
for lib in libc6 libstdc++6; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$lib (>= " ||
        fail "Depends '$depends' has no versioned $lib"
done
[ -n "$(field Installed-Size)" ] || fail "no Installed-Size"

# The doc files are the sources: the copyright notice as written, the
# changelog gzip'd, its first entry for this version.
cmp -s "$work/x/usr/share/doc/halvm/copyright" "$src/debian/copyright" ||
    fail "packaged copyright is not debian/copyright"
if [ -f "$work/x/usr/share/doc/halvm/changelog.gz" ]; then
    gzip -dc "$work/x/usr/share/doc/halvm/changelog.gz" | cmp -s - "$src/debian/changelog" ||
        fail "packaged changelog.gz is not debian/changelog"
fi

# The protections of a Debian package built with hardening=+all, and no
# compiler names in the programs. The control-flow marking is checked by
# the program's note, which the linker leaves out as soon as one object
# linked in lacks it, and the static C++ runtime's objects do.
for program in halvm halvm-keys; do
    file="$work/x/usr/bin/$program"
    [ -f "$file" ] || continue
    if ! hardening-check --quiet --nocfprotection "$file" >"$work/hardening.out" 2>&1; then
        fail "hardening-check $program: $(cat "$work/hardening.out")"
    fi
    if readelf -S -W "$file" | grep -q '\.comment'; then
        fail "usr/bin/$program has a .comment section"
    fi
done

# One source of flags: every compile line of the build has dpkg-buildflags'
# own, once each, and none of cmake/hardening.cmake's beside them (it puts
# -U_FORTIFY_SOURCE before its level).
log="$dir/build.log"
if [ ! -f "$log" ]; then
    fail "no build log $log"
else
    grep -E ' -c [^ ]*/(console|app|runtime|tools)/[^ ]*\.cpp$' "$log" >"$work/compiles" || true
    [ -s "$work/compiles" ] || fail "no compile line of the programs' sources in $log"
    cxxflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
    cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
    for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Werror=format-security; do
        case " $cxxflags $cppflags " in *" $flag "*) ;; *) fail "dpkg-buildflags gives no $flag" ;; esac
        awk -v flag="$flag" '{ n = 0; for (i = 1; i <= NF; i++) if ($i == flag) n++; if (n != 1) bad++ }
            END { exit bad > 0 }' "$work/compiles" || fail "a compile line has $flag other than once"
    done
    if grep -q -- '-U_FORTIFY_SOURCE' "$work/compiles"; then
        fail "the project's own hardening flags are in the package's compile lines"
    fi
fi

# Debian's own checker finds nothing to say of the package or its upload,
# not even a piece of information. (Its standard error only says, as root,
# that root is not recommended.)
if ! lintian -I --fail-on error,warning,info "$changes" >"$work/lintian.out" 2>"$work/lintian.err"; then
    fail "lintian: $(cat "$work/lintian.out" "$work/lintian.err")"
fi
[ ! -s "$work/lintian.out" ] || fail "lintian says: $(cat "$work/lintian.out")"

# dpkg itself accepts the package as well formed.
dpkg-deb --info "$deb" >/dev/null 2>"$work/info.err" || fail "dpkg-deb --info: $(cat "$work/info.err")"
[ ! -s "$work/info.err" ] || fail "dpkg-deb --info warns: $(cat "$work/info.err")"

finish
