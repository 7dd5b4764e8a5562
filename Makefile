# Two commands do everything: `make run` and `make test`.
# One build tree per configuration, so no target changes another's cache:
#   build/        the programs alone (make run, make install)
#   build-test/   the programs and their tests, warnings as errors
#   build-asan/   the same under AddressSanitizer and UBSan
#   build-fuzz/   clang's libFuzzer targets
#   build-libcxx/ the programs and their tests with clang++ and LLVM's libc++
#   build-bench/  Release programs and the benchmarks
#   build-windows/       the Windows programs, cross-built with mingw-w64 (make windows)
#   build-windows-test/  the same and their tests, run through wine
#   build-cross-MACHINE/ the programs and their unit tests for another Linux
#                        machine (make test-cross), run under qemu-user
#   build/deb/     the Debian package, built from debian/ (make deb)
#   build-package/ the source package, its clean-chroot build and checks
#                  (make test-package)
#   build/dist/    the release archives (make dist)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# A new tree is made for Ninja where it is installed, else for CMake's Unix
# Makefiles; a tree keeps the generator it was made with, since CMake takes
# an existing tree's from its cache and this only names a new tree's.
# Looked for when each step runs, after the step's tools were installed.
export CMAKE_GENERATOR ?= $(if $(shell command -v ninja 2>/dev/null),Ninja,Unix Makefiles)
CONFIGURE = cmake -S . -Wno-dev $(CMAKE_FLAGS)
# A test tree that found no tests has not tested anything.
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: run configure-programs build test test-main test-asan test-fuzz test-libcxx test-windows test-repeat test-cross windows bench install uninstall deb \
	test-package dist test-dist clean deps-build deps-test deps-bench deps-windows deps-cross \
	deps-deb deps-package deps-dist

# Where the programs alone are built; a check builds them elsewhere.
RUN_TREE ?= build

# Only halvm itself, so that the banner shows within seconds.
run: configure-programs
	cmake --build $(RUN_TREE) -j $(JOBS) --target halvm
	./$(RUN_TREE)/halvm

deps-build:
	@sh scripts/ensure-deps.sh build

deps-test:
	@sh scripts/ensure-deps.sh test

deps-bench:
	@sh scripts/ensure-deps.sh bench

deps-windows:
	@sh scripts/ensure-deps.sh windows

deps-cross:
	@CROSS_MACHINES="$(CROSS_MACHINES)" sh scripts/ensure-deps.sh test-cross

deps-deb:
	@sh scripts/ensure-deps.sh deb

deps-package:
	@sh scripts/ensure-deps.sh test-package

deps-dist:
	@sh scripts/ensure-deps.sh dist

