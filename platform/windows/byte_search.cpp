// Sixteen bytes a step where the processor has SSE2 (every x86-64; a 32-bit
// one is asked once), else one. The Windows programs' memchr is this search,
// in place of msvcrt's. The tests build it on Linux too, on any processor.
#include "platform/windows/byte_search.h"

#if defined(__x86_64__) || defined(__i386__)
#define NAMEFIT_X86 1
#include <cpuid.h>
#endif

namespace platform::windows {
namespace {

const void* searchByOne(const uint8_t* from, uint8_t byte, size_t count) {
  for (const uint8_t* end = from + count; from < end; ++from)
    if (*from == byte) return from;
  return nullptr;
}

#if defined(NAMEFIT_X86)
constexpr size_t kStep = 16;
using Bytes16 = char __attribute__((vector_size(kStep)));

// Aligned blocks: a block holds a byte of the range, so it never reaches into a
// page the range does not touch. Hits before `from` are dropped, hits at or
// past `end` mean none.
[[gnu::target("sse2")]] const void* searchBySixteen(const uint8_t* from, uint8_t byte, size_t count) {
  const uint8_t* end = from + count;
  auto skipped = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(from) % kStep);
  const uint8_t* block = from - skipped;
  Bytes16 wanted = Bytes16{} + static_cast<char>(byte);
  uint32_t hits = 0;
  for (;; block += kStep) {
    Bytes16 bytes;
    __builtin_memcpy(&bytes, __builtin_assume_aligned(block, kStep), kStep);
    auto equal = reinterpret_cast<Bytes16>(bytes == wanted);
    hits = static_cast<uint32_t>(__builtin_ia32_pmovmskb128(equal)) >> skipped << skipped;
    skipped = 0;
    if (hits != 0 || end - block <= static_cast<ptrdiff_t>(kStep)) break;
  }
  const uint8_t* found = block + __builtin_ctz(hits | 1u << kStep);
  return found < end ? found : nullptr;
}

#if defined(__SSE2__)
bool hasSse2() { return true; }
#else
constexpr unsigned kSse2Bit = 1u << 26;  // CPUID leaf 1, EDX

bool hasSse2() {
  static int known = 0;  // 1: it has, -1: it has not
  if (known == 0) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    known = __get_cpuid(1, &a, &b, &c, &d) && (d & kSse2Bit) ? 1 : -1;
  }
  return known > 0;
}
#endif
#endif  // NAMEFIT_X86

}  // namespace

const void* searchByte(const void* from, uint8_t byte, size_t count) {
  if (count == 0) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(from);
#if defined(NAMEFIT_X86)
  if (hasSse2()) return searchBySixteen(bytes, byte, count);
#endif
  return searchByOne(bytes, byte, count);
}

}  // namespace platform::windows

#if defined(_WIN32)
extern "C" void* memchr(const void* from, int byte, size_t count) {
  return const_cast<void*>(platform::windows::searchByte(from, static_cast<uint8_t>(byte), count));
}
#endif
