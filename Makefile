# The project's commands: setup, build, run, test, bench.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: setup build web native run test test-native test-web test-e2e test-fuzz bench clean lint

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
	scripts/test-native $(BUILD)

test-web: setup
	npx tsc -p tsconfig.json
	npx eslint --max-warnings 0 .
	npx vitest run

test-e2e: build
	scripts/test-e2e

test-fuzz: setup
	scripts/fuzz 30

test: build test-web test-native test-e2e test-fuzz

bench: build
	scripts/bench

clean:
	rm -rf $(BUILD) apps/web/dist
