// The byte routines the compiler and the core call, as the processor's string
// instructions with 32-bit addresses (the addr32 prefix: ESI, EDI and ECX), so
// that they reach the whole flat segment; assembled for 16-bit code without it,
// they would use SI, DI and CX and stop at a 64 KiB boundary. DS and ES are the
// one flat segment in every mode, and the direction flag is clear, as the
// compiler's code needs. A repeated instruction costs one step a repetition:
// copies and fills go four bytes a step, searches one.
#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kWordBytes = 4;

}  // namespace

extern "C" {

void* memcpy(void* into, const void* from, size_t count) {
  void* to = into;
  size_t words = count / kWordBytes, rest = count % kWordBytes;
  __asm__ volatile("addr32 rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
  __asm__ volatile("addr32 rep movsb" : "+D"(to), "+S"(from), "+c"(rest) : : "memory");
  return into;
}

void* memmove(void* into, const void* from, size_t count) {
  auto* to = static_cast<unsigned char*>(into);
  auto* source = static_cast<const unsigned char*>(from);
  if (to <= source || to >= source + count) return memcpy(into, from, count);
  for (size_t i = count; i > 0; --i) to[i - 1] = source[i - 1];
  return into;
}

void* memset(void* into, int byte, size_t count) {
  void* to = into;
  uint32_t pattern = static_cast<uint8_t>(byte) * 0x01010101u;
  size_t words = count / kWordBytes, rest = count % kWordBytes;
  __asm__ volatile("addr32 rep stosl" : "+D"(to), "+c"(words) : "a"(pattern) : "memory");
  __asm__ volatile("addr32 rep stosb" : "+D"(to), "+c"(rest) : "a"(pattern) : "memory");
  return into;
}

// After the search, EDI is one past the byte that stopped it; ZF says whether
// that byte was the one sought (ECX alone cannot: it may be the last). In
// assembly, the arguments where -mregparm=3 puts them (EAX, EDX, ECX): the
// search costs a few instructions around it, and dosbox charges by the
// instruction, a repetition a cycle.
[[gnu::naked]] void* memchr(const void*, int, size_t) {
  __asm__(
      "push %edi\n"
      "mov %eax, %edi\n"
      "mov %dl, %al\n"
      "jecxz 1f\n"
      "addr32 repne scasb\n"
      "jne 1f\n"
      "lea -1(%edi), %eax\n"
      "pop %edi\n"
      "retl\n"
      "1: xor %eax, %eax\n"
      "pop %edi\n"
      "retl\n");
}

int memcmp(const void* left, const void* right, size_t count) {
  if (count == 0) return 0;
  const void* a = left;
  const void* b = right;
  bool equal;
  __asm__("addr32 repe cmpsb"
          : "+S"(a), "+D"(b), "+c"(count), "=@ccz"(equal)
          : "m"(*(const char(*)[])left), "m"(*(const char(*)[])right));
  if (equal) return 0;
  uint8_t x = static_cast<const uint8_t*>(a)[-1], y = static_cast<const uint8_t*>(b)[-1];
  return x < y ? -1 : 1;
}

}
