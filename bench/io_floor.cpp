// The I/O floor: the heap, the reads and the durable write a conversion makes,
// and nothing else. Maps and populates fresh pages of the heap's size (the
// cheapest way the kernel offers: MADV_POPULATE_WRITE, else a touch per page),
// reads each input through in 16385-byte blocks, then writes a file of the
// given size in 16385-byte blocks and flushes it to the disk, as
// `dd bs=16385 conv=fsync` would.
//
//   namefit_io_floor HEAP_BYTES OUTPUT SIZE INPUT...
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 16385;
constexpr size_t kPage = 4096;
char block[kBlock];

bool populateHeap(size_t bytes) {
  if (bytes == 0) return true;
  void* heap = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (heap == MAP_FAILED) return false;
  if (madvise(heap, bytes, MADV_POPULATE_WRITE) != 0)
    for (size_t at = 0; at < bytes; at += kPage) static_cast<volatile char*>(heap)[at] = 0;
  return true;  // kept until the exit, as the program keeps its heap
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

bool writeDurably(const char* path, unsigned long long size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  while (size > 0) {
    size_t count = size < kBlock ? static_cast<size_t>(size) : kBlock;
    if (write(fd, block, count) != static_cast<ssize_t>(count)) return false;
    size -= count;
  }
  return fsync(fd) == 0 && close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  if (!populateHeap(strtoull(argv[1], nullptr, 10))) return 1;
  for (int i = 4; i < argc; ++i)
    if (!readThrough(argv[i])) return 1;
  return writeDurably(argv[2], strtoull(argv[3], nullptr, 10)) ? 0 : 1;
}
