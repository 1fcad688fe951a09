# The two commands of the README: `make` builds everything, `make test` runs
# the whole suite on the optimised build and again under the sanitizers.
JOBS ?= $(shell nproc)

.PHONY: all test deps build build-sanitize bench clean

all: build

deps:
	@sh cmake/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

test: build build-sanitize
	ctest --preset release -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

bench: build
	build/release/bench/tandrel-bench

clean:
	rm -rf build
