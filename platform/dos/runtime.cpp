// The byte routines the compiler and the core call, as plain loops: string
// instructions assembled for 16-bit code would stop at a 64 KiB boundary.
#include <cstddef>

extern "C" {

void* memcpy(void* into, const void* from, size_t count) {
  auto* to = static_cast<unsigned char*>(into);
  auto* source = static_cast<const unsigned char*>(from);
  for (size_t i = 0; i < count; ++i) to[i] = source[i];
  return into;
}

void* memmove(void* into, const void* from, size_t count) {
  auto* to = static_cast<unsigned char*>(into);
  auto* source = static_cast<const unsigned char*>(from);
  if (to < source) {
    for (size_t i = 0; i < count; ++i) to[i] = source[i];
  } else {
    for (size_t i = count; i > 0; --i) to[i - 1] = source[i - 1];
  }
  return into;
}

void* memset(void* into, int byte, size_t count) {
  auto* to = static_cast<unsigned char*>(into);
  for (size_t i = 0; i < count; ++i) to[i] = static_cast<unsigned char>(byte);
  return into;
}

void* memchr(const void* in, int byte, size_t count) {
  auto* at = static_cast<const unsigned char*>(in);
  for (size_t i = 0; i < count; ++i)
    if (at[i] == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(at + i);
  return nullptr;
}

int memcmp(const void* left, const void* right, size_t count) {
  auto* a = static_cast<const unsigned char*>(left);
  auto* b = static_cast<const unsigned char*>(right);
  for (size_t i = 0; i < count; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

}
