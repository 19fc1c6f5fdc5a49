// The I/O floor: the heap, the reads and the durable write a conversion makes,
// and nothing else. Maps and populates fresh pages of the heap's size
// (MADV_POPULATE_WRITE, else a touch per page; pages of the size the
// program's heap has), reads each input through in 16385-byte blocks, then
// writes a file of the given size in 16385-byte blocks and flushes it to the
// disk, as `dd bs=16385 conv=fsync` would.
// With --conversion, a conversion that looks nothing up: beside the same
// reads, every line of the list stored in the heap as the program stores it
// (its length byte, its bytes, its slot), every line of CONTROL.DAT copied
// through an output buffer to the new file (which is then filled up to the
// given size), the console's bytes written in the 128-byte writes of
// redirected console output, and the file put in place as the program
// replaces CONTROL.ALT, so that nothing is lost when it is stopped: made
// without a name in the folder, flushed, linked under a temporary name,
// renamed over the former, the folder flushed. The program's figure against
// it is what its own work costs: the numbers, the lookups, its checks.
//
//   namefit_io_floor HEAP_BYTES OUTPUT SIZE INPUT...
//   namefit_io_floor --conversion CONSOLE_BYTES HEAP_BYTES OUTPUT SIZE LIST CONTROL
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "platform/profile.h"
#include "textio/bytes.h"
#include "textio/line_file.h"

namespace {

constexpr size_t kBlock = converter::kFileBufferSize;
constexpr size_t kConsoleBlock = textio::kOwnBufferSize;  // the console's own buffer, handed over when full
constexpr size_t kPage = 4096;
char block[kBlock];

// The heap, or nullptr; a heap of no bytes is an address that is never used.
uint8_t* populateHeap(size_t bytes) {
  static uint8_t none;
  if (bytes == 0) return &none;
  void* heap = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (heap == MAP_FAILED) return nullptr;
  if (madvise(heap, bytes, MADV_POPULATE_WRITE) != 0)
    for (size_t at = 0; at < bytes; at += kPage) static_cast<volatile char*>(heap)[at] = 0;
  return static_cast<uint8_t*>(heap);  // kept until the exit, as the program keeps its heap
}

bool readThrough(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  ssize_t got;
  while ((got = read(fd, block, kBlock)) > 0) {
  }
  close(fd);
  return got == 0;
}

// `size` bytes in writes of `blockBytes`: a file's blocks, or the console's.
bool writeBlocks(int fd, unsigned long long size, size_t blockBytes = kBlock) {
  while (size > 0) {
    size_t count = size < blockBytes ? static_cast<size_t>(size) : blockBytes;
    if (write(fd, block, count) != static_cast<ssize_t>(count)) return false;
    size -= count;
  }
  return true;
}

bool writeDurably(const char* path, unsigned long long size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  return writeBlocks(fd, size) && fsync(fd) == 0 && close(fd) == 0;
}

// Each line of a file, its line end passed, handed to `take`; a line across
// two blocks is moved to the front before the next read.
template <typename Take>
bool forEachLine(const char* path, Take take) {
  static uint8_t lines[kBlock];
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  size_t kept = 0;
  ssize_t got;
  while ((got = read(fd, lines + kept, kBlock - kept)) > 0) {
    const uint8_t* at = lines;
    const uint8_t* end = lines + kept + got;
    for (;;) {
      const uint8_t* stop = textio::findCarriageReturnOrLineFeed(at, end, lines + kBlock);
      if (end - stop < 2) break;  // the line end, or its LF, may be in the next block
      take(at, static_cast<uint32_t>(stop - at));
      at = stop + (stop[0] == '\r' && stop[1] == '\n' ? 2 : 1);
    }
    kept = static_cast<size_t>(end - at);
    memmove(lines, at, kept);
  }
  if (kept > 0) take(lines, static_cast<uint32_t>(kept));
  close(fd);
  return got == 0;
}

// The list's lines as the program keeps them: the slots first, then each line
// after its length byte, rounded to 4 bytes.
bool storeList(uint8_t* heap, size_t heapBytes, const char* path) {
  constexpr size_t kSlots = converter::kMaxDescriptionLines;
  constexpr size_t kGranule = platform::kProtectedModeProfile.heapGranule;
  uint32_t* slots = reinterpret_cast<uint32_t*>(heap);
  size_t used = kSlots * converter::kSlotBytes, count = 0;
  bool fits = true;
  bool read = forEachLine(path, [&](const uint8_t* line, uint32_t length) {
    fits = fits && used + 1 + length <= heapBytes;
    if (!fits) return;
    uint8_t* stored = heap + used;
    stored[0] = static_cast<uint8_t>(length);
    textio::copyLineBytes(stored + 1, line, length);
    if (count < kSlots) slots[count++] = static_cast<uint32_t>(used);
    used += (length + 1 + kGranule - 1) & ~(kGranule - 1);
  });
  return read && fits;
}

struct Output {
  int fd;
  uint8_t bytes[kBlock];
  size_t waiting;
  unsigned long long written;
};

bool drain(Output& out) {
  bool whole = write(out.fd, out.bytes, out.waiting) == static_cast<ssize_t>(out.waiting);
  out.written += out.waiting;
  out.waiting = 0;
  return whole;
}

bool copyControl(Output& out, const char* path) {
  bool drained = true;
  bool read = forEachLine(path, [&](const uint8_t* line, uint32_t length) {
    if (out.waiting + length + 2 > kBlock) drained = drain(out) && drained;
    textio::copyLineBytes(out.bytes + out.waiting, line, length);
    out.bytes[out.waiting + length] = '\r';
    out.bytes[out.waiting + length + 1] = '\n';
    out.waiting += length + 2;
  });
  return read && drained && drain(out);
}

bool putInPlace(int fd, const char* path) {
  constexpr const char* kTemporary = ".floor-new";
  char name[32];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  if (fsync(fd) != 0 || linkat(AT_FDCWD, name, AT_FDCWD, kTemporary, AT_SYMLINK_FOLLOW) != 0 ||
      rename(kTemporary, path) != 0)
    return false;
  int folder = open(".", O_RDONLY | O_DIRECTORY);
  bool flushed = folder >= 0 && fsync(folder) == 0;
  return close(fd) == 0 && flushed && close(folder) == 0;
}

// OUTPUT is a name in the current folder, as CONTROL.ALT is in the bench's runs.
int convert(unsigned long long consoleBytes, char** argv) {
  size_t heapBytes = strtoull(argv[0], nullptr, 10);
  uint8_t* heap = populateHeap(heapBytes);
  static Output out;
  out.fd = open(".", O_TMPFILE | O_WRONLY, 0644);
  if (!heap || out.fd < 0 || !storeList(heap, heapBytes, argv[3]) || !copyControl(out, argv[4])) return 1;
  unsigned long long size = strtoull(argv[2], nullptr, 10);
  bool filled = size <= out.written || writeBlocks(out.fd, size - out.written);
  return filled && writeBlocks(1, consoleBytes, kConsoleBlock) && putInPlace(out.fd, argv[1]) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && strcmp(argv[1], "--conversion") == 0) return convert(strtoull(argv[2], nullptr, 10), argv + 3);
  if (argc < 4) return 2;
  if (!populateHeap(strtoull(argv[1], nullptr, 10))) return 1;
  for (int i = 4; i < argc; ++i)
    if (!readThrough(argv[i])) return 1;
  return writeDurably(argv[2], strtoull(argv[3], nullptr, 10)) ? 0 : 1;
}
