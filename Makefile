# Set-up and test entry points; CMake does the real work.
JOBS  ?= $(shell nproc)
BUILD ?= build
ASAN  ?= build-asan
FUZZ  ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all test demo bench clean install package fuzz

# Every configuration names each switch, since the CMake cache keeps the last
# value given: a `make package` after a `make test` in the same folder would
# otherwise build the tests again. Warnings are errors in these builds.
CONFIGURE = cmake -S . -DKORVEX_WERROR=ON
RELEASE   = $(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The three programs, without the tests.
all:
	$(RELEASE) -DBUILD_TESTING=OFF -DKORVEX_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The benchmarks are built too (when Google Benchmark is there), so that they
# keep building.
test:
	$(RELEASE) -DBUILD_TESTING=ON -DKORVEX_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(CONFIGURE) -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure --no-tests=error -j $(JOBS)

# Sample data with damage in $(BUILD)/demo, what is broken, the repair of
# mode S in the terminal and what is broken afterwards. Without a terminal on
# standard input the demo answers the questions itself. The build's own
# output goes to $(BUILD)/build.log and is shown only when the build fails.
demo:
	@mkdir -p $(BUILD)
	@echo "Building korvex, korvex-inspect and korvex-sample in $(BUILD) (output in $(BUILD)/build.log) ..."
	@$(MAKE) --no-print-directory all >$(BUILD)/build.log 2>&1 || \
	  { tail -n 40 $(BUILD)/build.log; echo "make demo: the build failed, see $(BUILD)/build.log" >&2; exit 1; }
	@tools/demo $(BUILD)

# The benchmarks of bench/ on an optimised build; BENCH_ARGS go to Google
# Benchmark (for example BENCH_ARGS=--benchmark_filter=S/typical).
BENCH_ARGS ?=
bench:
	$(RELEASE) -DBUILD_TESTING=OFF -DKORVEX_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	@test -x $(BUILD)/korvex_bench || { echo "make bench needs Google Benchmark: apt-get install libbenchmark-dev" >&2; exit 1; }
	$(BUILD)/korvex_bench $(BENCH_ARGS)

# PREFIX (default /usr/local) and DESTDIR are honoured as usual.
PREFIX ?= /usr/local
install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

package: all
	cd $(BUILD) && cpack -G DEB

# Runs every fuzz target (or those FUZZ_TARGETS names) for FUZZ_SECONDS on
# its corpus in tests/fuzz/corpus and adds the new inputs it finds there;
# FUZZ_FORK=N runs each target in N processes.
FUZZ_TARGETS ?=
export FUZZ_FORK
fuzz:
	CC=clang CXX=clang++ $(CONFIGURE) -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS)
	tests/fuzz/run-fuzzers $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
