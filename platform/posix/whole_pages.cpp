// Writing a replacing file in whole pages, its space had ahead.
#include "platform/posix/whole_pages.h"

#include <fcntl.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

constexpr size_t kPageBytes = 4096;
constexpr size_t kStagedBytes = 2 * kPageBytes;  // a partial page, and what a small write adds to it

// Below this a file goes out as it comes: growing it and cutting it back
// cost more there than whole pages save.
constexpr uint64_t kFirstGrowth = 256 * 1024;
// Each step grows the file by as much as it was given so far, up to this: a
// few calls for a large file, and little grown that it will not need.
constexpr uint64_t kLargestStep = 8 * 1024 * 1024;

// Taken when first needed, not held in the program's image, so that a limit
// on its data refuses only this: the writes then go out as they come.
uint8_t* stagingArea() { return static_cast<uint8_t*>(systemCalls.mapPages(kStagedBytes)); }

ssize_t writeOnce(int fd, const uint8_t* bytes, size_t count) {
  return inSystem([&] { return systemCalls.write(fd, bytes, count); });
}

// The file as it would be had every buffer gone out as it came: the bytes
// it was given (those held too, whose space stays had), nothing grown beyond.
bool cutBack(const WholePages& pages, int fd) {
  return systemCalls.ftruncate(fd, static_cast<off_t>(pages.given)) == 0;
}

// Grows the file so that `count` more bytes and a step beyond have their
// space. Its size grows too, so that a file-size limit refuses the step as
// it would refuse the writes. A refused step is cut back (it may have grown
// the file part of the way) and the file written as it comes from here on;
// only a cut that fails is an error.
ErrorNumber growAhead(WholePages& pages, int fd, uint16_t count) {
  uint64_t from = pages.grown > pages.given ? pages.grown : pages.given;
  uint64_t step = pages.given < kLargestStep ? pages.given : kLargestStep;
  uint64_t to = pages.given + count + step;
  auto length = static_cast<off_t>(to - from);
  if (inSystem([&] { return systemCalls.fallocate(fd, 0, static_cast<off_t>(from), length); }) == 0) {
    pages.grown = to;
    return 0;
  }
  pages.asTheyCome = true;
  if (!cutBack(pages, fd)) return lastError();
  pages.grown = 0;
  return 0;
}

// What waits goes first (its space was had: only a failing disk refuses it),
// then the buffer, as it comes.
ErrorNumber writeAsItComes(WholePages& pages, int fd, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  if (pages.held > 0) {
    ssize_t put = writeOnce(fd, pages.staged, pages.held);
    if (put < 0) return lastError();
    if (static_cast<size_t>(put) < pages.held) return 0;  // the disk is full
    pages.held = 0;
  }
  ssize_t put = writeOnce(fd, bytes, count);
  if (put < 0) return lastError();
  taken = static_cast<uint16_t>(put);
  pages.given += taken;
  return 0;
}

// Up to the last whole page of what is held and given, in one write that
// gathers the held bytes and the buffer's; the rest waits. A write that ends
// inside the page held gathers nothing: it only waits with it.
ErrorNumber writeInWholePages(WholePages& pages, int fd, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  size_t tail = (pages.given + count) % kPageBytes;
  size_t fromBuffer = count > tail ? count - tail : 0;  // bytes of the buffer that go now
  if (fromBuffer > 0) {
    struct iovec pieces[2] = {{pages.staged, pages.held}, {const_cast<uint8_t*>(bytes), fromBuffer}};
    size_t now = pages.held + fromBuffer;
    ssize_t put = inSystem([&] { return systemCalls.writev(fd, pieces, 2); });
    if (put < 0) return lastError();
    if (static_cast<size_t>(put) < now) return 0;  // the disk is full, though its space was had
    pages.held = 0;
  }
  memcpy(pages.staged + pages.held, bytes + fromBuffer, count - fromBuffer);
  pages.held += static_cast<uint32_t>(count - fromBuffer);
  pages.given += count;
  taken = count;
  return 0;
}

}  // namespace

void startWholePages(WholePages& pages, bool nameless) {
  pages.given = 0;
  pages.grown = 0;
  pages.held = 0;
  pages.asTheyCome = !nameless;
}

ErrorNumber writeWholePages(WholePages& pages, int fd, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  taken = 0;
  if (!pages.asTheyCome && pages.given >= kFirstGrowth && pages.given + count > pages.grown) {
    if (!pages.staged) pages.staged = stagingArea();
    if (!pages.staged) {
      pages.asTheyCome = true;
    } else if (ErrorNumber error = growAhead(pages, fd, count)) {
      return error;
    }
  }
  if (pages.grown == 0) return writeAsItComes(pages, fd, bytes, count, taken);
  return writeInWholePages(pages, fd, bytes, count, taken);
}

ErrorNumber finishWholePages(WholePages& pages, int fd, bool& heldBytesLost) {
  heldBytesLost = false;
  if (pages.held > 0) {
    ssize_t put = writeOnce(fd, pages.staged, pages.held);
    if (put < 0 || static_cast<size_t>(put) < pages.held) {
      heldBytesLost = true;
      return put < 0 ? lastError() : ENOSPC;
    }
    pages.held = 0;
  }
  if (pages.grown > pages.given && inSystem([&] { return cutBack(pages, fd) ? 0 : -1; }) != 0) return lastError();
  pages.grown = 0;
  return 0;
}

bool giveBackGrowth(WholePages& pages, int fd) {
  pages.asTheyCome = true;
  if (pages.grown == 0 || !cutBack(pages, fd)) return false;  // one not cut keeps its growth, cut at the close
  pages.grown = 0;
  return true;
}

}  // namespace platform::posix
