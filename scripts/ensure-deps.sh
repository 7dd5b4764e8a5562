#!/bin/sh
# Installs the Debian packages a step needs, when they are missing.
# As root it runs apt-get; as anyone else it says what to run and fails.
#   ensure-deps.sh build   what building the programs needs, and nothing more
#   ensure-deps.sh windows that, and the cross compiler for the Windows programs
#   ensure-deps.sh test    all of that, and what the tests need (wine for the Windows ones)
#   ensure-deps.sh bench   that, and what the benchmarks need
set -eu

build="cmake ninja-build g++ make"
windows="$build g++-mingw-w64-x86-64-posix"
test="$windows wine64 wine googletest libgtest-dev libvterm-dev tmux strace clang libclang-rt-14-dev dpkg-dev file groff-base man-db lintian"
bench="$build libbenchmark-dev strace valgrind"

case "${1:-test}" in
  build) wanted=$build ;;
  windows) wanted=$windows ;;
  test) wanted=$test ;;
  bench) wanted=$bench ;;
  *) echo "usage: $0 build|windows|test|bench" >&2; exit 2 ;;
esac

missing=""
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
    missing="$missing $pkg"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "Missing packages:$missing" >&2
  echo "Run:  sudo apt-get install$missing" >&2
  exit 1
fi
