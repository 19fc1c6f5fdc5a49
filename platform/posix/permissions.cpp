// Carrying owner, group, mode, ACL and user attributes over to a replacing file.
// Each is best effort: a file system without owners or modes (FAT through
// FUSE answers ENOSYS) or without ACLs takes a finished conversion all the same.
#include "platform/posix/permissions.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kUserPrefix[] = "user.";
constexpr size_t kLargestAttribute = 65536;  // the system's own limit for a value and for a list

// The room's two halves: a value, and the list of names.
uint8_t* valueIn(const CarryRoom& room) { return room.pages; }
char* namesIn(const CarryRoom& room) { return reinterpret_cast<char*>(room.pages + kLargestAttribute); }

// The ACL as the system stores it: a 4-byte version, then 8 bytes an entry
// (tag and permissions, 16 bits each, little-endian, then the user or group).
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;
constexpr uint16_t kOwningGroup = 0x04;
constexpr uint16_t kMask = 0x10;
constexpr mode_t kGroupBits = 070;

uint16_t littleEndian16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// With an ACL the mode's group bits are its mask; without it, they are what
// the owning group may do: its entry as the mask lets it. Named users and
// groups have no place in a mode and lose their rights.
mode_t withoutTheAcl(mode_t mode, const uint8_t* acl, size_t size) {
  int owningGroup = 0, mask = 7;
  for (size_t at = kAclHeader; at + kAclEntry <= size; at += kAclEntry) {
    uint16_t tag = littleEndian16(acl + at), rights = littleEndian16(acl + at + 2) & 7;
    if (tag == kOwningGroup) owningGroup = rights;
    if (tag == kMask) mask = rights;
  }
  return (mode & ~kGroupBits) | static_cast<mode_t>((owningGroup & mask) << 3);
}

bool meansNone(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

// Only root may give the file away; a user who belongs to the former group may
// still keep that. What neither may do leaves the file ours.
void carryOwnership(const Ownership& former, int to) {
  if (systemCalls.fchown(to, former.owner, former.group) == 0) return;
  (void)systemCalls.fchown(to, static_cast<uid_t>(-1), former.group);
}

// Mode first: setting the ACL then sets the group bits to its mask.
void carryPermissions(int from, mode_t mode, int to, uint8_t* value) {
  ssize_t size = systemCalls.fgetxattr(from, kAccessAcl, value, kLargestAttribute);
  int refusal = size < 0 ? errno : 0;
  if (size > 0) {
    (void)systemCalls.fchmod(to, mode);
    if (systemCalls.fsetxattr(to, kAccessAcl, value, static_cast<size_t>(size), 0) == 0) return;
    mode = withoutTheAcl(mode, value, static_cast<size_t>(size));
  } else if (size < 0 && !meansNone(refusal)) {
    mode &= ~kGroupBits;  // an ACL that could not be read: its group bits may be a mask
  }
  (void)systemCalls.fremovexattr(to, kAccessAcl);  // one from the folder's default ACL
  (void)systemCalls.fchmod(to, mode);
}

void carryUserAttributes(int from, int to, uint8_t* value, char* names) {
  ssize_t listed = systemCalls.flistxattr(from, names, kLargestAttribute);
  for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    const char* name = names + at;
    if (strncmp(name, kUserPrefix, sizeof kUserPrefix - 1) != 0) continue;
    ssize_t size = systemCalls.fgetxattr(from, name, value, kLargestAttribute);
    if (size >= 0) (void)systemCalls.fsetxattr(to, name, value, static_cast<size_t>(size), 0);
  }
}

}  // namespace

ErrorNumber takeCarryRoom(CarryRoom& room) {
  if (!room.pages) room.pages = static_cast<uint8_t*>(systemCalls.mapPages(2 * kLargestAttribute));
  return room.pages ? 0 : ENOMEM;
}

void releaseCarryRoom(CarryRoom& room) {
  if (room.pages) systemCalls.unmapPages(room.pages, 2 * kLargestAttribute);
  room.pages = nullptr;
}

// Owner and group first: changing them may clear the set-id bits.
void carryOver(int from, const Ownership& former, int to, const CarryRoom& room) {
  carryOwnership(former, to);
  carryPermissions(from, former.mode, to, valueIn(room));
  carryUserAttributes(from, to, valueIn(room), namesIn(room));
}

}  // namespace platform::posix
