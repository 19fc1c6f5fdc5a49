// The VCPI client: the page tables live in a block of conventional memory
// (the first from the manager, the heap's of our own), every call out switches
// back to virtual-8086 mode through vcpi.S, and a processor fault ends the run.
#include "platform/dos/vcpi.h"

#include "platform/dos/dos.h"

extern "C" {
uint32_t namefitVcpiDetect();
uint32_t namefitVcpiPrepare(uint16_t tableSegment);
void namefitVcpiEnter();
void namefitVcpiCallDown(platform::dos::RawRegisters* frame, uint32_t target, uint32_t asInterrupt);
void namefitVcpiBreakHandler();
extern uint16_t namefitCodeSegment;
}

namespace platform::dos::vcpi {
namespace {

constexpr uint8_t kAllocate = 0x48;
constexpr uint32_t kPageBytes = 4096;
constexpr uint16_t kPageParagraphs = kPageBytes / 16;
constexpr uint32_t kPagesPerTable = 1024;
constexpr uint32_t kTableSpan = kPagesPerTable * kPageBytes;  // 4 MiB
constexpr uint32_t kPageFlags = 7;                            // present, writable, user
constexpr uint32_t kHeapLinear = kTableSpan;                  // the heap's mapping begins at 4 MiB
constexpr uint32_t kMostHeapTables = 5;                       // 16 MiB and a partial page

struct VcpiState {
  bool active;
  uint32_t firstTable;  ///< linear: the manager's table of the first 4 MiB, then the directory
  uint32_t heapTables;  ///< tables mapped behind the directory's first entry
};
VcpiState vcpi = {};

// A 4 KiB-aligned block of `pages` pages of conventional memory (DOS frees
// it with the program); its segment, 0 when DOS has no room.
uint16_t allocatePages(uint16_t pages) {
  Registers r = withFunction(kAllocate);
  r.bx = static_cast<uint16_t>(pages * kPageParagraphs + kPageParagraphs - 1);
  if (call(r) != 0) return 0;
  return static_cast<uint16_t>((r.ax + kPageParagraphs - 1) & ~(kPageParagraphs - 1));
}

uint32_t* tableAt(uint32_t linear) { return reinterpret_cast<uint32_t*>(pointerAt(linear)); }

// Conventional memory is mapped by the manager's table, which tells where it lies.
uint32_t physicalOf(uint32_t linear) {
  return (tableAt(vcpi.firstTable)[linear / kPageBytes] & ~(kPageBytes - 1)) | (linear & (kPageBytes - 1));
}

}  // namespace

bool present() { return namefitVcpiDetect() != 0; }

bool enter() {
  uint16_t tables = allocatePages(2);
  if (tables == 0 || namefitVcpiPrepare(tables) != 0) return false;
  vcpi.firstTable = static_cast<uint32_t>(tables) << 4;
  namefitVcpiEnter();
  vcpi.active = true;
  return true;
}

bool active() { return vcpi.active; }

void callInterrupt(uint8_t number, RawRegisters& registers) {
  uint32_t vector = *tableAt(static_cast<uint32_t>(number) * 4);
  namefitVcpiCallDown(&registers, vector, 1);
}

void callFar(uint32_t entry, RawRegisters& registers) { namefitVcpiCallDown(&registers, entry, 0); }

uint32_t mapExtendedMemory(uint32_t physical, uint32_t bytes) {
  uint32_t first = physical & ~(kPageBytes - 1);
  uint32_t pages = (physical + bytes - first + kPageBytes - 1) / kPageBytes;
  uint32_t tables = (pages + kPagesPerTable - 1) / kPagesPerTable;
  if (vcpi.heapTables != 0 || tables > kMostHeapTables) return 0;  // one block, at most 16 MiB
  uint16_t segment = allocatePages(static_cast<uint16_t>(tables));
  if (segment == 0) return 0;
  uint32_t linear = static_cast<uint32_t>(segment) << 4;
  uint32_t* entry = tableAt(linear);
  for (uint32_t i = 0; i < tables * kPagesPerTable; ++i)
    entry[i] = i < pages ? (first + i * kPageBytes) | kPageFlags : 0;
  uint32_t* directory = tableAt(vcpi.firstTable + kPageBytes);
  for (uint32_t t = 0; t < tables; ++t)
    directory[kHeapLinear / kTableSpan + t] = physicalOf(linear + t * kPageBytes) | kPageFlags;
  vcpi.heapTables = tables;
  return kHeapLinear + (physical - first);
}

uint32_t breakHandler() {
  return static_cast<uint32_t>(namefitCodeSegment) << 16 |
         static_cast<uint16_t>(reinterpret_cast<uint32_t>(namefitVcpiBreakHandler));
}

}  // namespace platform::dos::vcpi

/// A processor exception of ours in protected mode: a fault in the program.
extern "C" [[noreturn]] void namefitOnProcessorFault(uint32_t vector) {
  static char message[] = "Processor exception 00h in protected mode\r\n";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  message[20] = kDigits[(vector >> 4) & 0xF];
  message[21] = kDigits[vector & 0xF];
  platform::dos::refuseToRun(message, sizeof message - 1);
}
