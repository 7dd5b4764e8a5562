#!/bin/sh
# Checks that what a step needs is here, by looking for the commands and
# libraries themselves, wherever and however they were installed. What is
# missing is named; where apt-get exists (Debian and its kin) the Debian
# packages are installed as root, and anyone else is told the apt-get line.
#   ensure-deps.sh build   what building the programs needs, and nothing more
#   ensure-deps.sh windows that, and the cross compiler for the Windows programs
#   ensure-deps.sh test    all of that, and what the tests need (wine for the Windows ones)
#   ensure-deps.sh bench   that, and what the benchmarks need
#   ensure-deps.sh test-cross  that of build, the cross compilers and qemu-user for
#                          the other Linux machines (CROSS_MACHINES), and what
#                          their tests need
#   ensure-deps.sh deb     dpkg-buildpackage, debhelper and the Build-Depends of
#                          debian/control (those a nocheck build leaves out too,
#                          unless DEB_BUILD_PROFILES says nocheck)
#   ensure-deps.sh test-package  what it needs: that, sbuild, mmdebstrap,
#                          autopkgtest and lintian, and subordinate ids for root
#                          in /etc/subuid and /etc/subgid (their unshare mode)
#   ensure-deps.sh dist    git, zip, the Windows cross compiler, and wine for
#                          make test-dist
# Ninja is wanted, not needed: without it the Makefile configures new trees
# for CMake's Unix Makefiles.
set -eu

step=${1:-test}
case "$step" in
  build | windows | test | bench | test-cross | deb | test-package | dist) ;;
  *) echo "usage: $0 build|windows|test|bench|test-cross|deb|test-package|dist" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/halvm-deps-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

missing=""   # one line per thing missing, in words
packages=""  # the Debian packages that give them
wanted=""    # Debian packages that help but are not needed (ninja-build)

have() { command -v "$1" >/dev/null 2>&1; }

# lack WHAT DEBIAN_PACKAGES
lack() {
    missing="$missing
  - $1"
    packages="$packages $2"
}

# command_any WHAT DEBIAN_PACKAGES COMMAND...: one of the commands will do.
command_any() {
    what=$1 debs=$2
    shift 2
    for c in "$@"; do have "$c" && return 0; done
    lack "$what" "$debs"
}

# The compiler CMake will take: $CXX if set, else the first of its defaults.
cxx_compiler() {
    if [ -n "${CXX:-}" ]; then
        echo "$CXX"
        return
    fi
    for c in c++ g++ clang++; do
        if have "$c"; then echo "$c"; return; fi
    done
}

check_build() {
    command_any "CMake 3.20 or later (cmake)" cmake cmake
    command_any "make" make make
    cxx=$(cxx_compiler)
    if [ -z "$cxx" ] || ! have "${cxx%% *}"; then
        lack "a C++20 compiler (g++ 10 or later, or clang++ 14 or later)" g++
    elif ! printf 'int main() { return 0; }\n' |
            $cxx -std=c++20 -fsyntax-only -x c++ - >/dev/null 2>&1; then
        lack "a C++20 compiler: $cxx does not take -std=c++20 (g++ 10 or later, or clang++ 14 or later)" g++
    fi
    have ninja || wanted="$wanted ninja-build"
}

check_windows() {
    command_any "the mingw-w64 cross compiler with POSIX threads (x86_64-w64-mingw32-g++-posix)" \
        g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
}

# links_with FLAGS...: clang++ compiles and links a program with them.
links_with() { clang++ "$@" -o "$work/a.out" >/dev/null 2>&1; }

