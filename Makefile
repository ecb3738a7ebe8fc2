# Thin wrappers over CMake.  `make run` and `make test` install what is missing first.
# `make run` builds the program alone; `make` and `make test` build the tests too.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = cmake g++ make libreadline-dev libgtest-dev diffutils libflint-dev libflint-arb-dev

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure program build run test bench bench-build sanitize install fuzz fuzz-run fuzz-ci clean

all: build

deps:
	@sh .ci/deps.sh $(PACKAGES)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vorelix

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: program
	@./$(BUILD)/vorelix

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench-build: deps
	@sh .ci/deps.sh libbenchmark-dev
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVX_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

bench: bench-build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done
	@for b in bench/*.sh; do echo "== $$b"; sh $$b $(BUILD)/vorelix; done

sanitize: deps
	@cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON >/dev/null
	@cmake --build build-san -j $(JOBS)
	@cd build-san && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

install: build
	install -D -m 755 $(BUILD)/vorelix $(DESTDIR)$(PREFIX)/bin/vorelix
	install -D -m 644 vorelix.1 $(DESTDIR)$(PREFIX)/share/man/man1/vorelix.1

# The libFuzzer targets (clang, ASan, UBSan) in build-fuzz, with a seed
# corpus from the transcripts.  `make fuzz-run FUZZ_SECONDS=60` runs both.
fuzz: deps
	@sh .ci/deps.sh clang libclang-rt-14-dev
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DVX_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@rm -rf build-fuzz/seeds && sh tests/fuzz/make_corpus.sh tests/transcripts build-fuzz/seeds

FUZZ_SECONDS ?= 60
fuzz-run: fuzz
	@sh tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# What CI runs: a fixed seed and a fixed number of inputs, the same on every machine.
FUZZ_RUNS ?= 2000
fuzz-ci: fuzz
	@sh tests/fuzz/ci.sh build-fuzz $(FUZZ_RUNS)

clean:
	rm -rf $(BUILD) build-san build-fuzz
