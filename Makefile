# `make run` and `make test` do all the set-up a fresh Debian machine needs.
BUILD ?= build
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_FLAGS ?=

.PHONY: all deps build run test unit e2e bench package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-app $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

unit: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -L unit

e2e: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -L e2e

bench: build
	@scripts/install-deps --bench
	@bench/run $(BUILD)

# A released build of the programs in its own tree, packaged as a .deb (the tests are not built there).
package: deps
	@cmake -S . -B $(BUILD)/package -DQUORVANE_RELEASE=ON -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/package -j$(JOBS) --target quorvane quorvane-seatless quorvane-thumbnailer quorvane-preview quorvane-docs
	@cd $(BUILD)/package && cpack -G DEB >/dev/null
	@ls $(BUILD)/package/*.deb

clean:
	rm -rf $(BUILD)
