# Front door: `make` builds both profiles, `make test` builds and runs every
# test (plain and sanitized), `make demo` converts the sample packet,
# `make bench` runs the benchmarks.
BUILD ?= build
SANITIZED ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all test test-plain test-sanitize demo bench clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(SANITIZED)/Makefile:
	cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=Debug -DNAMEFIT_SANITIZE=ON

test: test-plain test-sanitize

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(SANITIZED)/Makefile
	cmake --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)

demo: all
	sh examples/demo.sh $(BUILD)

bench: all
	$(BUILD)/bench/namefit_bench
	$(BUILD)/bench/namefit_floors

clean:
	rm -rf $(BUILD) $(SANITIZED)