# The libraries, looked for as the test and benchmark trees look for them.
check_libraries() {
    have cmake && [ -n "$(cxx_compiler)" ] || return 0
    if ! cmake -S "$here/find-libraries" -B "$work/find" -Wno-dev "-DHALVM_LIBRARIES=$(echo "$*" | tr " " ";")" \
            >"$work/find.log" 2>&1; then
        cat "$work/find.log" >&2
        lack "a CMake that configures (see the log above)" cmake
        return
    fi
    for lib in $(sed -n 's/^-- missing: //p' "$work/find.log"); do
        case "$lib" in
          gtest) lack "GoogleTest (Debian: libgtest-dev; Fedora: gtest-devel; Arch: gtest; Homebrew, FreeBSD: googletest)" libgtest-dev ;;
          vterm) lack "libvterm (Debian: libvterm-dev; Fedora: libvterm-devel; Arch, Homebrew, FreeBSD: libvterm)" libvterm-dev ;;
          benchmark) lack "Google Benchmark (Debian: libbenchmark-dev; Fedora: google-benchmark-devel; Arch, Homebrew: benchmark)" libbenchmark-dev ;;
        esac
    done
}

check_test() {
    check_windows
    command_any "wine, to run the Windows tests (wine or wine64)" "wine64 wine" wine wine64
    [ -f /usr/src/googletest/CMakeLists.txt ] ||
        lack "GoogleTest's sources in /usr/src/googletest, built by the Windows and libc++ tests (Debian: googletest)" googletest
    check_libraries gtest vterm
    if ! have clang++; then
        # What clang++ links the fuzzer and the libc++ build with can only be
        # tried once it is here: asked for with it, or a new machine's first
        # install would leave them out and its check afterwards fail.
        lack "clang++ (LLVM's C++ compiler), for the fuzzer and the libc++ build" \
            "clang libclang-rt-14-dev libc++-dev libc++abi-dev"
    else
        printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' >"$work/main.cpp"
        printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' \
            >"$work/fuzz.cpp"
        links_with -fsanitize=fuzzer "$work/fuzz.cpp" ||
            lack "clang's libFuzzer runtime (Debian: libclang-rt-14-dev; elsewhere part of LLVM's compiler-rt)" libclang-rt-14-dev
        links_with -stdlib=libc++ "$work/main.cpp" ||
            lack "LLVM's libc++ and libc++abi (Debian: libc++-dev libc++abi-dev)" "libc++-dev libc++abi-dev"
    fi
    command_any "tmux" tmux tmux
    command_any "tic (ncurses' terminfo compiler), for the key tests' entries" ncurses-bin tic
    command_any "strace" strace strace
    command_any "script (util-linux)" bsdutils script
    command_any "setsid (util-linux)" util-linux setsid
    command_any "file" file file
    command_any "groff" groff-base groff
    command_any "man (man-db)" man-db man
    for c in dpkg-deb dpkg-shlibdeps; do command_any "$c (Debian: dpkg-dev), for the package's tests" dpkg-dev "$c"; done
    command_any "lintian, for the package's tests" lintian lintian
    command_any "hardening-check (Debian: devscripts), for the package's tests" devscripts hardening-check
    # The package's tests build the .deb from debian/.
    check_deb
}

# The Debian package of each machine's cross compiler, and qemu's name for it.
check_cross() {
    for machine in ${CROSS_MACHINES:-aarch64 s390x i686}; do
        qemu=$machine
        case "$machine" in i?86) qemu=i386 ;; esac
        deb=$(echo "$machine" | tr _ -)
        command_any "the C and C++ cross compilers for $machine ($machine-linux-gnu-g++)" \
            "g++-$deb-linux-gnu" "$machine-linux-gnu-g++"
        command_any "qemu-user, to run what is built for $machine (qemu-$qemu)" qemu-user "qemu-$qemu"
    done
    [ -f /usr/src/googletest/CMakeLists.txt ] ||
        lack "GoogleTest's sources in /usr/src/googletest, built for each machine (Debian: googletest)" googletest
    command_any "groff" groff-base groff
    command_any "setsid (util-linux)" util-linux setsid
    command_any "tic (ncurses' terminfo compiler), for the key tests' entries" ncurses-bin tic
}

