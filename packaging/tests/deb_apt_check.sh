#!/bin/sh
# The .deb that `make deb` makes (built into DEB_DIR by the
# packaging_deb_build test) installs with apt-get, runs, and removes
# cleanly. It changes the system's packages, so it runs only as root (as in
# CI), and it leaves alone a machine that has halvm installed already.
# Status 77: skipped.
#   deb_apt_check.sh DEB_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"

[ "$#" -eq 2 ] || { echo "usage: $0 DEB_DIR VERSION" >&2; exit 2; }
dir=$(cd "$1" && pwd)
version=$2

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
need apt-get dpkg dpkg-query flock setsid

# One such check at a time on this machine, whichever build tree runs it.
if [ -z "${HALVM_APT_CHECK_LOCKED:-}" ]; then
    HALVM_APT_CHECK_LOCKED=1 exec flock -w 120 /run/lock/halvm-apt-check.lock sh "$0" "$@"
fi

package_status() {
    dpkg-query -W -f='${db:Status-Status}' halvm 2>/dev/null || echo not-installed
}

paths="/usr/bin/halvm /usr/bin/halvm-keys /usr/share/man/man1/halvm.1.gz /usr/share/man/man1/halvm-keys.1.gz /usr/share/doc/halvm/copyright"
case "$(package_status)" in
    not-installed | config-files) ;;
    *) echo "skipped: the halvm package is installed on this machine"; exit 77 ;;
esac
for path in $paths; do
    if [ -e "$path" ]; then
        echo "skipped: $path exists and is not this check's to replace"
        exit 77
    fi
done

work=$(mktemp -d)
installed=""
cleanup() {
    if [ -n "$installed" ] && [ "$(package_status)" != not-installed ]; then
        dpkg --purge halvm >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

deb="$dir/halvm_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { fail "no $(basename "$deb") in $dir"; finish; }

export DEBIAN_FRONTEND=noninteractive
apt_get() {
    apt-get -y -q -o DPkg::Lock::Timeout=120 "$@" >"$work/apt.log" 2>&1 || {
        cat "$work/apt.log" >&2
        return 1
    }
}

installed=yes
if ! apt_get install "$deb"; then
    fail "apt-get install $(basename "$deb") failed"
    finish
fi
[ "$(package_status)" = installed ] || fail "after apt-get install the package is '$(package_status)'"
[ "$(dpkg-query -W -f='${Version}' halvm)" = "$version" ] || fail "installed version is not $version"
for path in $paths; do
    [ -f "$path" ] || fail "$path was not installed"
done

status=0
detached halvm </dev/null >"$work/run.out" || status=$?
[ "$status" -eq 0 ] || fail "halvm </dev/null exited $status"
check_banner_output "$work/run.out" "installed halvm </dev/null"
if command -v man >/dev/null 2>&1; then
    [ "$(man -w halvm 2>/dev/null)" = /usr/share/man/man1/halvm.1.gz ] ||
        fail "man -w halvm gives '$(man -w halvm 2>&1)'"
fi

if ! apt_get remove halvm; then
    fail "apt-get remove halvm failed"
    finish
fi
case "$(package_status)" in
    not-installed | config-files) ;;
    *) fail "after apt-get remove the package is '$(package_status)'" ;;
esac
for path in $paths; do
    [ ! -e "$path" ] || fail "$path is still there after apt-get remove"
done

finish
