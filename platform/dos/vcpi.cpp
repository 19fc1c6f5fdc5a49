// VCPI client mode: under a virtual-8086 memory manager that offers VCPI
// (EMM386, JemmEx, Jemm386, QEMM; whatever answers int 67h DE00h) and no
// DPMI host, the program runs in a protected mode of its own.
//
//   states: virtual-8086 mode until `enter`; then protected mode at ring 0 with
//           our GDT, IDT, TSS and page directory (vcpi.S), the manager's page
//           table for the first 4 MiB; back to virtual-8086 mode for every call
//           out and for good in `leave`; the first page table, the
//           directory, IDT and TSS live in a block of conventional memory
//           only this mode takes (903 paragraphs with DOS's record of it),
//           asked for once before the switch, which DOS frees with us;
//   stack:  the .COM's own in both modes: the data segment's base is the
//           .COM's segment, so the same offsets address it;
//   calls:  int 21h, 2Fh, 67h and the XMS entry in virtual-8086 mode, through
//           the manager's switch (DE0Ch) both ways;
//   events: hardware interrupts, the NMI and the traps of int 0 to 4 that come
//           in protected mode are reflected: switched down, given to the
//           real-mode vector (IRQs at 08h-0Fh and 70h-77h, wherever the
//           manager has the controllers deliver) entered as the processor
//           enters one (flags pushed, then IF clear), switched back. Other
//           processor exceptions are faults of ours: the run ends (254).
//           Int 23h (Ctrl-C inside a DOS call) switches up for namefitOnBreak
//           and back down; int 24h is the plain real-mode handler;
//   memory: pointers as in unreal mode (`linear address - (CS << 4)`);
//           extended memory is the XMS driver's (the manager's own, or HimemX
//           below Jemm386), locked; its pages (NAMEFITX.COM's heap, the
//           name index's) are mapped at 4 MiB by page tables of ours in its
//           own first pages, built in the bounce buffer (NAMEFIT.COM's heap
//           block, not used yet) and copied up by the driver: no more
//           conventional memory than the block above.
#include "platform/dos/vcpi.h"

#include "platform/dos/dos.h"
#include "platform/dos/layout.h"
#include "platform/dos/start.h"
#include "platform/dos/xms.h"

extern "C" {
uint32_t namefitVcpiDetect();
NAMEFIT_STACK_ARGUMENTS uint32_t namefitVcpiPrepare(uint16_t tableSegment);
void namefitVcpiEnter();
void namefitVcpiLeave();
NAMEFIT_STACK_ARGUMENTS void namefitVcpiCallDown(platform::dos::RawRegisters* frame, uint32_t target, uint32_t asInterrupt);
void namefitVcpiBreakHandler();
extern const uint16_t namefitVcpiTablesParagraphs;
}

