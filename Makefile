# Entry points: make run, make test, make build, make bench, make fuzz.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

.PHONY: all setup configure build build-asan build-tsan build-fuzz test run bench fuzz clean

all: build

setup:
	@scripts/setup

configure: setup
	@[ -f build/build.ninja ] || cmake --preset default >/dev/null

build: configure
	cmake --build build -j $(JOBS)

build-asan: setup
	@[ -f build-asan/build.ninja ] || cmake --preset asan >/dev/null
	cmake --build build-asan -j $(JOBS)

# Only the programs whose tests run under ThreadSanitizer (scripts/run-tests unit-tsan).
build-tsan: setup
	@[ -f build-tsan/build.ninja ] || cmake --preset tsan >/dev/null
	cmake --build build-tsan -j $(JOBS) --target unit_store unit_util unit_archive unit_package_builder

build-fuzz: setup
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

test: build build-asan build-tsan build-fuzz
	@scripts/run-tests

run: build
	@scripts/run-vendelo

bench: configure
	cmake --build build -j $(JOBS) --target benchmarks
	@scripts/run-benchmarks

fuzz: build-fuzz
	@scripts/run-fuzzers $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