# The programs alone: nothing here looks for a test package.
configure-programs: deps-build
	$(CONFIGURE) -B $(RUN_TREE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=OFF >/dev/null

build: configure-programs
	cmake --build $(RUN_TREE) -j $(JOBS)

test: deps-test test-main test-asan test-fuzz test-windows

test-main:
	$(CONFIGURE) -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=ON -DHALVM_WERROR=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	$(CTEST) --test-dir build-test

test-asan:
	$(CONFIGURE) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHALVM_TESTS=ON -DHALVM_WERROR=ON -DHALVM_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	$(CTEST) --test-dir build-asan

test-fuzz:
	@command -v clang++ >/dev/null || { echo "clang++ is not installed (Debian package clang): make test installs it" >&2; exit 1; }
	$(CONFIGURE) -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DHALVM_WERROR=ON -DHALVM_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	$(CTEST) --test-dir build-fuzz

# libc++ is the C++ library of macOS and the BSDs: a file that uses a name
# without including its header, which libstdc++ happens to pull in, fails here.
test-libcxx: deps-test
	$(CONFIGURE) -B build-libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=ON -DHALVM_WERROR=ON >/dev/null
	cmake --build build-libcxx -j $(JOBS)
	$(CTEST) --test-dir build-libcxx

# Not part of make test: the unit and end-to-end test programs of the test
# and sanitizer trees run many times at once, so that a test that passes by
# chance shows. Run it after touching a test or the end-to-end harness.
REPEAT_PARALLEL ?= 30
REPEAT_ROUNDS ?= 6
test-repeat: deps-test
	$(CONFIGURE) -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=ON -DHALVM_WERROR=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	$(CONFIGURE) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHALVM_TESTS=ON -DHALVM_WERROR=ON -DHALVM_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	sh scripts/test-repeat.sh $(REPEAT_PARALLEL) $(REPEAT_ROUNDS) build-test build-asan

# The host's CMAKE_FLAGS (a compiler, a sanitizer) are not for the cross build.
CONFIGURE_WINDOWS = cmake -S . -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DHALVM_WERROR=ON

# build-windows/halvm.exe and halvm-keys.exe: static, no DLL beyond the system's.
windows: deps-windows
	$(CONFIGURE_WINDOWS) -B build-windows -DCMAKE_BUILD_TYPE=Release -DHALVM_TESTS=OFF >/dev/null
	cmake --build build-windows -j $(JOBS)

test-windows:
	$(CONFIGURE_WINDOWS) -B build-windows-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=ON >/dev/null
	cmake --build build-windows-test -j $(JOBS)
	$(CTEST) --test-dir build-windows-test

# Not part of make test: the programs and their unit tests cross-built with
# Debian's cross compilers for other Linux machines, 64-bit Arm, big-endian
# 64-bit IBM Z and 32-bit x86, and run there under qemu-user.
CROSS_MACHINES ?= aarch64 s390x i686
CONFIGURE_CROSS = cmake -S . -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DHALVM_WERROR=ON

test-cross: deps-cross
	@failed=""; for m in $(CROSS_MACHINES); do $(MAKE) --no-print-directory test-cross-$$m || failed="$$failed $$m"; done; \
	if [ -n "$$failed" ]; then echo "make test-cross failed for:$$failed" >&2; exit 1; fi

test-cross-%:
	$(CONFIGURE_CROSS) -B build-cross-$* -DHALVM_CROSS=$*-linux-gnu -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=ON >/dev/null
	cmake --build build-cross-$* -j $(JOBS)
	$(CTEST) --test-dir build-cross-$*

bench: deps-bench
	$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DHALVM_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX)
	cp build/install_manifest.txt build/installed-files.txt

# cmake --install rewrites install_manifest.txt, and it never records DESTDIR: keep our own list.
uninstall:
	@if [ -f build/installed-files.txt ]; then \
	  sed 's|^|$(DESTDIR)|' build/installed-files.txt | xargs -r rm -fv && rm -f build/installed-files.txt; \
	fi

# The Debian package, made from debian/ by dpkg-buildpackage -b in a copy of
# the source: build/deb/halvm_<version>_<arch>.deb, beside its -dbgsym
# package, .changes and the build's log. The build runs the unit tests
# unless DEB_BUILD_OPTIONS says nocheck.
deb: deps-deb
	DEB_BUILD_OPTIONS="$(strip $(DEB_BUILD_OPTIONS) $(if $(filter parallel=%,$(DEB_BUILD_OPTIONS)),,parallel=$(JOBS)))" \
	  sh packaging/build-deb.sh . build/deb

# Not part of make test or CI (minutes, and a Debian 12 chroot made from the
# package registry): the source package, built by sbuild in a clean chroot
# from its Build-Depends alone, lintian on both uploads, and autopkgtest in
# another clean chroot. As root on Debian it installs sbuild, mmdebstrap and
# autopkgtest, and gives root the subordinate ids their unshare mode needs.
test-package: deps-package
	sh packaging/test-package.sh . build-package

# The release archives of the commit checked out, in build/dist/:
# halvm-<version>.tar.gz, halvm-<version>-windows-x86_64.zip and SHA256SUMS,
# the same bytes from any clone at any path at any time (docs/release.md).
dist: deps-dist
	JOBS=$(JOBS) sh scripts/dist.sh . build/dist

# Not part of make test or CI: make dist in two clones at two paths gives
# the same bytes, and the zip's programs run under wine.
test-dist: deps-dist
	sh scripts/test-dist.sh .

clean:
	rm -rf build build-test build-asan build-fuzz build-libcxx build-bench build-windows build-windows-test build-cross-* \
	  build-package
