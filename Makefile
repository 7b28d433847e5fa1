# Chains the CMake presets; every configuration lives in CMakePresets.json.
.PHONY: all deps deps-native demo test test-native test-clang test-windows linux-plugin format format-check package blocking mutants tsan bench bench-micro bench-windows fuzz fuzz-long clean

# No "Entering directory" lines from the makes that cmake --build starts.
MAKEFLAGS += --no-print-directory
export MAKEFLAGS

JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

all: deps
	cmake --preset native-debug
	cmake --build --preset native-debug -j $(JOBS)

# Everything the tests, the Windows build, the packaging and the benchmarks need.
deps:
	@bash scripts/install-deps full

# Only what the native demo needs: compiler, CMake and the libraries of the bridge and tools.
deps-native:
	@bash scripts/install-deps native

# CONSOLE=1 make demo: the same with the client's live console (examples/skyloop/run-demo).
demo: deps-native
	cmake --preset demo
	cmake --build --preset demo -j $(JOBS)
	bash examples/skyloop/run-demo build/demo

test: deps
	$(MAKE) format-check
	$(MAKE) test-native
	$(MAKE) test-clang
	$(MAKE) test-windows

test-native:
	cmake --preset native-debug
	cmake --build --preset native-debug -j $(JOBS)
	ctest --preset native-debug -j $(JOBS)

# The Linux library and the C# assembly that the Windows bundle's plug-in layout takes.
linux-plugin:
	cmake --preset linux-plugin
	cmake --build --preset linux-plugin -j $(JOBS)

# The development preset built with clang instead of gcc, warnings as errors as there: every
# target, the tests included, keeps building with both compilers. Built only; test-native runs
# the tests.
test-clang:
	cmake --preset native-debug -B build/native-clang -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/native-clang -j $(JOBS)

# Both Windows builds first: the release zip that the 32-bit suite checks holds the 64-bit
# library too. Then each suite with its cross check, under Wine in the build's own prefix
# (32-bit, and 64-bit, which runs the 32-bit programs of the zip as well).
test-windows: linux-plugin
	cmake --preset mingw-i686
	cmake --preset mingw-x86_64
	cmake --build --preset mingw-i686 -j $(JOBS)
	cmake --build --preset mingw-x86_64 -j $(JOBS)
	rc=0; for build in mingw-i686 mingw-x86_64; do \
	  build/$$build/wine-run --init || rc=1; \
	  ctest --preset $$build -j $(JOBS) || rc=1; \
	  bash scripts/cross-check build/native-debug build/$$build || rc=1; \
	  build/$$build/wine-run --kill; \
	done; exit $$rc

# Fails listing the sources clang-format would change; make format changes them.
format-check:
	bash scripts/check-format

format:
	bash scripts/check-format --fix

# The Windows release zip: build/package/VelmarBridge-VERSION-windows.zip, the 32-bit library in
# x86/ and the 64-bit one in x64/. Only what ships is built, in parallel: the install rules
# do not build everything first (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY in the presets).
package: deps linux-plugin
	cmake --preset mingw-i686
	cmake --preset mingw-x86_64
	cmake --build --preset mingw-i686 -j $(JOBS) --target VelmarBridge velmar-client
	cmake --build --preset mingw-x86_64 -j $(JOBS) --target VelmarBridge velmar-client
	cpack --preset windows-zip

# How long each export blocks, measured on the native library with its real waits (several
# minutes); the summary goes to build/native-debug/blocking.txt.
blocking: deps
	cmake --preset native-debug
	cmake --build --preset native-debug -j $(JOBS) --target bridge_blocking_tests VelmarBridge
	ctest --preset blocking > build/native-debug/blocking.log; rc=$$?; \
	  sed -n 's/^[0-9]*: blocking: //p' build/native-debug/blocking.log | awk '!seen[$$0]++' | \
	  tee build/native-debug/blocking.txt; \
	  exit $$rc

# The mutation check (long: a rebuild and the suite less the slow tests for each mutant of
# tests/mutants.txt); ONLY=PATTERN runs the mutants whose name or area matches (space-separated
# patterns for several). The copy and its logs are under build/mutants.
ONLY ?=
mutants:
	@bash scripts/install-deps mutants
	/usr/bin/python3 scripts/mutants --jobs $(JOBS) $(foreach p,$(ONLY),--only '$(p)')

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

# Builds the libFuzzer targets and runs each for FUZZ_SECONDS (a smoke run; fuzz/README.md
# tells how to run them long).
FUZZ_SECONDS ?= 10
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# The targets that take whole documents or streams, with inputs of up to 4 MiB (libFuzzer's
# default is 4 KiB), FUZZ_LONG_SECONDS each: what a document costs shows only at that size.
FUZZ_LONG_SECONDS ?= 600
FUZZ_LONG_TARGETS ?= dispatch_fuzz lsx_document_fuzz connection_receive_fuzz receive_buffer_fuzz \
  receive_buffer_growth_fuzz
fuzz-long: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run-fuzzers build/fuzz $(FUZZ_LONG_SECONDS) $(FUZZ_LONG_TARGETS) -- \
	  -max_len=4194304 -rss_limit_mb=4096

clean:
	rm -rf build
