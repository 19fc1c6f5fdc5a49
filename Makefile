# Front door: `make` builds both profiles, `make test` builds and runs every
# test (plain and sanitized), `make demo` converts the sample packet,
# `make bench` runs the benchmarks.
BUILD ?= build
SANITIZED ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all test test-plain test-sanitize demo bench clean dist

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

# NAMEFIT.ZIP for DOS users: both DOS programs and README.TXT (CR LF, 8.3
# names), zipped by CMake, so no zip program is needed.
dist: all
	rm -rf $(BUILD)/dist && mkdir -p $(BUILD)/dist
	cp $(BUILD)/dos/NAMEFIT.COM $(BUILD)/dos/NAMEFITX.COM $(BUILD)/dist/
	sed 's/$$/\r/' platform/dos/README.TXT > $(BUILD)/dist/README.TXT
	cd $(BUILD)/dist && cmake -E tar cf ../NAMEFIT.ZIP --format=zip NAMEFIT.COM NAMEFITX.COM README.TXT
	@echo "$(BUILD)/NAMEFIT.ZIP"

clean:
	rm -rf $(BUILD) $(SANITIZED)
