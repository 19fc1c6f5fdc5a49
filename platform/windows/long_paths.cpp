// The \\?\ form over UTF-16 units and without a system underneath, so that the
// rule is testable anywhere.
#include "platform/windows/long_paths.h"

namespace platform::windows {
namespace {

bool startsWith(const uint16_t* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (*text != static_cast<uint16_t>(*prefix)) return false;
  return true;
}

size_t lengthOf(const uint16_t* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

bool join(const char* prefix, const uint16_t* rest, uint16_t* out, size_t capacity) {
  size_t at = 0;
  for (; prefix[at]; ++at) out[at] = static_cast<uint16_t>(prefix[at]);
  if (at + lengthOf(rest) + 1 > capacity) return false;
  for (; *rest; ++rest) out[at++] = *rest;
  out[at] = 0;
  return true;
}

}  // namespace

bool isDevicePath(const uint16_t* full) { return startsWith(full, "\\\\.\\"); }

bool verbatimPath(const uint16_t* full, uint16_t* out, size_t capacity) {
  if (capacity < 9) return false;  // room for the longest prefix and its zero
  if (startsWith(full, "\\\\?\\") || isDevicePath(full)) return join("", full, out, capacity);
  if (startsWith(full, "\\\\")) return join("\\\\?\\UNC\\", full + 2, out, capacity);
  return join("\\\\?\\", full, out, capacity);
}

size_t folderLength(const uint16_t* path) {
  size_t keep = 0;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') keep = i + 1;
  return keep;
}

}  // namespace platform::windows
