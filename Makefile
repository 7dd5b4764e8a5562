# Two commands do everything: `make run` and `make test`.
# Build trees: build/ (the program and its tests, warnings as errors),
# build-asan/ (the same under AddressSanitizer and UBSan),
# build-fuzz/ (clang's libFuzzer targets).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: run build test test-main test-asan test-fuzz bench install uninstall deb clean deps-build deps-test

run: build
	./build/halvm

deps-build:
	@sh scripts/ensure-deps.sh build

deps-test:
	@sh scripts/ensure-deps.sh test

build: deps-build
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

test: deps-test test-main test-asan test-fuzz

test-main:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVM_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVM_WERROR=ON -DHALVM_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-fuzz:
	@if [ -f tests/fuzz/CMakeLists.txt ] && grep -q add_executable tests/fuzz/CMakeLists.txt; then \
	  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DHALVM_WERROR=ON -DHALVM_TESTS=OFF -DHALVM_FUZZ=ON >/dev/null && \
	  cmake --build build-fuzz -j $(JOBS) && \
	  ctest --test-dir build-fuzz --output-on-failure; \
	fi

bench: deps-test
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVM_TESTS=OFF -DHALVM_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	@if [ -x bench/run.sh ]; then bench/run.sh build-bench; fi

PREFIX ?= /usr/local
install: build
	cmake -S . -B build -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	DESTDIR=$(DESTDIR) cmake --install build
	cp build/install_manifest.txt build/installed-files.txt

# cpack rewrites install_manifest.txt, and it never records DESTDIR: keep our own list.
uninstall:
	@if [ -f build/installed-files.txt ]; then \
	  sed 's|^|$(DESTDIR)|' build/installed-files.txt | xargs -r rm -fv && rm -f build/installed-files.txt; \
	fi

deb: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-fuzz build-bench
