# SPDX-License-Identifier: GPL-3.0-or-later
# The inner build driver: `make run` and `make test` do all the set-up where
# make is installed; ./run.sh and ./test.sh come before it on a bare machine.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
ARM_BUILD   ?= build-aarch64
ARM_PKG_BUILD ?= build-aarch64-pkg
FUZZ_BUILD  ?= build-fuzz
JOBS        ?= $(shell nproc)
# Most tests wait (on real-time drives, servers, child processes), so more
# run at once than there are processors: at least 8.
TEST_JOBS   ?= $(shell n=$$(nproc); echo $$(( n > 8 ? n : 8 )))
CMAKE_FLAGS ?=

.PHONY: all setup build test test-sanitize test-aarch64 run bench fuzz fuzz-smoke soak format clean \
  package package-arm64

all: build

setup:
	@scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 300

# The Qt-free core under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRIPBOARD_SANITIZE=ON -DTRIPBOARD_CORE_ONLY=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L core --timeout 300

# The Qt-free core cross-built for aarch64 and run under qemu-user.
test-aarch64:
	@scripts/setup.sh --cross
	cmake -S . -B $(ARM_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIPBOARD_CORE_ONLY=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-toolchain.cmake
	cmake --build $(ARM_BUILD) -j $(JOBS)
	ctest --test-dir $(ARM_BUILD) --output-on-failure -j $(JOBS) -L core --timeout 600

# The Debian packages in $(BUILD)/packages/, checked by lintian.
package: build
	@scripts/setup.sh --package
	cd $(BUILD) && cpack
	lintian --fail-on error $(BUILD)/packages/*.deb

# The same for arm64 with the cross tool chain, in $(ARM_PKG_BUILD)/packages/.
package-arm64:
	@scripts/setup.sh --cross --package
	cmake -S . -B $(ARM_PKG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIPBOARD_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-toolchain.cmake
	cmake --build $(ARM_PKG_BUILD) -j $(JOBS) --target tripboard tripboard-ab tripboard-log tarmolink-sim tarmolink-obd package_pages
	cd $(ARM_PKG_BUILD) && cpack
	lintian --fail-on error $(ARM_PKG_BUILD)/packages/*.deb
	@for deb in $(ARM_PKG_BUILD)/packages/*.deb; do \
	  dir=$$(mktemp -d); dpkg-deb -x "$$deb" "$$dir"; \
	  (cd "$$dir" && file usr/bin/*); rm -rf "$$dir"; \
	done

run: build
	@scripts/run.sh $(BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

$(FUZZ_BUILD)/build.ninja:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTRIPBOARD_CORE_ONLY=ON -DTRIPBOARD_FUZZ=ON -DTRIPBOARD_SANITIZE=ON

# Every fuzz target for FUZZ_SECONDS (default 60) on its kept corpus.
fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/fuzz.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-60}

# A short bounded run of every fuzz target, for CI.
fuzz-smoke: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/fuzz.sh $(FUZZ_BUILD) 10

soak: build
	@scripts/soak.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ARM_BUILD) $(ARM_PKG_BUILD) $(FUZZ_BUILD)
