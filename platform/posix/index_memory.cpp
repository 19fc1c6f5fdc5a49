// The memory beyond the heap on POSIX: a region of its own, reserved the first
// time the index asks, its pages mapped as each request comes.
#include <sys/mman.h>

#include "platform/index_memory.h"

namespace platform {
namespace {

// Address space only until written: far more than the index of a full list
// takes (fourteen tables of 64,081 lines: 5.4 MB).
constexpr uint32_t kRegionBytes = 16u << 20;
constexpr uintptr_t kPageBytes = 4096;
// Past its first 2 MiB, where the system has them, the index lies in pages
// of 2 MiB: a page fault and a table entry a 2 MiB instead of 512 of each,
// which takes 30 % off the run where the index takes 14 tables of 64,081
// lines. Its first 2 MiB (a table or two, and the index of a list the
// real-mode heap holds) keep to small pages, so that a run's memory stays
// within 2 MB of what it asks for, and a run that asks no more pays no call.
constexpr uintptr_t kLargePageBytes = 2u << 20;
// A request this small takes its few faults: one call costs as much.
constexpr uint32_t kPopulatedBytes = 64u << 10;

struct Region {
  uint8_t* base;
  bool largePages;  ///< asked for past the first 2 MiB
};
Region region = {nullptr, false};

}  // namespace

// One that cannot be had (a limit on the process's memory) leaves the heap's rest.
MemoryRegion reserveRegionBeyondHeap() {
  void* pages = mmap(nullptr, kRegionBytes + kLargePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) return {nullptr, 0};
  uintptr_t at = (reinterpret_cast<uintptr_t>(pages) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  region = {reinterpret_cast<uint8_t*>(at), false};
  return {region.base, kRegionBytes};
}

// A table is written whole as it is built: its pages in one call, not a fault
// each. Where the system cannot, they fault in as they are touched.
bool commitBeyondHeap(uint8_t* at, uint32_t bytes) {
  if (!region.largePages && at + bytes > region.base + kLargePageBytes) {
    region.largePages = true;
    madvise(region.base + kLargePageBytes, kRegionBytes - kLargePageBytes, MADV_HUGEPAGE);
  }
  if (bytes < kPopulatedBytes) return true;
  uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(kPageBytes - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes + kPageBytes - 1) & ~(kPageBytes - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  return true;
}

}  // namespace platform
