# Chains the CMake presets; every configuration lives in CMakePresets.json.
.PHONY: all deps demo test test-native test-windows tsan bench fuzz clean

JOBS ?= $(shell nproc)

all: deps
	cmake --preset native-debug
	cmake --build --preset native-debug -j $(JOBS)

deps:
	@bash scripts/install-deps

demo: deps
	cmake --preset native-release
	cmake --build --preset native-release -j $(JOBS) --target skyloop velmar-client VelmarBridge
	bash examples/skyloop/run-demo build/native-release

test: deps
	$(MAKE) test-native
	$(MAKE) test-windows

test-native:
	cmake --preset native-debug
	cmake --build --preset native-debug -j $(JOBS)
	ctest --preset native-debug -j $(JOBS)

test-windows:
	cmake --preset mingw-i686
	cmake --build --preset mingw-i686 -j $(JOBS)
	build/mingw-i686/wine-run --init
	rc=0; ctest --preset mingw-i686 -j $(JOBS) || rc=$$?; \
	  bash scripts/cross-check build/native-debug build/mingw-i686 || rc=1; \
	  build/mingw-i686/wine-run --kill; exit $$rc

tsan: deps
	cmake --preset native-tsan
	cmake --build --preset native-tsan -j $(JOBS)
	ctest --preset native-tsan -j $(JOBS)

bench: deps
	cmake --preset native-release
	cmake --build --preset native-release -j $(JOBS)
	for b in build/native-release/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# Builds the libFuzzer targets and runs each for FUZZ_SECONDS (a smoke run; fuzz/README.md
# tells how to run them long).
FUZZ_SECONDS ?= 10
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
