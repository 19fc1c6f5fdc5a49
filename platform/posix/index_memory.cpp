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
// Where the system has them, the index lies in pages of 2 MiB: a page fault
// and a table entry a 2 MiB instead of 512 of each (a fifth off the run
// of a list of 64,081 lines and one table, 30 % where it takes 14 tables).
constexpr uintptr_t kLargePageBytes = 2u << 20;

MemoryRegion region = {nullptr, 0};
bool reserved = false;

}  // namespace

// One that cannot be had (a limit on the process's memory) leaves the heap's rest.
MemoryRegion regionBeyondHeap() {
  if (!reserved) {
    reserved = true;
    void* pages = mmap(nullptr, kRegionBytes + kLargePageBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages != MAP_FAILED) {
      uintptr_t at = (reinterpret_cast<uintptr_t>(pages) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
      madvise(reinterpret_cast<void*>(at), kRegionBytes, MADV_HUGEPAGE);
      region = {reinterpret_cast<uint8_t*>(at), kRegionBytes};
    }
  }
  return region;
}

// A table is written whole as it is built: its pages in one call, not a fault
// each. Where the system cannot, they fault in as they are touched.
bool commitBeyondHeap(uint8_t* at, uint32_t bytes) {
  uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(kPageBytes - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes + kPageBytes - 1) & ~(kPageBytes - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  return true;
}

}  // namespace platform
