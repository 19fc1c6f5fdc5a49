// What a replacing file takes over from the file it replaces, so that the new
// CONTROL.ALT is reached by the same people as the former: owner, group, mode,
// access ACL and the user's extended attributes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

/// Who the former file is reached by, as it was at the start.
struct Ownership {
  uid_t owner;
  gid_t group;
  mode_t mode;  ///< the permission bits, set-id and sticky ones included
};

/// Room for what carryOver reads: the longest attribute value and the longest
/// list of names the system has (64 KiB each), in pages of their own taken
/// when a former file is opened, not in the program's image.
struct CarryRoom {
  uint8_t* pages;  ///< nullptr until taken
};
ErrorNumber takeCarryRoom(CarryRoom& room);  ///< ENOMEM when the pages cannot be had
void releaseCarryRoom(CarryRoom& room);

/// Gives the file open as `to` what the file open as `from` (whose ownership
/// `former` holds) has, as far as the file system and the caller's rights allow.
/// Where the former's ACL cannot go over, the mode is never wider than what
/// the ACL granted the owner, the owning group and the others; an ACL the new
/// file took from its folder's default is removed.
void carryOver(int from, const Ownership& former, int to, const CarryRoom& room);

}  // namespace platform::posix
