# Front door for newcomers and CI: `make run` samples the bundled example, `make test` runs
# every test. Both configure their own CMake/Ninja build folder under build/.
BUILD_DIR   := build
RELEASE_DIR := $(BUILD_DIR)/release
TEST_DIR    := $(BUILD_DIR)/test
BENCH_DIR   := $(BUILD_DIR)/bench
EXAMPLE     := examples/final-masters-2011.pgn
JOBS        := $(shell nproc 2>/dev/null || echo 2)
# `make install PREFIX=... DESTDIR=...`: DESTDIR stages the tree for a package.
PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all deps release test run bench install clean

all: release

# Installs the libraries the build needs when they are missing (as root, with apt-get), or
# stops with the command that installs them.
deps:
	@bash scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF
	cmake --build $(RELEASE_DIR)

test: deps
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
	$(BENCH_DIR)/bench/quorvane_output_bench
	$(BENCH_DIR)/bench/quorvane_compressed_bench

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR)
