# Top-level entry points. Outputs go to build/ (and build-asan/ for the sanitizer run).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: setup build build-asan test test-native test-asan run bench clean

setup:
	@scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUV_SANITIZE=ON

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Every test of the normal build, then the native tests under ASan + UBSan.
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L native

run: build
	$(BUILD)/bin/nuv-run examples/atoms.js $(BUILD)/example.atoms

# Every benchmark program, then every script benchmark; figures go to the terminal.
bench: build
	@for program in $(BUILD)/bin/bench-*; do [ -x "$$program" ] && "$$program"; done; true
	@for script in bench/*.bench.js; do [ -f "$$script" ] && $(BUILD)/bin/nuv-run "$$script"; done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
