# Front door. Each build folder is one preset of CMakePresets.json, so that
# `cmake --preset NAME` and an editor see the same builds as these targets:
#   build/           plain: both programs, the tests, the package
#   build-sanitize/  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   build-bench/     the benchmarks
#   build-fuzz/      the libFuzzer targets (clang)
#
#   make             builds both programs into build/
#   make test        installs what the tests need when it is missing, then
#                    builds and runs every test, plain and sanitized
#   make demo        installs what the build needs when it is missing, then
#                    converts the sample packet in examples/
#   make bench       runs the benchmarks (needs libbenchmark-dev)
#   make fuzz        runs each fuzz target FUZZ_SECONDS (60) seconds (needs clang-14)
#   make install     installs the stripped programs into PREFIX (/usr/local), under DESTDIR if given
#   make package     builds build/namefit_VERSION_amd64.deb
#   make dist        builds build/NAMEFIT.ZIP, the DOS programs for DOS users, and
#                    build/NAMEFIT-WIN.ZIP, the Windows programs for Windows users
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -ec
MAKEFLAGS += --no-print-directory
# One target at a time, so that the progress of each shows as it goes; the
# builds inside them take all the jobs.
.NOTPARALLEL:

# Under `make -jN` the builds share make's jobs (hence the `+` on their lines);
# otherwise they take JOBS. The tests always run JOBS at a time.
PARALLEL = $(if $(findstring jobserver,$(MAKEFLAGS)),,-j $(JOBS))

# $(call configure,PRESET,FOLDER): configures FOLDER. A failure is one line,
# CMake's own message; the whole story is in FOLDER/configure.log.
define configure
$(if $(shell mkdir -p $(2) && cmake --preset $(1) >$(2)/configure.log 2>&1 && echo ok),,\
  $(error $(shell sed -n '/^CMake Error/,/^$$/s/^  //p' $(2)/configure.log)))
endef
# A folder is configured again when the presets change or a package has been
# installed since (dpkg's status is newer than its Makefile): what CMake did
# not find before (a tool, a library) it looks for again, and finds.
CONFIGURE_INPUTS = CMakePresets.json $(wildcard /var/lib/dpkg/status)

# The set-up: Debian packages of tests/packages.txt, installed when missing.
# $(call set_up,demo|test)
set_up = sh tests/install_packages.sh $(1) build

# The build's and the tests' progress as they go; failures, their output and
# the summary stay. Then one line for each skip, test or part of one, with its
# reason: a test that skips anything prints a line starting with "skipped: "
# (tests/skip_notes.sh collects them from ctest's log; GTEST_SKIP's reason and
# an exit with SKIP_RETURN_CODE 77 show too).
# $(call build,PRESET,FOLDER)
define build
cmake --build --preset $(1) $(PARALLEL) | sh tests/progress.sh build "Building $(2)/:"
endef
# $(call run_ctest,PRESET,FOLDER)
define run_ctest
status=0; ctest --preset $(1) -j $(JOBS) | tee $(2)/ctest-output.txt | sh tests/progress.sh tests "Tests:" || \
  status=$$?; sh tests/skip_notes.sh $(2) $(2)/ctest-output.txt; exit $$status
endef

.PHONY: all test test-plain test-sanitize test-fuzz set-up-demo set-up-test demo bench fuzz install package dist clean

# The DOS programs' one line, when they cannot be built here (platform/dos/dos.cmake).
DOS_SKIPPED = build/dos-skipped.txt

all: build/Makefile
	+@$(call build,plain,build)
	@if [ -f $(DOS_SKIPPED) ]; then cat $(DOS_SKIPPED); fi

build/Makefile: $(CONFIGURE_INPUTS)
	$(call configure,plain,build)
	@touch $@

build-sanitize/Makefile: $(CONFIGURE_INPUTS)
	$(call configure,sanitize,build-sanitize)
	@touch $@

build-bench/Makefile: $(CONFIGURE_INPUTS)
	$(call configure,bench,build-bench)
	@touch $@

# The set-up comes first: the configure then finds what it installed.
test: set-up-test test-plain test-sanitize test-fuzz

set-up-test:
	@$(call set_up,test)

