// A file that nobody sees before it is closed (the replacing file without a
// name) is written in whole pages once it is large: a buffer's partial last
// page waits for the next write, so that each page is written once. 16,385-byte
// writes, each beginning inside the page the one before it ended in, took
// twice as long to write and to flush as writes of whole pages.
//
// A full disk must still stop the run at the very buffer whose own write met
// it, so the space of what waits is had first: the file is grown ahead in
// large steps (fallocate), and from the first step the system refuses (a full
// disk, a quota, a file-size limit, a file system without it) the file is cut
// back to the bytes it was given and each buffer goes out as it comes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

struct WholePages {
  uint64_t given;    ///< bytes handed to the file, held ones included: its size, had each gone out as it came
  uint64_t grown;    ///< the file's size as growing it ahead made it; 0 while it is not grown
  uint32_t held;     ///< bytes of a partial page waiting at the start of `staged`
  bool asTheyCome;   ///< each buffer goes out as it comes (a named file; a step refused)
  uint8_t* staged;   ///< held bytes (kStagedBytes); nullptr while none could be had
};

/// Back to a file of no bytes; what `staged` holds is kept for the next file.
/// Only a file without a name (`nameless`) is ever written in whole pages: a
/// named one can be seen, its size and its bytes, while it is written.
void startWholePages(WholePages& pages, bool nameless);

/// One write of the text layer's buffer, as writeBlock makes it. `taken` is
/// `count` when the bytes are written or held, else what a write of them
/// as they came took (below `count`: the disk is full).
ErrorNumber writeWholePages(WholePages& pages, int fd, const uint8_t* bytes, uint16_t count, uint16_t& taken);

/// At the close: writes what is held and cuts the file to the bytes it was
/// given. A short write is ENOSPC: the disk is full. `heldBytesLost` tells
/// that the failure was the held bytes' write.
ErrorNumber finishWholePages(WholePages& pages, int fd, bool& heldBytesLost);

/// Gives back the space grown ahead (the file cut to the bytes it was given)
/// and writes each buffer as it comes from here on, so that another file on
/// the same disk finds the room it would have found. False when there was
/// none to give. Async-signal-safe.
bool giveBackGrowth(WholePages& pages, int fd);

}  // namespace platform::posix
