// The I/O floor: what any conversion that makes namefit's bytes must do
// beside its own work, and nothing else. Both inputs are mapped, every page
// to hand; a file of CONTROL.ALT's size is written from their bytes in writes
// of 1 MB, made without a name in the folder, flushed, linked under a
// temporary name, renamed over the former and the folder flushed, as namefit
// replaces CONTROL.ALT; the console's bytes go out in the 128-byte writes
// that redirected console output takes. No line is looked at.
//
//   namefit_io_floor OUTPUT SIZE CONSOLE_BYTES INPUT...
//     OUTPUT a name in the current folder, as CONTROL.ALT is in the bench's runs
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr size_t kWriteBytes = 1 << 20;
constexpr size_t kConsoleBlock = 128;  // the console's own buffer, handed over when full
constexpr int kMostInputs = 8;

struct Input {
  const uint8_t* bytes;
  size_t size;
};

bool mapInput(const char* path, Input& input) {
  int fd = open(path, O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  input = {nullptr, static_cast<size_t>(status.st_size)};
  void* map = input.size ? mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  close(fd);
  if (map == MAP_FAILED) return false;
  input.bytes = static_cast<const uint8_t*>(map);
  return true;
}

// `size` bytes of the inputs, one after the other and again from the first.
bool writeFrom(int fd, const Input* inputs, int count, unsigned long long size) {
  int at = 0;
  size_t offset = 0;
  while (size > 0) {
    struct iovec pieces[kMostInputs + 1];
    int used = 0;
    size_t batch = 0;
    while (batch < kWriteBytes && batch < size && used <= kMostInputs) {
      const Input& in = inputs[at];
      size_t take = in.size - offset;
      if (take > kWriteBytes - batch) take = kWriteBytes - batch;
      if (take > size - batch) take = static_cast<size_t>(size - batch);
      pieces[used++] = {const_cast<uint8_t*>(in.bytes + offset), take};
      batch += take;
      offset += take;
      if (offset == in.size) offset = 0, at = (at + 1) % count;
    }
    if (writev(fd, pieces, used) != static_cast<ssize_t>(batch)) return false;
    size -= batch;
  }
  return true;
}

bool writeConsole(unsigned long long bytes) {
  static const uint8_t dots[kConsoleBlock] = {};
  for (; bytes > 0; bytes -= bytes < kConsoleBlock ? bytes : kConsoleBlock) {
    size_t count = bytes < kConsoleBlock ? static_cast<size_t>(bytes) : kConsoleBlock;
    if (write(1, dots, count) != static_cast<ssize_t>(count)) return false;
  }
  return true;
}

bool putInPlace(int fd, const char* target) {
  char self[32], temporary[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  snprintf(temporary, sizeof temporary, ".floor-%d", static_cast<int>(getpid()));
  if (fsync(fd) != 0 || linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0 ||
      rename(temporary, target) != 0)
    return false;
  int folder = open(".", O_RDONLY | O_DIRECTORY);
  bool flushed = folder >= 0 && fsync(folder) == 0;
  return close(fd) == 0 && flushed && close(folder) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc - 4 > kMostInputs) return 2;
  Input inputs[kMostInputs];
  int count = argc - 4;
  bool empty = true;
  for (int i = 0; i < count; ++i) {
    if (!mapInput(argv[4 + i], inputs[i])) return 1;
    empty = empty && inputs[i].size == 0;
  }
  unsigned long long size = strtoull(argv[2], nullptr, 10);
  int fd = open(".", O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0 || (size > 0 && empty)) return 1;
  bool written = writeFrom(fd, inputs, count, size) && writeConsole(strtoull(argv[3], nullptr, 10));
  return written && putInPlace(fd, argv[1]) ? 0 : 1;
}
