// The memory beyond the heap on Windows: address space reserved the first time
// the index asks, committed as each request comes.
#include <windows.h>

#include "platform/index_memory.h"

namespace platform {
namespace {

// Far more than the index of a full list takes (fourteen tables of 64,081 lines: 4.5 MB).
constexpr uint32_t kRegionBytes = 16u << 20;

MemoryRegion region = {nullptr, 0};
bool reserved = false;

}  // namespace

MemoryRegion regionBeyondHeap() {
  if (!reserved) {
    reserved = true;
    void* pages = VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE, PAGE_NOACCESS);
    if (pages) region = {static_cast<uint8_t*>(pages), kRegionBytes};
  }
  return region;
}

// Committing pages already committed is allowed and changes nothing.
bool commitBeyondHeap(uint8_t* at, uint32_t bytes) { return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr; }

}  // namespace platform
