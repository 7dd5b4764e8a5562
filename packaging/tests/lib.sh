# Helpers shared by the packaging checks. Sourced, not run.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The end of a check: status 1 when anything failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "ok"
    exit 0
}

need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "FAIL: $tool is not installed; make test installs it" >&2
            exit 1
        fi
    done
}

# The files `make install` puts under the prefix, relative to it.
installed_files() {
    printf '%s\n' bin/halvm bin/halvm-keys share/doc/halvm/changelog.gz share/doc/halvm/copyright \
        share/man/man1/halvm-keys.1.gz share/man/man1/halvm.1.gz
}

# The files of the Debian package, under /usr: those, and what lintian is
# told of it (debian/halvm.lintian-overrides).
packaged_files() {
    { installed_files; echo share/lintian/overrides/halvm; } | sort
}

# Runs a program with no controlling terminal, so that nothing it does
# reaches the terminal the tests were started from. Its status is the
# program's own.
detached() {
    env -u NO87 setsid -w "$@"
}

# cmake --install rewrites the build tree's install manifest,
# which `make uninstall` reads: keep the one that was there and put it back.
save_manifest() {
    manifest="$1/install_manifest.txt"
    manifest_copy=""
    if [ -f "$manifest" ]; then
        manifest_copy="$work/install_manifest.saved"
        cp -p "$manifest" "$manifest_copy"
    fi
}

restore_manifest() {
    [ -n "${manifest:-}" ] || return 0
    if [ -n "$manifest_copy" ]; then
        cp -p "$manifest_copy" "$manifest"
    else
        rm -f "$manifest"
    fi
}

# The banner as the program writes it to a file: 15 lines, CR LF each.
check_banner_output() {
    out="$1"
    what="$2"
    lines=$(wc -l <"$out")
    [ "$lines" -ge 15 ] || fail "$what: $lines lines of output, expected the 15-line banner at least"
    first=$(head -n 1 "$out")
    [ "$first" = "$(printf 'Press any key to abort...\r')" ] || fail "$what: first line is '$first'"
    if ! LC_ALL=C awk '!/\r$/ { bad = 1 } END { exit bad }' "$out"; then
        fail "$what: not every line ends in CR LF"
    fi
}
