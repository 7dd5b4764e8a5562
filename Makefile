# Two commands do everything: `make run` and `make test`.
# One build tree per configuration, so no target changes another's cache:
#   build/        the programs alone (make run, make install, make deb)
#   build-test/   the programs and their tests, warnings as errors
#   build-asan/   the same under AddressSanitizer and UBSan
#   build-fuzz/   clang's libFuzzer targets
#   build-bench/  Release programs and the benchmarks
#   build-windows/       the Windows programs, cross-built with mingw-w64 (make windows)
#   build-windows-test/  the same and their tests, run through wine

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
CONFIGURE = cmake -S . -G Ninja -Wno-dev $(CMAKE_FLAGS)
# A test tree that found no tests has not tested anything.
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: run configure-programs build test test-main test-asan test-fuzz test-windows windows bench install uninstall deb \
	clean deps-build deps-test deps-bench deps-windows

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

# The host's CMAKE_FLAGS (a compiler, a sanitizer) are not for the cross build.
CONFIGURE_WINDOWS = cmake -S . -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DHALVM_WERROR=ON

# build-windows/halvm.exe and halvm-keys.exe: static, no DLL beyond the system's.
windows: deps-windows
	$(CONFIGURE_WINDOWS) -B build-windows -DCMAKE_BUILD_TYPE=Release -DHALVM_TESTS=OFF >/dev/null
	cmake --build build-windows -j $(JOBS)

test-windows:
	$(CONFIGURE_WINDOWS) -B build-windows-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_TESTS=ON >/dev/null
	cmake --build build-windows-test -j $(JOBS)
	$(CTEST) --test-dir build-windows-test

bench: deps-bench
	$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DHALVM_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX)
	cp build/install_manifest.txt build/installed-files.txt

# cpack rewrites install_manifest.txt, and it never records DESTDIR: keep our own list.
uninstall:
	@if [ -f build/installed-files.txt ]; then \
	  sed 's|^|$(DESTDIR)|' build/installed-files.txt | xargs -r rm -fv && rm -f build/installed-files.txt; \
	fi

deb: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-test build-asan build-fuzz build-bench build-windows build-windows-test
