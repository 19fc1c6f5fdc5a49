// Replacing files. The new content goes into a temporary file in the target's
// folder, is flushed to the disk, and takes the target's place only then.
// Where the file system can make a file without a name (O_TMPFILE: ext4,
// XFS, Btrfs, tmpfs) the temporary file has none until that step, so nothing
// is left whatever ends the process, SIGKILL and a power cut included; it is
// linked in place, or, over an existing target, linked as .namefit-XXXXXX and
// renamed over it at once. Elsewhere (FAT through FUSE) it is .namefit-XXXXXX
// from the start, removed by every ending the program sees.
//
// Every name is taken in the folder, through a descriptor held from the start:
// the temporary name is one entry there, however long the path that leads to it.
#include "platform/posix/replacing.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/name_letters.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/permissions.h"
#include "platform/posix/posix.h"
#include "platform/posix/reasons.h"
#include "platform/posix/whole_pages.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace platform::posix {
namespace {

constexpr int kMaxReplacements = 2;  // CONTROL.ALT, and one more for the tests
constexpr char kTemporaryLeaf[] = ".namefit-";
constexpr size_t kTemporaryBytes = sizeof kTemporaryLeaf + platform::kNameLetters;  // its zero included
constexpr int kNameAttempts = 100;
constexpr int kMostLinks = 40;  // as the system follows them

struct Replacement {
  bool taken;                      ///< the slot is in use
  int fd;                          ///< the temporary file, -1 until it is open
  int folder;                      ///< the target's folder, -1 until it is open
  int formerFd;                    ///< the file it replaces, open since the start, or -1 when there is none
  bool damaged;                    ///< a write failed or fell short: never put in place
  bool appendOnly;                 ///< the folder takes new names but lets none be renamed or removed
  CarryRoom room;                  ///< for what the new file takes over from the former
  Ownership former;                ///< the file it replaces, as it was at the start
  char leaf[NAME_MAX + 1];         ///< the target's name in its folder (symbolic links resolved)
  char temporary[kTemporaryBytes]; ///< the temporary file's name in the folder while it has one, else empty
  WholePages pages;                ///< nobody sees the file before it is in place: written in whole pages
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

void closeQuietly(int& fd) {
  if (fd >= 0) inSystem([&] { return systemCalls.close(fd); });
  fd = -1;
}

void freeSlot(Replacement& r) {
  r.fd = -1;
  closeQuietly(r.folder);
  releaseCarryRoom(r.room);
  r.temporary[0] = 0;
  r.taken = false;
}

// ---- Finding the file to replace.

// The folder of `name` (from the folder `at`), open so that its flags can be
// read and it can be flushed; one we may search but not read is held for
// its names alone. `leaf` gets the last part of the name.
ErrorNumber openFolderOf(int at, const char* name, int& folder, char (&leaf)[NAME_MAX + 1]) {
  const char* slash = strrchr(name, '/');
  const char* last = slash ? slash + 1 : name;
  size_t length = strlen(last);
  if (length == 0 || strcmp(last, ".") == 0 || strcmp(last, "..") == 0) return EISDIR;  // a link to a folder
  if (length > NAME_MAX) return ENAMETOOLONG;
  char path[PATH_MAX] = ".";
  if (slash) {
    size_t keep = static_cast<size_t>(last - name);  // the slash stays: "/" is a folder too
    memcpy(path, name, keep);
    path[keep] = '\0';
  }
  folder = inSystem([&] { return systemCalls.openat(at, path, O_RDONLY | O_DIRECTORY | O_NOCTTY, 0); });
  if (folder < 0 && errno == EACCES)
    folder = inSystem([&] { return systemCalls.openat(at, path, O_PATH | O_DIRECTORY, 0); });
  if (folder < 0) return lastError();
  memcpy(leaf, last, length + 1);
  return 0;
}

// Follows symbolic links to the file they finally name, so that the link stays
// and its target is replaced. The slot's folder and leaf end up naming it;
// `exists` tells whether it is there yet, and then `former` describes it.
ErrorNumber findTarget(Replacement& r, const char* name, bool& exists) {
  if (ErrorNumber refused = openFolderOf(AT_FDCWD, name, r.folder, r.leaf)) return refused;
  for (int links = 0;; ++links) {
    struct stat status;
    exists = systemCalls.fstatat(r.folder, r.leaf, &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) return errno == ENOENT ? 0 : lastError();
    r.former = {status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777)};
    if (!S_ISLNK(status.st_mode)) return 0;
    if (links == kMostLinks) return ELOOP;
    char link[PATH_MAX];
    ssize_t length = systemCalls.readlinkat(r.folder, r.leaf, link, sizeof link - 1);
    if (length < 0) return lastError();
    link[length] = '\0';
    int linkFolder = r.folder;
    ErrorNumber refused = openFolderOf(linkFolder, link, r.folder, r.leaf);  // relative to the link's folder
    closeQuietly(linkFolder);
    if (refused) {
      r.folder = -1;
      return refused;
    }
  }
}

// ---- Refusals at the start, so that none comes after the conversion.

// A folder that lets no name change (chattr +i) takes no new file; one that
// takes new names but lets none be renamed or removed (+a) takes a new one,
// linked in place without a name, but lets no former be replaced.
ErrorNumber refuseFixedFolder(Replacement& r, bool exists) {
  unsigned flags = 0;
  if (systemCalls.inodeFlags(r.folder, &flags) != 0) return 0;  // a folder we may not read keeps them to itself
  if (flags & FS_IMMUTABLE_FL) return EPERM;
  r.appendOnly = (flags & FS_APPEND_FL) != 0;
  return r.appendOnly && exists ? EPERM : 0;
}

// A target that is a mount point (a file bound over another by mount --bind)
// no rename may replace. Where the system says so (Linux 5.8 on) it is refused
// now; elsewhere the rename refuses it once the conversion is done, and the
// former stays all the same. Its device tells nothing: on an overlay whose
// layers are two file systems, a file reports its layer's, not its folder's.
bool isMountPoint(const Replacement& r) {
  struct statx status = {};
  return systemCalls.statx(r.folder, r.leaf, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &status) == 0 &&
         (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// In a sticky folder (/tmp, mode 1777) the rename over another's file is
// refused unless the folder is ours or we hold CAP_FOWNER.
bool guardedFromUs(const struct stat& folder, const Ownership& existing) {
  if (!(folder.st_mode & S_ISVTX)) return false;
  return folder.st_uid != geteuid() && existing.owner != geteuid();
}

// The target must be writable now, as a plain create would demand; an open
// with O_NOATIME demands what the sticky folder does (the file's owner or
// CAP_FOWNER) and changes nothing. The descriptor is kept: the new file
// takes the ACL and attributes it reaches.
ErrorNumber openFormer(Replacement& r) {
  struct stat folder;
  if (systemCalls.fstat(r.folder, &folder) != 0) return lastError();
  int flags = O_WRONLY | O_NOCTTY;
  if (guardedFromUs(folder, r.former)) {
#ifdef O_NOATIME
    flags |= O_NOATIME;
#else
    if (geteuid() != 0) return EPERM;
#endif
  }
  r.formerFd = inSystem([&] { return systemCalls.openat(r.folder, r.leaf, flags, 0); });
  if (r.formerFd < 0) return lastError();
  return takeCarryRoom(r.room);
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
  memcpy(slot.temporary, kTemporaryLeaf, sizeof kTemporaryLeaf - 1);
  putRandomLetters(slot.temporary + sizeof kTemporaryLeaf - 1);
}

// A file without a name can be linked into place through /proc by anyone, or
// by its descriptor alone with the right to read any file (root's).
bool canLinkNameless() { return access("/proc/self/fd", X_OK) == 0 || geteuid() == 0; }

ErrorNumber linkNameless(int fd, int folder, const char* name) {
  char path[kDescriptorPathBytes];
  pathOfDescriptor(fd, path);
  if (systemCalls.linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return lastError();
  return systemCalls.linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0 ? 0 : lastError();
}

// Without a name where the file system can, else named. A new file is made as
// a plain create would make it (the umask, or the folder's default ACL); one
// that replaces another is ours alone until it takes the former's permissions.
// An append-only folder takes only one without a name: a named one could be
// neither renamed nor removed there.
ErrorNumber makeTemporary(Replacement& slot) {
  mode_t mode = slot.formerFd >= 0 ? 0600 : 0666;
  ErrorNumber nameless = EPERM;
  if (canLinkNameless()) {
    slot.fd = inSystem([&] { return systemCalls.openat(slot.folder, ".", O_TMPFILE | O_WRONLY | O_NOCTTY, mode); });
    if (slot.fd >= 0) return 0;
    nameless = lastError();
  }
  if (slot.appendOnly) return nameless;
  // The name is in the slot before the file can exist, and no signal acts until
  // the slot also holds the descriptor, so the way out always finds what to remove.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    holdSignals();
    drawTemporaryName(slot);
    slot.fd = systemCalls.openat(slot.folder, slot.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode);
    ErrorNumber error = slot.fd < 0 ? lastError() : 0;
    if (slot.fd < 0) slot.temporary[0] = 0;
    releaseSignals();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

void removeTemporary(Replacement& r) {
  if (r.temporary[0]) systemCalls.unlinkat(r.folder, r.temporary, 0);
  r.temporary[0] = 0;
}

// ---- Putting it in place.

ErrorNumber settle(Replacement& r) {
  if (r.formerFd >= 0) carryOver(r.formerFd, r.former, r.fd, r.room);
  return inSystem([&] { return systemCalls.fsync(r.fd); }) == 0 ? 0 : lastError();
}

// A file without a name goes straight to a target that does not exist; over
// one that does, it first gets a temporary name. The rename is one step.
ErrorNumber putInPlace(Replacement& r) {
  if (r.temporary[0] == 0) {
    if (r.formerFd < 0) {
      ErrorNumber error = linkNameless(r.fd, r.folder, r.leaf);
      // EEXIST: another made the target meanwhile; an append-only folder keeps theirs
      if (error != EEXIST || r.appendOnly) return error;
    }
    ErrorNumber error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
      drawTemporaryName(r);
      error = linkNameless(r.fd, r.folder, r.temporary);
    }
    if (error != 0) {
      r.temporary[0] = 0;
      return error;
    }
  }
  if (systemCalls.renameat(r.folder, r.temporary, r.folder, r.leaf) == 0) return 0;
  ErrorNumber error = lastError();
  removeTemporary(r);
  return error;
}

}  // namespace

// What the folder refuses (its flags, a new file in it) is the folder's doing,
// and the line on standard error names it; the rest concerns the file.
ErrorNumber startReplacement(const char* name, Handle& handle) {
  Replacement* slot = freeReplacement();
  if (!slot) return EMFILE;
  WholePages pages = slot->pages;  // its staging area serves the slot's next file too
  CarryRoom room = slot->room;      // and an abandoned slot's room
  *slot = {};
  slot->pages = pages;
  slot->room = room;
  slot->taken = true;
  slot->fd = slot->folder = slot->formerFd = -1;
  bool exists = false;
  ErrorNumber refused = findTarget(*slot, name, exists);
  bool folderRefused = false;
  if (!refused) folderRefused = (refused = refuseFixedFolder(*slot, exists)) != 0;
  if (!refused && exists && isMountPoint(*slot)) refused = EBUSY;
  if (!refused && exists) refused = openFormer(*slot);
  if (!refused) folderRefused = (refused = makeTemporary(*slot)) != 0;
  if (!refused) startWholePages(slot->pages, slot->temporary[0] == 0);
  if (!refused) refused = takeHandle(slot->fd, handle);
  if (refused) {
    if (folderRefused) blameFolder(slot->folder);
    removeTemporary(*slot);
    closeQuietly(slot->formerFd);
    freeSlot(*slot);
  }
  return refused;
}

bool isReplacing(Handle handle) { return replacementOf(handle) != nullptr; }

WholePages* wholePagesOf(Handle handle) {
  Replacement* r = replacementOf(handle);
  return r ? &r->pages : nullptr;
}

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
ErrorNumber finishReplacement(Handle handle, bool& heldBytesLost) {
  Replacement& r = *replacementOf(handle);
  heldBytesLost = false;
  ErrorNumber error = r.damaged ? 0 : finishWholePages(r.pages, r.fd, heldBytesLost);
  if (error != 0) r.damaged = true;  // its last bytes are lost, or it is longer than them: never put in place
  if (!r.damaged) error = settle(r);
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
  closeQuietly(linked);  // a copy: the file's close was the one above
  if (!placed) removeTemporary(r);  // a lost write was reported when it happened
  closeQuietly(r.formerFd);
  if (placed) inSystem([&] { return systemCalls.fsync(r.folder); });  // held for its names alone: not flushed
  freeSlot(r);
  return error;
}

bool giveBackAllGrowth() {
  bool given = false;
  for (Replacement& r : replacements)
    if (r.taken && r.fd >= 0 && giveBackGrowth(r.pages, r.fd)) given = true;
  return given;
}

// The process ends next. A slot's room stays with it, for its next use
// where the process goes on (a test, a fuzzer). A file without a name stays
// until then, as large as it was given: the report and the line on standard
// error find the room on its disk that they would have found.
void abandonAllReplacements() {
  for (Replacement& r : replacements) {
    if (!r.taken) continue;
    if (r.fd >= 0) giveBackGrowth(r.pages, r.fd);
    if (r.temporary[0]) systemCalls.unlinkat(r.folder, r.temporary, 0);  // one without a name goes with the process
    r.temporary[0] = 0;
    if (r.folder >= 0) systemCalls.close(r.folder);
    r.folder = -1;
    r.taken = false;
  }
}

}  // namespace platform::posix
