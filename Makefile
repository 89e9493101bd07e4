# `make run` and `make test` do all the set-up a fresh Debian machine needs.
BUILD ?= build
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
# The build's own make runs below this one; its directory changes are noise.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build run test unit e2e bench package tidy clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-app $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900 $(CTEST_FLAGS)

unit: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -L unit $(CTEST_FLAGS)

e2e: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -L e2e $(CTEST_FLAGS)

bench: build
	@scripts/install-deps --bench
	@bench/run $(BUILD)

# A released build of the programs in its own tree, packaged as a .deb (the tests are not built there).
package: deps
	@cmake -S . -B $(BUILD)/package -DQUORVANE_RELEASE=ON -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/package -j$(JOBS) --target quorvane quorvane-seatless quorvane-frames quorvane-thumbnailer quorvane-preview quorvane-docs
	@cd $(BUILD)/package && cpack -G DEB >/dev/null
	@ls $(BUILD)/package/*.deb

# The bug-prone and performance checks of .clang-tidy over the sources, each finding once.
tidy: build
	@scripts/tidy $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)
