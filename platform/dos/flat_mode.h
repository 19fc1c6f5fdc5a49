// The ways into flat memory on DOS (unreal mode; a DPMI or VCPI client beside
// it): one table of what differs between them each, chosen once at start-up.
#pragma once

#include <cstdint>

#include "platform/dos/machine.h"

namespace platform::dos {

/// A block of memory for the heap, as the program's own pointer.
struct MemoryBlock {
  uint8_t* base;
  uint32_t bytes;
};

/// Extended memory asked for: NAMEFITX.COM's heap, and beside it (both
/// programs) the name index's, which takes at most 5.4 MB (fourteen tables
/// of 64,081 lines). Where the machine has less, the heap gets its share first.
constexpr uint32_t kExtendedHeapBytes = 16u << 20;
constexpr uint32_t kIndexBytes = 6u << 20;

struct FlatMode {
  /// Whether this way in can be taken here; asked in the chooser's order,
  /// before any mode is entered (plain real-mode calls only).
  bool (*present)();
  /// Sets up flat access. A mode that finds it cannot run refuses (254).
  void (*enter)();
  /// Undoes `enter`: the last step before the process ends.
  void (*leave)();
  /// Flat access again after code outside the program may have undone it (a
  /// handler DOS calls back, such as int 23h's, calls this first); null
  /// where nothing outside the program can undo it.
  void (*regain)();
  /// A real-mode interrupt (21h, 2Fh, 67h) with these registers; DS and ES are
  /// real-mode segments both ways.
  void (*callInterrupt)(uint8_t number, RawRegisters& registers);
  /// A far call into real-mode code at segment:offset (the XMS driver's entry).
  void (*callFar)(uint32_t entry, RawRegisters& registers);
  /// Extended memory for the heap and the index: up to `most` bytes reserved
  /// (false: this machine has none to give, such as no XMS driver; true with
  /// an empty block: none free), at most kExtendedHeapBytes + kIndexBytes;
  /// given back (harmless when nothing is held, safe on every way out). The
  /// VCPI mode builds page tables in Machine::bounce meanwhile.
  bool (*reserveExtended)(uint32_t most, MemoryBlock& block);
  void (*releaseExtended)();
  /// The real-mode int 23h handler DOS is given, in our segment; null for
  /// start.S's, which regains flat access and calls namefitOnBreak in place.
  void (*breakHandler)();
};

/// The mode in use; null until enterFlatMode.
extern const FlatMode* flatMode;

/// The first mode of the list that is present here; refuses to run without one.
const FlatMode& chooseFlatMode();
/// Makes it the mode in use and enters it.
void enterFlatMode(const FlatMode& mode);

/// Plain real-mode calls, for before a mode is entered.
void callRealModeInterrupt(uint8_t number, RawRegisters& registers);
void callRealModeFar(uint32_t entry, RawRegisters& registers);

/// Through the mode in use, or plainly before there is one.
void callInterrupt(uint8_t number, RawRegisters& registers);

}  // namespace platform::dos
