// The memory beyond the heap on Windows: address space reserved the first time
// the index asks, committed as each request comes.
#include <windows.h>

#include "platform/index_memory.h"

namespace platform {
namespace {

// Far more than the index of a full list takes (fourteen tables of 64,081 lines: 4.5 MB).
constexpr uint32_t kRegionBytes = 16u << 20;

}  // namespace

MemoryRegion reserveRegionBeyondHeap() {
  void* pages = VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE, PAGE_NOACCESS);
  return pages ? MemoryRegion{static_cast<uint8_t*>(pages), kRegionBytes} : MemoryRegion{nullptr, 0};
}

// Committing pages already committed is allowed and changes nothing.
bool commitBeyondHeap(uint8_t* at, uint32_t bytes) { return VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr; }

}  // namespace platform
