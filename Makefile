# The project's commands: setup, build, run, test, bench.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup build web native run test test-native test-web test-e2e test-fuzz test-sanitize bench clean

setup:
	@scripts/setup

web: setup
	npm run build

native: setup
	cmake -S apps/desktop -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build: web native

run: build
	scripts/run-demo

test-native: native
	scripts/check-format
	scripts/test-native $(BUILD)

test-web: setup
	npx tsc -p tsconfig.json
	npx eslint --max-warnings 0 .
	npx vitest run

test-e2e: build
	scripts/test-e2e

test-fuzz: setup
	scripts/fuzz 30

# The native suites once more under AddressSanitizer and UndefinedBehaviorSanitizer. Leak
# reports are off: GLib, GTK and WebKit keep one-time allocations for the life of the process.
test-sanitize: web
	cmake -S apps/desktop -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHARBEX_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 scripts/test-native $(BUILD)-sanitize

test: build test-web test-native test-e2e test-fuzz test-sanitize

bench: build
	scripts/bench

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize build-fuzz apps/web/dist
