# Builds NAMEFIT.COM (real-mode profile) and NAMEFITX.COM (protected-mode
# profile) from the unchanged core: g++ -m16 for 32-bit-register code in real
# mode, our own start-up, runtime and linker script. Usage (from the top):
#   make -f platform/dos/build.mk OUT=build/dos
OUT ?= build/dos
CXX16 ?= g++
SRC := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))/../..
SRC := $(abspath $(SRC))

CXXFLAGS16 := -m16 -march=i386 -Os -mregparm=3 -fomit-frame-pointer -std=c++20 -ffreestanding -nostdinc \
  -isystem $(SRC)/platform/dos/include -isystem $(shell $(CXX16) -print-file-name=include) \
  -I$(SRC) -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit \
  -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables \
  -fcf-protection=none -mpreferred-stack-boundary=2 -fno-delete-null-pointer-checks \
  -ffunction-sections -fdata-sections -mstringop-strategy=libcall -fno-tree-loop-distribute-patterns \
  -fmacro-prefix-map=$(SRC)/= -Wall -Wextra -Wpedantic
# Debug information goes into the ELF only, never into the image (the same
# bytes with or without it): the benchmarks name the source of every cycle.
CXXFLAGS16 += -g
# Linked as one, so that the core's operations inline into one another as the
# POSIX build's do; the byte routines stay out of it, real functions for the
# calls the compiler makes itself.
LTO := -flto -ffat-lto-objects

CORE := $(wildcard $(SRC)/converter/*.cpp) $(wildcard $(SRC)/textio/*.cpp)
PLATFORM := $(addprefix $(SRC)/platform/,profile.cpp index_memory.cpp run_seed.cpp) \
  $(addprefix $(SRC)/platform/dos/,dos.cpp files.cpp interrupts.cpp machine.cpp heap.cpp platform.cpp \
    run_seed.cpp runtime.cpp flat_mode.cpp unreal.cpp xms.cpp dpmi.cpp vcpi.cpp)
CORE_OBJ := $(patsubst $(SRC)/%.cpp,$(OUT)/obj/%.o,$(CORE))
ASSEMBLY := $(addprefix $(SRC)/platform/dos/,start.S unreal.S dpmi.S vcpi.S)
PLATFORM_OBJ := $(patsubst $(SRC)/%.cpp,$(OUT)/obj/%.o,$(PLATFORM)) $(patsubst $(SRC)/%.S,$(OUT)/obj/%.S.o,$(ASSEMBLY))
DEPS := $(SRC)/platform/dos/build.mk

.PHONY: all
.SECONDARY:
all: $(OUT)/NAMEFIT.COM $(OUT)/NAMEFITX.COM

$(OUT)/obj/%.o: $(SRC)/%.cpp $(DEPS)
	@mkdir -p $(dir $@)
	$(CXX16) $(CXXFLAGS16) $(LTO) -MMD -MP -c $< -o $@

# The byte routines stay out of the link-time optimisation (see LTO above).
$(OUT)/obj/platform/dos/runtime.o: LTO :=

$(OUT)/obj/%.S.o: $(SRC)/%.S $(DEPS)
	@mkdir -p $(dir $@)
	$(CXX16) -m16 -I$(SRC) -MMD -MP -c $< -o $@

$(OUT)/obj/main-real.o: $(SRC)/programs/dos.cpp $(DEPS)
	@mkdir -p $(dir $@)
	$(CXX16) $(CXXFLAGS16) $(LTO) -MMD -MP -c $< -o $@

$(OUT)/obj/main-protected.o: $(SRC)/programs/dos.cpp $(DEPS)
	@mkdir -p $(dir $@)
	$(CXX16) $(CXXFLAGS16) $(LTO) -DNAMEFIT_PROTECTED_MODE -MMD -MP -c $< -o $@

# Linked as ELF first (its symbols serve the tests), then stripped to the bare image.
$(OUT)/%.elf: $(CORE_OBJ) $(PLATFORM_OBJ) $(SRC)/platform/dos/com.ld
	$(CXX16) $(CXXFLAGS16) $(LTO) -nostdlib -static -Wl,-m,elf_i386,--gc-sections,--no-warn-rwx-segments,--build-id=none \
	  -Wl,-T,$(SRC)/platform/dos/com.ld -o $@ $(filter %.o,$^)

$(OUT)/NAMEFIT.elf: $(OUT)/obj/main-real.o
$(OUT)/NAMEFITX.elf: $(OUT)/obj/main-protected.o

$(OUT)/%.COM: $(OUT)/%.elf
	objcopy -O binary $< $@

-include $(shell find $(OUT)/obj -name '*.d' 2>/dev/null)
