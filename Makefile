.PHONY: all deps build test run bench format clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default

test: build
	bash scripts/test

run: build
	bash scripts/run

bench: build
	./build/bench/bryl_bench

format:
	find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