set-up-demo:
	@$(call set_up,demo)

test-plain: all
	@echo "Tests, plain build (build/):"
	@$(call run_ctest,plain,build)

test-sanitize: build-sanitize/Makefile
	+@$(call build,sanitize,build-sanitize)
	@echo "Tests under ASan and UBSan (build-sanitize/):"
	@$(call run_ctest,sanitize,build-sanitize)

demo: set-up-demo all
	@sh examples/demo.sh build

bench: build-bench/Makefile
	+@$(call build,bench,build-bench)
	@build-bench/bench/namefit_bench
	@build-bench/bench/namefit_floors
	@bash bench/dos_instructions.sh build-bench
	@bash bench/hostile_shapes.sh build-bench
	@bash bench/check_cost.sh build-bench

# `sudo make install` in a tree that is a user's (README: `make demo`, then
# `sudo make install`): the build runs as the tree's owner, and what the
# install itself writes into build/ (install_manifest.txt) is handed to them,
# so that root leaves nothing there that their next make cannot overwrite.
OWNER := $(shell stat -c %u $(CURDIR))
OWNER_GROUP := $(shell stat -c %g $(CURDIR))
ifeq ($(shell id -u):$(filter-out 0,$(OWNER)),0:$(OWNER))
AS_OWNER = setpriv --reuid=$(OWNER) --regid=$(OWNER_GROUP) \
  $(if $(shell getent passwd $(OWNER)),--init-groups,--clear-groups) --
HAND_BACK = chown -hR --from=0 $(OWNER):$(OWNER_GROUP) build
endif

install:
	+@$(AS_OWNER) $(MAKE) all
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip
	@$(HAND_BACK)

package: all
	@cmake --build --preset plain --target package

# NAMEFIT.ZIP for DOS users: both DOS programs, README.TXT and the sample
# GETQWK.BAT (CR LF, 8.3 names), zipped by CMake, so no zip program is
# needed; NAMEFIT-WIN.ZIP the same for Windows users, where the cross
# compiler built the programs.
dist: all
	@if [ -f $(DOS_SKIPPED) ]; then exit 1; fi
	@rm -rf build/dist && mkdir -p build/dist
	@cp build/dos/NAMEFIT.COM build/dos/NAMEFITX.COM build/dist/
	@for f in README.TXT GETQWK.BAT; do sed 's/$$/\r/' platform/dos/$$f > build/dist/$$f; done
	@cd build/dist && cmake -E tar cf ../NAMEFIT.ZIP --format=zip NAMEFIT.COM NAMEFITX.COM README.TXT GETQWK.BAT
	@echo "build/NAMEFIT.ZIP"
	@if [ -f build/windows/namefit.exe ]; then rm -rf build/dist-win && mkdir -p build/dist-win && \
	  cp build/windows/namefit.exe build/windows/namefit-real.exe build/dist-win/ && \
	  sed 's/$$/\r/' platform/windows/README.TXT > build/dist-win/README.TXT && \
	  cd build/dist-win && cmake -E tar cf ../NAMEFIT-WIN.ZIP --format=zip namefit.exe namefit-real.exe README.TXT && \
	  echo "build/NAMEFIT-WIN.ZIP"; else echo "NAMEFIT-WIN.ZIP skipped: no Windows programs (they need g++-mingw-w64-x86-64)"; fi

# Fuzzing with clang's libFuzzer: `make fuzz` runs each target for
# FUZZ_SECONDS seconds; `make test` gives each a few, or says it cannot.
FUZZ_SECONDS ?= 60

build-fuzz/Makefile: $(CONFIGURE_INPUTS)
	$(call configure,fuzz,build-fuzz)
	@touch $@

fuzz: build-fuzz/Makefile
	+@$(call build,fuzz,build-fuzz)
	@sh fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

test-fuzz:
	@if sh fuzz/run.sh --can-build clang++-14; then echo "Fuzzing, a few seconds a target (build-fuzz/):"; \
	  $(MAKE) fuzz FUZZ_SECONDS=3; else echo "skipped: fuzzing: clang++-14 with libFuzzer is not installed"; fi

clean:
	rm -rf build build-sanitize build-bench build-fuzz
