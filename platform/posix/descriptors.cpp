// Telling the names of held descriptors: by their spelling, then by identity.
#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

// Decides whether a file name stands for a descriptor the process already holds. The name is first
// cut into parts and matched as text, without resolving links; only when that gives -1 are its
// device and inode compared with those of descriptors 1 and 2. The reverse direction, from number
// to /proc/self/fd name, shares no state with this lookup.
constexpr int kMostParts = 4;               // /proc/self/fd/N

struct Part {
  const char* at;
  size_t length;
};

bool is(const Part& part, const char* word) {
  return part.length == strlen(word) && memcmp(part.at, word, part.length) == 0;
}

// The decimal number `part` spells, or -1.
long numberIn(const Part& part) {
  // Nine digits at most keep the value within 999999999, so it cannot overflow even a 32-bit long;
  // leading zeros pass, 007 giving 7.
  if (part.length == 0 || part.length > 9) return -1;
  long value = 0;
  for (size_t i = 0; i < part.length; ++i) {
    if (part.at[i] < '0' || part.at[i] > '9') return -1;
    value = value * 10 + (part.at[i] - '0');
  }
  return value;
}

// An absolute name's parts with // and /./ dropped and each .. taking the part
// before it away; false when there are more than kMostParts.
bool partsOf(const char* name, Part (&parts)[kMostParts], int& count) {
  count = 0;
  for (const char* at = name; *at;) {
    while (*at == '/') ++at;
    const char* end = at;
    while (*end && *end != '/') ++end;
    Part part = {at, static_cast<size_t>(end - at)};
    at = end;
    if (part.length == 0 || is(part, ".")) continue;
    if (is(part, "..")) {
      if (count > 0) --count;
      continue;
    }
    // The limit counts parts held at this moment: /a/b/c/d/.. passes with three, but a fifth part
    // fails at once, even if a later .. would drop it.
    if (count == kMostParts) return false;
    parts[count++] = part;
  }
  return true;
}

int descriptorSpelled(const char* name) {
  Part parts[kMostParts];
  int count = 0;
  if (name[0] != '/' || !partsOf(name, parts, count)) return -1;
  if (count == 2 && is(parts[0], "dev")) {
    const char* kStandard[] = {"stdin", "stdout", "stderr"};
    for (int fd = 0; fd < 3; ++fd)
      if (is(parts[1], kStandard[fd])) return fd;
  }
  long fd = -1;
  if (count == 3 && is(parts[0], "dev") && is(parts[1], "fd")) fd = numberIn(parts[2]);
  if (count == 4 && is(parts[0], "proc") && is(parts[2], "fd") &&
      (is(parts[1], "self") || is(parts[1], "thread-self") || numberIn(parts[1]) == getpid()))
    fd = numberIn(parts[3]);
  // A -1 from numberIn passes through; 65535 is still returned, while 65536 becomes -1 and leaves
  // the name to the identity check.
  return fd <= kLargestHandle ? static_cast<int>(fd) : -1;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Standard output or standard error, when `name` is that very file.
int streamThatIs(const char* name) {
  struct stat named;
  if (systemCalls.fstatat(AT_FDCWD, name, &named, 0) != 0) return -1;
  for (int fd = 1; fd <= 2; ++fd) {
    struct stat held;
    if (systemCalls.fstat(fd, &held) == 0 && sameFile(named, held)) return fd;
  }
  return -1;
}

}  // namespace

int descriptorNamed(const char* name) {
  int fd = descriptorSpelled(name);
  return fd >= 0 ? fd : streamThatIs(name);
}

void pathOfDescriptor(int fd, char (&path)[kDescriptorPathBytes]) {
  constexpr char kFolder[] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  // Digits come lowest first and are copied out backwards: 12 is held as 2, 1. Testing count == 0
  // gives descriptor 0 its one digit.
  for (unsigned rest = static_cast<unsigned>(fd); count == 0 || rest > 0; rest /= 10)
    digits[count++] = static_cast<char>('0' + rest % 10);
  size_t at = sizeof kFolder - 1;
  memcpy(path, kFolder, at);
  while (count > 0) path[at++] = digits[--count];
  path[at] = '\0';
}

}  // namespace platform::posix
