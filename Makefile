# Chains the CMake presets; every configuration lives in CMakePresets.json.
.PHONY: all deps demo test test-native test-windows tsan bench bench-micro bench-windows fuzz clean

JOBS ?= $(shell nproc)

all: deps
	cmake --preset native-debug
	cmake --build --preset native-debug -j $(JOBS)

deps:
	@bash scripts/install-deps

# CONSOLE=1 make demo: the same with the client's live console (examples/skyloop/run-demo).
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

# The end-to-end benchmark; its table, JSON and plot land in build/native-release/bench-results.
bench: deps
	cmake --preset native-release
	cmake --build --preset native-release -j $(JOBS) --target velmar-bench
	build/native-release/bin/velmar-bench

# The micro-benchmarks (Google Benchmark), one program per layer.
bench-micro: deps
	cmake --preset native-release
	cmake --build --preset native-release -j $(JOBS)
	for b in build/native-release/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The end-to-end benchmark of the Windows build under Wine; results in
# build/mingw-i686/bench-results, the plot drawn natively afterwards.
bench-windows: deps
	cmake --preset mingw-i686
	cmake --build --preset mingw-i686 -j $(JOBS) --target velmar-bench
	build/mingw-i686/wine-run --init
	rc=0; build/mingw-i686/wine-run build/mingw-i686/bin/velmar-bench.exe || rc=$$?; \
	  (cd build/mingw-i686/bench-results && gnuplot velmar-bench-rtt.gp) || rc=1; \
	  build/mingw-i686/wine-run --kill; exit $$rc

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

clean:
	rm -rf build
