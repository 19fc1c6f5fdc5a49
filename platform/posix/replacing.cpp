// Replacing files. The new content goes into a temporary file in the target's
// folder, is flushed to the disk, and takes the target's place only then.
// Where the file system can make a file without a name (O_TMPFILE: ext4,
// XFS, Btrfs, tmpfs) the temporary file has none until that step, so nothing
// is left whatever ends the process, SIGKILL and a power cut included; it is
// linked in place, or, over an existing target, linked as .namefit-XXXXXX and
// renamed over it at once. Elsewhere (FAT through FUSE) it is .namefit-XXXXXX
// from the start, removed by every ending the program sees.
#include "platform/posix/replacing.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/name_letters.h"
#include "platform/posix/permissions.h"
#include "platform/posix/posix.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace platform::posix {
namespace {

constexpr int kMaxReplacements = 4;
constexpr char kTemporaryLeaf[] = ".namefit-";
constexpr int kNameAttempts = 100;

struct Replacement {
  bool taken;               ///< the slot is in use
  int fd;                   ///< the temporary file, -1 until it is open
  int formerFd;             ///< the file it replaces, open since the start, or -1 when there is none
  bool damaged;             ///< a write failed or fell short: never put in place
  struct stat former;       ///< the file it replaces, as it was at the start
  char target[PATH_MAX];    ///< the file it replaces (symbolic links resolved)
  char temporary[PATH_MAX]; ///< the temporary file's name while it has one, else empty
};
Replacement replacements[kMaxReplacements] = {};

Replacement* freeReplacement() {
  for (Replacement& r : replacements)
    if (!r.taken) return &r;
  return nullptr;
}

Replacement* replacementOf(Handle handle) {
  for (Replacement& r : replacements)
    if (r.taken && r.fd == handle) return &r;
  return nullptr;
}

void freeSlot(Replacement& r) {
  r.fd = -1;
  r.temporary[0] = 0;
  r.taken = false;
}

size_t directoryLength(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? static_cast<size_t>(slash - path + 1) : 0;
}

void folderOf(const char* path, char (&folder)[PATH_MAX]) {
  size_t keep = directoryLength(path);
  if (keep == 0) {
    strcpy(folder, ".");
  } else {
    memcpy(folder, path, keep);
    folder[keep] = '\0';
  }
}

// Follows symbolic links to the file they finally name, so that the link stays
// and its target is replaced. `path` may end up naming nothing yet.
ErrorNumber resolveLinks(const char* name, char (&path)[PATH_MAX]) {
  if (strlen(name) >= PATH_MAX) return ENAMETOOLONG;
  strcpy(path, name);
  for (int depth = 0;; ++depth) {
    struct stat status;
    if (systemCalls.lstat(path, &status) != 0) return errno == ENOENT ? 0 : lastError();
    if (!S_ISLNK(status.st_mode)) return 0;
    if (depth == 40) return ELOOP;
    char link[PATH_MAX];
    ssize_t length = systemCalls.readlink(path, link, sizeof link - 1);
    if (length < 0) return lastError();
    link[length] = '\0';
    size_t keep = link[0] == '/' ? 0 : directoryLength(path);
    if (keep + static_cast<size_t>(length) >= PATH_MAX) return ENAMETOOLONG;
    memcpy(path + keep, link, static_cast<size_t>(length) + 1);
  }
}

// ---- Refusals at the start, so that none comes after the conversion.

// In a sticky folder (/tmp, mode 1777) the rename over another's file is
// refused unless the folder is ours or we hold CAP_FOWNER.
bool guardedFromUs(const struct stat& folder, const struct stat& existing) {
  if (!(folder.st_mode & S_ISVTX)) return false;
  return folder.st_uid != geteuid() && existing.st_uid != geteuid();
}

// The target must be writable now, as a plain create would demand; an open
// with O_NOATIME demands what the sticky folder does (the file's owner or
// CAP_FOWNER) and changes nothing. The descriptor is kept: the new file
// takes the ACL and attributes it reaches.
ErrorNumber openFormer(const char* target, const struct stat& folder, const struct stat& existing, int& fd) {
  int flags = O_WRONLY | O_NOCTTY;
  if (guardedFromUs(folder, existing)) {
#ifdef O_NOATIME
    flags |= O_NOATIME;
#else
    if (geteuid() != 0) return EPERM;
#endif
  }
  fd = inSystem([&] { return systemCalls.open(target, flags, 0); });
  return fd < 0 ? lastError() : 0;
}

// A folder that takes new names but lets none be renamed or removed (chattr
// +a) or none changed (+i), and a target that is a mount point (a file bound
// over another by mount --bind), which no rename may replace.
ErrorNumber refuseUnplaceable(const char* folder, const char* target, const struct stat* existing,
                              struct stat& folderStatus) {
  // A folder we may search and write but not list keeps its flags to itself.
  int fd = inSystem([&] { return systemCalls.open(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY, 0); });
  unsigned flags = 0;
  bool fixed = fd >= 0 && systemCalls.inodeFlags(fd, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
  if (fd >= 0) inSystem([&] { return systemCalls.close(fd); });
  bool known = systemCalls.stat(folder, &folderStatus) == 0;
  if (fixed) return EPERM;
  if (!known) return lastError();
  if (!existing) return 0;
  struct statx mount = {};
  if (existing->st_dev != folderStatus.st_dev ||
      (systemCalls.statx(AT_FDCWD, target, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &mount) == 0 &&
       (mount.stx_attributes & mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)))
    return EBUSY;
  return 0;
}

// ---- The temporary file.

platform::NameLetters nameLetters = {};

void putRandomLetters(char* at) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  platform::seedNameLetters(nameLetters, (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                                             (static_cast<uint64_t>(getpid()) << 40) ^
                                             reinterpret_cast<uintptr_t>(&nameLetters));
  platform::drawNameLetters(nameLetters, reinterpret_cast<uint8_t*>(at));
  at[platform::kNameLetters] = '\0';
}

void drawTemporaryName(Replacement& slot) {
  size_t keep = directoryLength(slot.target);
  memcpy(slot.temporary, slot.target, keep);
  memcpy(slot.temporary + keep, kTemporaryLeaf, sizeof kTemporaryLeaf - 1);
  putRandomLetters(slot.temporary + keep + sizeof kTemporaryLeaf - 1);
}

// A file without a name can be linked into place through /proc by anyone, or
// by its descriptor alone with the right to read any file (root's).
bool canLinkNameless() { return access("/proc/self/fd", X_OK) == 0 || geteuid() == 0; }

ErrorNumber linkNameless(int fd, const char* name) {
  char path[32] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  for (unsigned rest = static_cast<unsigned>(fd); count == 0 || rest > 0; rest /= 10)
    digits[count++] = static_cast<char>('0' + rest % 10);
  size_t at = strlen(path);
  while (count > 0) path[at++] = digits[--count];
  path[at] = '\0';
  if (systemCalls.linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return lastError();
  return systemCalls.linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0 ? 0 : lastError();
}

// Without a name where the file system can, else named. A new file is made as
// a plain create would make it (the umask, or the folder's default ACL); one
// that replaces another is ours alone until it takes the former's permissions.
ErrorNumber makeTemporary(Replacement& slot, const char* folder) {
  mode_t mode = slot.formerFd >= 0 ? 0600 : 0666;
  if (canLinkNameless()) {
    slot.fd = inSystem([&] { return systemCalls.open(folder, O_TMPFILE | O_WRONLY | O_NOCTTY, mode); });
    if (slot.fd >= 0) return 0;
  }
  // The name is in the slot before the file can exist, and no signal acts until
  // the slot also holds the descriptor, so the way out always finds what to remove.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    holdSignals();
    drawTemporaryName(slot);
    slot.fd = systemCalls.open(slot.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode);
    ErrorNumber error = slot.fd < 0 ? lastError() : 0;
    if (slot.fd < 0) slot.temporary[0] = 0;
    releaseSignals();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

void closeFormer(Replacement& r) {
  if (r.formerFd >= 0) inSystem([&] { return systemCalls.close(r.formerFd); });
  r.formerFd = -1;
}

// ---- Putting it in place.

void syncDirectoryOf(const char* path) {
  char directory[PATH_MAX];
  folderOf(path, directory);
  int fd = inSystem([&] { return systemCalls.open(directory, O_RDONLY | O_DIRECTORY, 0); });
  if (fd < 0) return;
  inSystem([&] { return systemCalls.fsync(fd); });
  inSystem([&] { return systemCalls.close(fd); });
}

ErrorNumber settle(Replacement& r) {
  if (r.formerFd >= 0) carryOver(r.formerFd, r.former, r.fd);
  return inSystem([&] { return systemCalls.fsync(r.fd); }) == 0 ? 0 : lastError();
}

// A file without a name goes straight to a target that does not exist; over
// one that does, it first gets a temporary name. The rename is one step.
ErrorNumber putInPlace(Replacement& r) {
  if (r.temporary[0] == 0) {
    if (r.formerFd < 0) {
      ErrorNumber error = linkNameless(r.fd, r.target);
      if (error != EEXIST) return error;  // EEXIST: another made the target meanwhile
    }
    ErrorNumber error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
      drawTemporaryName(r);
      error = linkNameless(r.fd, r.temporary);
    }
    if (error != 0) {
      r.temporary[0] = 0;
      return error;
    }
  }
  if (systemCalls.rename(r.temporary, r.target) == 0) return 0;
  ErrorNumber error = lastError();
  systemCalls.unlink(r.temporary);
  r.temporary[0] = 0;
  return error;
}

}  // namespace

ErrorNumber startReplacement(const char* name, Handle& handle) {
  Replacement* slot = freeReplacement();
  if (!slot) return EMFILE;
  if (ErrorNumber refused = resolveLinks(name, slot->target)) return refused;
  bool exists = systemCalls.stat(slot->target, &slot->former) == 0;
  char folder[PATH_MAX];
  folderOf(slot->target, folder);
  if (directoryLength(slot->target) + sizeof kTemporaryLeaf + platform::kNameLetters > PATH_MAX) return ENAMETOOLONG;
  struct stat folderStatus;
  if (ErrorNumber refused = refuseUnplaceable(folder, slot->target, exists ? &slot->former : nullptr, folderStatus))
    return refused;
  slot->formerFd = -1;
  if (exists) {
    if (ErrorNumber refused = openFormer(slot->target, folderStatus, slot->former, slot->formerFd)) return refused;
  }
  slot->taken = true;
  slot->damaged = false;
  slot->temporary[0] = 0;
  ErrorNumber refused = makeTemporary(*slot, folder);
  if (!refused) refused = takeHandle(slot->fd, handle);
  if (refused) {
    if (slot->temporary[0]) systemCalls.unlink(slot->temporary);
    closeFormer(*slot);
    freeSlot(*slot);
  }
  return refused;
}

bool isReplacing(Handle handle) { return replacementOf(handle) != nullptr; }

void markDamaged(Handle handle) {
  if (Replacement* r = replacementOf(handle)) r->damaged = true;
}

// Closes the temporary file, as a failing close keeps it out of place. One
// without a name is linked through a copy of its descriptor, kept in `linked`.
ErrorNumber closeTemporary(Replacement& r, int& linked) {
  linked = -1;
  if (r.temporary[0] == 0 && !r.damaged) {
    linked = inSystem([&] { return systemCalls.dup(r.fd); });
    if (linked < 0) {
      ErrorNumber error = lastError();
      inSystem([&] { return systemCalls.close(r.fd); });
      return error;
    }
  }
  return inSystem([&] { return systemCalls.close(r.fd); }) == 0 ? 0 : lastError();
}

// Putting it in place is the commit point: from its start the run ends as the
// file says. The slot stays taken until then, so that an interrupt meanwhile
// still finds a temporary name to remove.
ErrorNumber finishReplacement(Handle handle) {
  Replacement& r = *replacementOf(handle);
  ErrorNumber error = r.damaged ? 0 : settle(r);
  int linked = -1;
  if (ErrorNumber refused = closeTemporary(r, linked); error == 0) error = refused;
  if (linked >= 0) r.fd = linked;
  bool placed = false;
  if (!r.damaged && error == 0) {
    commitOutcome();
    holdSignals();
    error = putInPlace(r);
    placed = error == 0;
    if (placed) r.temporary[0] = 0;
    releaseSignals();
  }
  if (linked >= 0) inSystem([&] { return systemCalls.close(linked); });  // a copy: the file's close was the one above
  if (!placed && r.temporary[0]) systemCalls.unlink(r.temporary);  // a lost write was reported when it happened
  closeFormer(r);
  if (placed) syncDirectoryOf(r.target);
  freeSlot(r);
  return error;
}

void abandonAllReplacements() {
  for (Replacement& r : replacements) {
    if (!r.taken) continue;
    if (r.temporary[0]) systemCalls.unlink(r.temporary);  // one without a name goes with the process
    freeSlot(r);
  }
}

}  // namespace platform::posix
