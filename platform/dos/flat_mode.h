// The ways into flat memory on DOS (unreal mode; a DPMI or VCPI client beside
// it): one table of operations each, chosen once at start-up, used by the rest.
#pragma once

#include <cstdint>

#include "platform/dos/machine.h"

namespace platform::dos {

/// A block of memory for the heap, as the program's own pointer.
struct MemoryBlock {
  uint8_t* base;
  uint32_t bytes;
};

struct FlatMode {
  const char* name;
  /// Whether this way in can be taken here; asked in the chooser's order,
  /// before any mode is entered (plain real-mode calls only).
  bool (*present)();
  /// Sets up flat access. A mode that finds it cannot run refuses (254).
  void (*enter)();
  /// Undoes `enter`: the last step before the process ends.
  void (*leave)();
  /// Flat access again after code outside the program may have undone it (a
  /// handler DOS calls back, such as int 23h's, calls this first).
  void (*regain)();
  /// Our pointers and linear addresses, both ways.
  uint32_t (*linearAddressOf)(const void* at);
  uint8_t* (*pointerAt)(uint32_t linear);
  /// A real-mode interrupt (21h, 2Fh, 67h) with these registers; DS and ES are
  /// real-mode segments both ways.
  void (*callInterrupt)(uint8_t number, RawRegisters& registers);
  /// A far call into real-mode code at segment:offset (the XMS driver's entry).
  void (*callFar)(uint32_t entry, RawRegisters& registers);
  /// Extended memory for the heap: the bytes there are for it now; up to `most`
  /// of them reserved (false: this machine has none to give, such as no XMS
  /// driver; true with an empty block: none free); and given back (harmless
  /// when nothing is held, safe on every way out).
  uint32_t (*extendedFree)();
  bool (*reserveExtended)(uint32_t most, MemoryBlock& block);
  void (*releaseExtended)();
  /// Memory below 1 MiB that DOS reaches, for transfers it cannot address.
  MemoryBlock (*bounceBuffer)();
  /// The real-mode int 23h handler DOS is given, in our segment; null for
  /// start.S's, which regains flat access and calls namefitOnBreak in place.
  void (*breakHandler)();
};

/// The mode in use; null until chooseFlatMode has entered one.
extern const FlatMode* flatMode;

/// Enters the first mode of the list that is present here, or refuses to run.
void chooseFlatMode();

/// Set by start.S: protection was on at start, so a virtual-8086 monitor runs DOS.
extern "C" uint8_t namefitVirtual86;

/// Plain real-mode calls, for before a mode is entered (start.S).
void callRealModeInterrupt(uint8_t number, RawRegisters& registers);
void callRealModeFar(uint32_t entry, RawRegisters& registers);

/// Through the mode in use, or plainly before there is one.
void callInterrupt(uint8_t number, RawRegisters& registers);

// The modes, each in a file of its own.
extern const FlatMode kUnrealMode;
extern const FlatMode kDpmiMode;
extern const FlatMode kVcpiMode;

}  // namespace platform::dos
