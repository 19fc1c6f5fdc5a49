// What a replacing file takes over from the file it replaces, so that the new
// CONTROL.ALT is reached by the same people as the former: owner, group, mode,
// access ACL and the user's extended attributes.
#pragma once

#include <sys/stat.h>

namespace platform::posix {

/// Gives the file open as `to` what the file open as `from` (described by
/// `former`) has, as far as the file system and the caller's rights allow.
/// Where the former's ACL cannot go over, the mode is never wider than what
/// the ACL granted the owner, the owning group and the others; an ACL the new
/// file took from its folder's default is removed.
void carryOver(int from, const struct stat& former, int to);

}  // namespace platform::posix