namespace platform::dos {
namespace vcpi {
namespace {

constexpr uint16_t kPageParagraphs = kPageBytes / 16;
constexpr uint32_t kPagesPerTable = kPageBytes / kPageEntryBytes;
constexpr uint32_t kTableSpan = kPagesPerTable * kPageBytes;  // 4 MiB
constexpr uint32_t kHeapLinear = kTableSpan;                  // the heap's mapping: from 4 MiB up
constexpr uint32_t kHeapTables = 6;  // the heap, the index beside it, and a page
static_assert(kExtendedHeapBytes + kIndexBytes + kPageBytes <= kHeapTables * kTableSpan);
constexpr uint32_t kHeapTablesBytes = kHeapTables * kPageBytes;
/// What the XMS block holds beyond the heap: its tables, a page for their alignment.
constexpr uint32_t kHeapTablesReserve = kHeapTablesBytes + kPageBytes;

struct VcpiState {
  bool active;          ///< in protected mode: calls out switch down
  uint32_t firstTable;  ///< linear: the manager's table of the first 4 MiB, the directory after it
};
VcpiState vcpi = {};

void callDown(uint8_t number, RawRegisters& registers) {
  if (!vcpi.active) return callRealModeInterrupt(number, registers);
  uint32_t vector = *reinterpret_cast<uint32_t*>(pointerAt(number * kVectorBytes));
  namefitVcpiCallDown(&registers, vector, 1);
}

void callFarDown(uint32_t entry, RawRegisters& registers) {
  if (!vcpi.active) return callRealModeFar(entry, registers);
  namefitVcpiCallDown(&registers, entry, 0);
}

// A 4 KiB-aligned block of conventional memory; its segment, 0 when DOS has
// no room.
uint16_t allocateAligned(uint16_t paragraphs) {
  RawRegisters r = {static_cast<uint16_t>(kAllocate << 8), static_cast<uint16_t>(paragraphs + kPageParagraphs - 1),
                    0, 0, 0, 0, 0, 0, 0};
  callDown(0x21, r);
  if (r.flags & kFlagsCarry) return 0;
  return static_cast<uint16_t>((low(r.eax) + kPageParagraphs - 1) & ~(kPageParagraphs - 1));
}

uint32_t* tableAt(uint32_t linear) { return reinterpret_cast<uint32_t*>(pointerAt(linear)); }

// The XMS block of `bytes` at `physical`: its first whole pages take the
// page tables of the heap (NAMEFITX.COM) and of the index, the pages after
// them are mapped from kHeapLinear on (`heapBytes` of them), each table
// built in the bounce buffer and copied up. False when the block holds no
// more than the tables or the driver refuses a copy.
bool mapHeap(uint32_t physical, uint32_t bytes, uint32_t& heapBytes) {
  uint32_t tables = (physical + kPageBytes - 1) & ~(kPageBytes - 1);
  uint32_t heap = tables + kHeapTablesBytes;
  if (physical + bytes <= heap) return false;
  heapBytes = physical + bytes - heap;
  uint32_t pages = (heapBytes + kPageBytes - 1) / kPageBytes;
  uint32_t* table = reinterpret_cast<uint32_t*>(machine.bounce);
  for (uint32_t t = 0; t < kHeapTables; ++t) {
    for (uint32_t i = 0; i < kPagesPerTable; ++i) {
      uint32_t page = t * kPagesPerTable + i;
      table[i] = page < pages ? (heap + page * kPageBytes) | kPageFlags : 0;
    }
    if (!xms::copyIntoBlock(tables - physical + t * kPageBytes, table, kPageBytes)) return false;
  }
  uint32_t* directory = tableAt(vcpi.firstTable + kPageBytes);
  for (uint32_t t = 0; t < kHeapTables; ++t)
    directory[kHeapLinear / kTableSpan + t] = (tables + t * kPageBytes) | kPageFlags;
  return true;
}

bool present() { return namefitVirtual86 && namefitVcpiDetect() != 0; }

void enter() {
  static constexpr char kRefused[] = "The memory manager refused the switch to protected mode (VCPI)\r\n";
  uint16_t tables = allocateAligned(namefitVcpiTablesParagraphs);
  if (tables == 0) refuseForMemory();  // not the manager's fault: our parent left too little
  if (namefitVcpiPrepare(tables) != 0) refuseToRun(kRefused, sizeof kRefused - 1);
  vcpi.firstTable = static_cast<uint32_t>(tables) << 4;
  namefitVcpiEnter();
  vcpi.active = true;
}

void leave() {
  if (!vcpi.active) return;
  vcpi.active = false;
  namefitVcpiLeave();
}

// XMS hands out a physical address: the block is reached through our tables,
// which it holds too.
bool reserveExtended(uint32_t most, MemoryBlock& block) {
  if (!xms::reserve(most + kHeapTablesReserve, block)) return false;
  if (block.bytes == 0) return true;
  uint32_t heapBytes = 0;
  if (!mapHeap(linearAddressOf(block.base), block.bytes, heapBytes)) {
    xms::release();
    block = {nullptr, 0};
    return true;
  }
  block = {pointerAt(kHeapLinear), heapBytes};
  return true;
}

}  // namespace
}  // namespace vcpi

const FlatMode kVcpiMode = {
    .present = vcpi::present,
    .enter = vcpi::enter,
    .leave = vcpi::leave,
    .regain = nullptr,  // our own descriptors: nothing outside the program reloads them
    .callInterrupt = vcpi::callDown,
    .callFar = vcpi::callFarDown,
    .reserveExtended = vcpi::reserveExtended,
    .releaseExtended = xms::release,
    .breakHandler = namefitVcpiBreakHandler,
};

}  // namespace platform::dos

/// A processor exception of ours in protected mode: a fault in the program.
extern "C" [[noreturn]] NAMEFIT_STACK_ARGUMENTS void namefitOnProcessorFault(uint32_t vector) {
  static char message[] = "Processor exception 00h in protected mode\r\n";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  message[20] = kDigits[(vector >> 4) & 0xF];
  message[21] = kDigits[vector & 0xF];
  platform::dos::refuseToRun(message, sizeof message - 1);
}
