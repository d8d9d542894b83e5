.PHONY: all deps deps-windows build test run bench format clean

all: build

# What the Linux station, its build and its demo need.
deps:
	@bash scripts/install-deps

# Also the Windows edition's cross build and wine, which the full test run needs.
deps-windows:
	@bash scripts/install-deps --windows

build: deps
	@mkdir -p build/logs
	@echo "==> Building (cmake; configure output in build/logs/cmake-configure.log)"
	@cmake --preset default > build/logs/cmake-configure.log || { tail -n 20 build/logs/cmake-configure.log; exit 1; }
	@cmake --build --preset default

test: deps-windows build
	bash scripts/test

run: build
	@bash scripts/run

bench: build
	./build/bench/bryl_bench

format:
	find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
