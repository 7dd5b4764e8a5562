#!/bin/sh
# `cmake --install` into a DESTDIR puts exactly the two programs in bin/,
# their man pages, gzip'd, in share/man/man1/, and the copyright notice and
# changelog in share/doc/halvm/; the installed programs run;
# and the install manifest names every file, so removing what it lists
# leaves nothing behind.
#   install_check.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"
need cmake gzip setsid

[ "$#" -eq 3 ] || { echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION" >&2; exit 2; }
build=$1
src=$2
version=$3

work=$(mktemp -d)
trap 'restore_manifest; rm -rf "$work"' EXIT INT TERM
save_manifest "$build"

root="$work/root"
if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
    finish
fi

# Exactly these files, nothing more (no test probe, no library, no header).
installed_files | sed 's|^|usr/|' | sort >"$work/want"
(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/got"
if ! cmp -s "$work/want" "$work/got"; then
    fail "installed files differ (wanted, then installed):"
    diff "$work/want" "$work/got" >&2 || true
fi

for program in halvm halvm-keys; do
    file="$root/usr/bin/$program"
    [ -f "$file" ] || continue
    [ "$(stat -c %a "$file")" = 755 ] || fail "$program has mode $(stat -c %a "$file"), not 755"
done
for page in halvm.1 halvm-keys.1; do
    file="$root/usr/share/man/man1/$page.gz"
    [ -f "$file" ] || continue
    [ "$(stat -c %a "$file")" = 644 ] || fail "$page.gz has mode $(stat -c %a "$file"), not 644"
    if ! gzip -dc "$file" | cmp -s - "$src/man/$page"; then
        fail "$page.gz is not the gzip'd man/$page"
    fi
done

# The installed halvm runs, ignores its arguments, and prints no version.
if [ -x "$root/usr/bin/halvm" ]; then
    status=0
    detached "$root/usr/bin/halvm" </dev/null >"$work/plain.out" || status=$?
    [ "$status" -eq 0 ] || fail "installed halvm </dev/null exited $status"
    check_banner_output "$work/plain.out" "installed halvm </dev/null"

    status=0
    detached "$root/usr/bin/halvm" --version -h --help -v 99 </dev/null >"$work/args.out" || status=$?
    [ "$status" -eq 0 ] || fail "installed halvm --version ... exited $status"
    cmp -s "$work/plain.out" "$work/args.out" || fail "halvm's output changes with arguments"
    if grep -qF -- "$version" "$work/args.out"; then
        fail "halvm prints its version $version"
    fi
fi

# The installed halvm-keys takes one byte of redirected input as one key.
if [ -x "$root/usr/bin/halvm-keys" ]; then
    status=0
    printf 'ab' | detached "$root/usr/bin/halvm-keys" 1 >"$work/keys.out" || status=$?
    [ "$status" -eq 0 ] || fail "installed halvm-keys 1 exited $status"
    [ "$(tr -d '\r' <"$work/keys.out")" = 97 ] || fail "halvm-keys 1 with input 'ab' wrote '$(cat "$work/keys.out")', not 97"
fi

# The manifest that `make uninstall` reads: every path it names lies under the
# prefix, and removing them, under the same DESTDIR, leaves no file.
if [ ! -f "$build/install_manifest.txt" ]; then
    fail "cmake --install wrote no install_manifest.txt"
else
    tr -s '\n' '\n' <"$build/install_manifest.txt" | sort >"$work/manifest"
    installed_files | sed 's|^|/usr/|' | sort >"$work/manifest.want"
    if ! cmp -s "$work/manifest.want" "$work/manifest"; then
        fail "install manifest differs from the files wanted (wanted, then manifest):"
        diff "$work/manifest.want" "$work/manifest" >&2 || true
    fi
    while IFS= read -r path; do
        rm -f "$root$path"
    done <"$work/manifest"
    left=$(cd "$root" && find . ! -type d)
    [ -z "$left" ] || fail "left after removing the manifest's files: $left"
fi

finish
