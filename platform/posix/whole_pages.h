// A file that nobody sees before it is closed (a replacing file) is written in
// whole pages: a full buffer's partial last page waits for the next write, so
// that each page is written once and starts a write. 16,385-byte writes, each
// beginning inside the page the one before it ended in, took twice as long to
// write and to flush as writes of whole pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

struct WholePages {
  uint64_t written;   ///< bytes the file has taken
  uint32_t fullSize;  ///< the first write's size: the size of a full buffer
  uint32_t held;      ///< bytes of a partial page waiting at the start of `staged`
  uint8_t* staged;    ///< held bytes, then the next write's (kStagedBytes); nullptr while none could be had
};

/// Back to a file of no bytes; what `staged` holds is kept for the next file.
void startWholePages(WholePages& pages);

/// One system write, as writeBlock makes it: a write of a full buffer (the
/// first write's size, and at least a page) after the first goes out up to
/// its last whole page and keeps the rest; any other write takes what is held
/// with it. `taken` is `count` when the bytes are written or held, else 0.
ErrorNumber writeWholePages(WholePages& pages, int fd, const uint8_t* bytes, uint16_t count, uint16_t& taken);

/// Writes what is held, at the close. A short write is ENOSPC: the disk is full.
ErrorNumber writeHeldPage(WholePages& pages, int fd);

}  // namespace platform::posix
