// The fixed arena behind platform/heap.h: one region reserved at start for the
// profile's size, one state record. Reserved then, not held in the program's
// image, so that a limit on the process's memory (ulimit -v or -d) refuses it
// as the program's own run-time error 203 instead of a fault before main.
#include "platform/heap.h"

#include <sys/mman.h>

#include "platform/arena.h"
#include "platform/posix/posix.h"
#include "platform/profile.h"

namespace platform {
namespace {

// Pages are mapped ahead of the requests, a step at a time: one system call per
// step instead of a page fault per page. A step is small beside the heap, so
// little is mapped that no request asked for.
constexpr uint32_t kMapStep = 1u << 19;
static_assert(kProtectedModeProfile.heapBytes % kMapStep == 0 && kRealModeProfile.heapBytes % 4096 == 0);

// A heap of whole huge pages is asked for in them where the system has them
// (transparent huge pages, "madvise" or "always") and the heap will fill
// them: a full list's 4 MB to 16 MB then cost a few faults and the zeroing,
// not a fault's work on every 4 KB page, which took most of the run's time
// beside the copies. The first is asked for from the start (the file buffers
// and the blocks of slots come before any file is read); the others as far
// as the file being read would fill the heap (expectStoring), so that the
// last one the heap touches is rarely a huge page it uses little of. The
// real-mode profile's heap is smaller than one.
constexpr uint32_t kHugePage = 1u << 21;
static_assert(kProtectedModeProfile.heapBytes % kHugePage == 0);

uint8_t* region = nullptr;  ///< the reserved pages, or nullptr
uint32_t reserved = 0;      ///< their size
Arena heap = {nullptr, 0, kRealModeProfile.heapGranule, 0};
uint32_t mapped = 0;  ///< bytes from the start mapped ahead (whole pages)
uint32_t huge = 0;    ///< bytes from the start asked for in huge pages

// Refused or without effect where there are none: small pages, as before.
void askHugeThrough(uint32_t end) {
  if (!region || reserved % kHugePage != 0) return;
  uint32_t through = (end < reserved ? end : reserved) / kHugePage * kHugePage;
  if (through <= huge) return;
  madvise(region + huge, through - huge, MADV_HUGEPAGE);
  huge = through;
}

// The region is kept while the profile's size stays (tests set the heap up
// again and again). One that cannot be had leaves a heap of no bytes.
void reserve(uint32_t bytes) {
  if (bytes == reserved) return;
  if (region) munmap(region, reserved);
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  region = pages == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pages);
  reserved = region ? bytes : 0;
  huge = 0;
  askHugeThrough(kHugePage);  // the system places so large a mapping on a huge page's boundary
}

// Where the system cannot map ahead, the pages simply fault in when touched.
void mapThrough(uint32_t end) {
  if (end <= mapped) return;
  uint32_t through = (end + kMapStep - 1) / kMapStep * kMapStep;
  if (through > heap.capacity) through = heap.capacity;  // a whole number of pages in both profiles
  madvise(region + mapped, through - mapped, MADV_POPULATE_WRITE);
  mapped = through;
}

}  // namespace

void setUpHeap() {
  reserve(activeProfile().heapBytes);
  heap = {region, reserved, activeProfile().heapGranule, 0};
  mapped = 0;
}

uint8_t* heapAcquire(uint32_t bytes) {
  uint8_t* address = takeFromArena(heap, bytes);
  if (address) mapThrough(heap.used);
  return address;
}

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.capacity - heap.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - region); }

uint8_t* heapAddressOf(uint32_t offset) { return region + offset; }

namespace posix {

void expectStoring(uint64_t bytes) {
  uint64_t end = heap.used + bytes;
  askHugeThrough(end < heap.capacity ? static_cast<uint32_t>(end) : heap.capacity);
}

}  // namespace posix
}  // namespace platform
