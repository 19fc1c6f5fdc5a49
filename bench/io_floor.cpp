// The I/O floor: the reads and the durable write a conversion makes, and nothing
// else. Reads each input through in 16385-byte blocks, then writes a file of the
// given size in 16385-byte blocks and flushes it to the disk, as
// `dd bs=16385 conv=fsync` would.
//
//   namefit_io_floor OUTPUT SIZE INPUT...
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 16385;
char block[kBlock];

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
  if (argc < 3) return 2;
  for (int i = 3; i < argc; ++i)
    if (!readThrough(argv[i])) return 1;
  return writeDurably(argv[1], strtoull(argv[2], nullptr, 10)) ? 0 : 1;
}
