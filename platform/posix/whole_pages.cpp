// Writing a replacing file in whole pages.
#include "platform/posix/whole_pages.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kStagedBytes = kPageBytes + 0xFFFF;  // a partial page and the largest write

// Taken when first needed, not held in the program's image, so that a limit
// on its data refuses only this: the writes then go out as they come.
uint8_t* stagingArea() {
  void* area = mmap(nullptr, kStagedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return area == MAP_FAILED ? nullptr : static_cast<uint8_t*>(area);
}

ssize_t writeOnce(int fd, const uint8_t* bytes, size_t count) {
  return inSystem([&] { return systemCalls.write(fd, bytes, count); });
}

}  // namespace

void startWholePages(WholePages& pages) {
  pages.written = 0;
  pages.fullSize = 0;
  pages.held = 0;
}

ErrorNumber writeWholePages(WholePages& pages, int fd, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  bool full = pages.fullSize != 0 && count == pages.fullSize && count >= kPageBytes;
  if (pages.fullSize == 0) pages.fullSize = count;
  if (full && !pages.staged) pages.staged = stagingArea();
  if (!pages.staged) full = false;

  size_t pending = pages.held + count;
  size_t now = pending;
  if (full) now -= (pages.written + pending) % kPageBytes;  // a page is at least what is held
  const uint8_t* from = bytes;
  if (pages.held > 0) {
    memcpy(pages.staged + pages.held, bytes, count);
    from = pages.staged;
  }
  ssize_t put = writeOnce(fd, from, now);
  taken = 0;
  if (put < 0) return lastError();
  if (static_cast<size_t>(put) < now) return 0;  // the disk is full
  pages.written += now;
  pages.held = static_cast<uint32_t>(pending - now);
  if (pages.held > 0) memmove(pages.staged, from + now, pages.held);
  taken = count;
  return 0;
}

ErrorNumber writeHeldPage(WholePages& pages, int fd) {
  if (pages.held == 0) return 0;
  ssize_t put = writeOnce(fd, pages.staged, pages.held);
  if (put < 0) return lastError();
  if (static_cast<size_t>(put) < pages.held) return ENOSPC;
  pages.written += pages.held;
  pages.held = 0;
  return 0;
}

}  // namespace platform::posix