# What building the Debian package needs: the tools, then what
# debian/control's Build-Depends name that is not installed, as
# dpkg-checkbuilddeps finds it (a package of the list, a version too low).
check_deb() {
    command_any "dpkg-buildpackage (Debian: dpkg-dev)" dpkg-dev dpkg-buildpackage
    command_any "debhelper (dh)" debhelper dh
    have dpkg-checkbuilddeps || return 0
    unmet=$(cd "$here/.." && dpkg-checkbuilddeps 2>&1 >/dev/null |
        sed -n 's/.*Unmet build dependencies: //p' | sed 's/([^)]*)//g; s/<[^>]*>//g; s/| *[^ ]*//g')
    for deb in $unmet; do
        lack "$deb, which debian/control's Build-Depends names" "$deb"
    done
}

# make test-package: the source package and its checks, sbuild and
# autopkgtest in unshare mode, which needs the user's subordinate ids.
check_package() {
    check_deb
    command_any "dpkg-source (Debian: dpkg-dev)" dpkg-dev dpkg-source
    command_any "sbuild" sbuild sbuild
    command_any "mmdebstrap" mmdebstrap mmdebstrap
    command_any "autopkgtest" autopkgtest autopkgtest
    command_any "newuidmap (Debian: uidmap), for the unshare mode" uidmap newuidmap
    command_any "lintian" lintian lintian
    user=$(id -un)
    for file in /etc/subuid /etc/subgid; do
        grep -q "^$user:" "$file" 2>/dev/null && continue
        if [ "$(id -u)" -eq 0 ]; then
            # The range the unshare modes map the chroot's users to.
            echo "$user:100000:65536" >>"$file"
            echo "Added $user:100000:65536 to $file"
        else
            missing="$missing
  - an entry for $user in $file (as root: echo $user:100000:65536 >>$file)"
        fi
    done
}

check_dist() {
    command_any "git" git git
    command_any "zip" zip zip
    check_windows
    command_any "wine, to run the Windows programs of the archive (wine or wine64)" "wine64 wine" wine wine64
}

check_bench() {
    check_libraries benchmark
    command_any "strace" strace strace
    command_any "valgrind" valgrind valgrind
}

check_build
case "$step" in
  windows) check_windows ;;
  test) check_test ;;
  bench) check_bench ;;
  test-cross) check_cross ;;
  deb) check_deb ;;
  test-package) check_package ;;
  dist) check_dist ;;
esac

if [ -z "$missing" ]; then
    # As root with apt-get, ninja is installed when missing, as it always was;
    # anywhere else the build goes on without it.
    if [ -n "$wanted" ] && [ "$(id -u)" -eq 0 ] && have apt-get && [ -z "${HALVM_DEPS_INSTALLED:-}" ]; then
        packages=$wanted
    else
        [ -z "$wanted" ] || echo "ninja is not installed: CMake's Unix Makefiles build instead" >&2
        exit 0
    fi
else
    packages="$packages$wanted"
fi
packages=$(echo "$packages" | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ')
packages=${packages% }

if [ -n "${HALVM_DEPS_INSTALLED:-}" ]; then
    printf 'Still missing after installing %s:%s\n' "$packages" "$missing" >&2
    exit 1
fi
if have apt-get && [ "$(id -u)" -eq 0 ]; then
    [ -z "$missing" ] || printf 'Missing for make %s:%s\n' "$step" "$missing"
    echo "Installing: $packages"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $packages
    # Looked for again: an install that did not give what was missing fails here.
    HALVM_DEPS_INSTALLED=1 exec sh "$0" "$step"
fi
printf 'Missing for make %s:%s\n' "$step" "$missing" >&2
if [ -z "$packages" ]; then
    echo "Do that, then run make $step again." >&2
elif have apt-get; then
    echo "Run:  sudo apt-get install $packages" >&2
else
    echo "Install them with your system's package manager, then run make $step again." >&2
fi
exit 1
