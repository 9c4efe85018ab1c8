# Front door for newcomers and CI: `make run` samples the bundled example, `make test` runs
# every test. Both configure their own CMake/Ninja build folder under build/.
BUILD_DIR   := build
RELEASE_DIR := $(BUILD_DIR)/release
TEST_DIR    := $(BUILD_DIR)/test
BENCH_DIR   := $(BUILD_DIR)/bench
FUZZ_DIR    := $(BUILD_DIR)/fuzz
CLANG_DIR   := $(BUILD_DIR)/clang
# `make fuzz FUZZ_SECONDS=600` fuzzes longer; CI runs each target for 60 seconds.
FUZZ_SECONDS ?= 180
CORPUS_DIR  ?= ../shared/corpus
FORMATTED   := $(shell find src tests bench -name '*.cpp' -o -name '*.h' | sort)
CLANG_FORMAT ?= clang-format
EXAMPLE     := examples/final-masters-2011.pgn
JOBS        := $(shell nproc 2>/dev/null || echo 2)
# `make install PREFIX=... DESTDIR=...`: DESTDIR stages the tree for a package.
PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all deps release test run bench install clean clang-check fuzz format format-check layout-check clang-format-installed

all: release

# Installs the libraries the build needs when they are missing (as root, with apt-get), or
# stops with the command that installs them.
deps:
	@bash scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF
	cmake --build $(RELEASE_DIR)

test: deps
	@bash scripts/install-test-tools.sh
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DQUORVANE_WERROR=ON -DQUORVANE_SANITIZE=ON
	cmake --build $(TEST_DIR)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

run: release
	$(RELEASE_DIR)/src/quorvane $(EXAMPLE) 12 $(BUILD_DIR)/sample-12.pgn 6 $(BUILD_DIR)/sample-6.pgn
	@echo
	@echo "== $(BUILD_DIR)/sample-6.pgn =="
	@cat $(BUILD_DIR)/sample-6.pgn

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
	      -DQUORVANE_BENCH=ON
	cmake --build $(BENCH_DIR)
	$(BENCH_DIR)/bench/quorvane_bench
	$(BENCH_DIR)/bench/quorvane_loader_bench
	$(BENCH_DIR)/bench/quorvane_output_bench
	$(BENCH_DIR)/bench/quorvane_compressed_bench
	$(BENCH_DIR)/bench/quorvane_frames_bench
	$(BENCH_DIR)/bench/quorvane_check_bench
	$(BENCH_DIR)/bench/quorvane_sparse_bench
	$(BENCH_DIR)/bench/quorvane_collection_bench

# The same tests built by Clang, with warnings as errors and without the sanitizers (so the
# tests that limit the address space run too), and the benchmarks built beside them so that
# a change of the library that breaks them is seen here rather than at the next `make bench`. The two slowest replays of the whole corpus
# (every file in every compressed form, every move through chess.js) run once, in `make test`.
SLOW_CORPUS_TESTS := ChessJsComparison|CorpusCompressed
clang-check: deps
	cmake -S . -B $(CLANG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_WERROR=ON -DQUORVANE_BENCH=ON
	cmake --build $(CLANG_DIR)
	ctest --test-dir $(CLANG_DIR) --output-on-failure -j $(JOBS) -E '$(SLOW_CORPUS_TESTS)'

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_WERROR=ON -DQUORVANE_TESTS=OFF -DQUORVANE_FUZZ=ON
	cmake --build $(FUZZ_DIR)
	QUORVANE_COVERAGE_SOURCES=$(CURDIR)/src bash tests/fuzz/run-fuzzers.sh $(FUZZ_DIR)/tests/fuzz $(FUZZ_SECONDS) $(FUZZ_DIR)/corpus \
	     examples tests/fuzz/seeds $(CORPUS_DIR)

# clang-format 14 with the repository's .clang-format, over every C++ file of src, tests, bench.
format: clang-format-installed
	$(CLANG_FORMAT) -i $(FORMATTED)

format-check: clang-format-installed layout-check
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMATTED) && echo "clang-format: $(words $(FORMATTED)) files formatted"

# The folders of src/ are stages; an include that points to a later one fails this.
layout-check:
	@bash scripts/check-layout.sh

clang-format-installed:
	@command -v $(CLANG_FORMAT) >/dev/null || \
	    (apt-get update -qq && apt-get install -y -qq clang-format)

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR)
