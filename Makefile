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

test: test-plain test-sanitize test-fuzz

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(SANITIZED)/Makefile
	cmake --build $(SANITIZED) -j $(JOBS)
	cd $(SANITIZED) && ctest --output-on-failure -j $(JOBS)

demo: all
	sh examples/demo.sh $(BUILD)

bench: all
	$(BUILD)/bench/namefit_bench

# Fuzzing with clang's libFuzzer: `make fuzz` runs each target for
# FUZZ_SECONDS seconds; `make test` gives each a few, or says it cannot.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++-14

.PHONY: fuzz test-fuzz

$(FUZZ_BUILD)/Makefile:
	CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAMEFIT_FUZZ=ON

fuzz: $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

test-fuzz:
	@if sh fuzz/run.sh --can-build $(FUZZ_CXX); then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3; \
	else echo "fuzzing skipped: $(FUZZ_CXX) with libFuzzer is not installed"; fi

clean:
	rm -rf $(BUILD) $(SANITIZED) $(FUZZ_BUILD)
