// The replacing file, which nobody sees before the commit, written in whole
// pages: under wine each 16,385-byte WriteFile is a write(2) that begins inside
// the page the one before ended in, and so takes twice as long to write and to
// flush. A full buffer's partial last page waits for the next write, but only
// while the volume is known to have room for it, so that a full disk is found
// by the very write that the plain pattern finds it with.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform::windows {

struct WholePages {
  uint64_t written;   ///< bytes the file has taken
  uint64_t roomEnd;   ///< the file's end the volume is known to have room for
  uint32_t fullSize;  ///< the first write's size: the size of a full buffer
  uint32_t held;      ///< bytes of a partial page waiting at the start of `staged`
  bool plain;         ///< the room is short or cannot be known: every write as it comes
  uint8_t* staged;    ///< held bytes, then the next write's; nullptr until needed
};

/// Back to a file of no bytes; what `staged` holds is kept for the next file.
void startWholePages(WholePages& pages);

/// One WriteFile, as writeBlock makes it: a full buffer after the first (the
/// first write's size, at least a page) goes out up to its last whole page and
/// keeps the rest, while the volume the file `name` (its whole \\?\ name) is
/// on has room for all of it; any other write takes what is held with it.
/// `taken` is `count` when the bytes are written or held, else 0.
ErrorNumber writeWholePages(WholePages& pages, HANDLE file, wchar_t* name, const uint8_t* bytes, uint16_t count,
                            uint16_t& taken);

/// Writes what is held, at the close. A write that falls short is
/// kShortWriteStatus, as its buffer's own write would have ended the run.
ErrorNumber writeHeldPage(WholePages& pages, HANDLE file);

/// The text layer's status for a write that takes fewer bytes than given (the
/// disk is full), which the close returns when the held bytes meet a full disk.
constexpr ErrorNumber kShortWriteStatus = 101;

}  // namespace platform::windows
