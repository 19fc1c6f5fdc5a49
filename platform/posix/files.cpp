// POSIX file services behind platform.h.
//
// Divisions: opening for reading; replacing files (written beside their target,
// put in place only when complete); reading, writing and closing; devices.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/names.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"

namespace platform {

const ErrorNumber kNameTooLong = ENAMETOOLONG;
static_assert(kLongestName + 1 == PATH_MAX, "the build's NAMEFIT_LONGEST_NAME is this system's PATH_MAX less its zero");

namespace {

using posix::inSystem;
using posix::systemCalls;

ErrorNumber lastError() { return static_cast<ErrorNumber>(errno); }

constexpr int kLargestHandle = 0xFFFF;

// A handle is 16 bits: a descriptor beyond them is refused, never cut to another.
ErrorNumber takeHandle(int fd, Handle& handle) {
  if (fd > kLargestHandle) {
    inSystem([&] { return systemCalls.close(fd); });
    return EMFILE;
  }
  handle = static_cast<Handle>(fd);
  return 0;
}

// ---- Opening for reading.

ErrorNumber refuseDirectory(int fd) {
  struct stat status;
  if (inSystem([&] { return systemCalls.fstat(fd, &status); }) == 0 && S_ISDIR(status.st_mode)) {
    inSystem([&] { return systemCalls.close(fd); });
    return EISDIR;
  }
  return 0;
}

// ---- Replacing files.

constexpr int kMaxReplacements = 4;
constexpr char kTemporaryLeaf[] = ".namefit-";
constexpr int kRandomLetters = 6;
constexpr int kNameAttempts = 100;

struct Replacement {
  int fd;                   ///< -1 until the temporary file is open
  bool damaged;             ///< a write failed or fell short: never put in place
  bool keepsOwner;          ///< the target exists: its owner and group go over too
  mode_t mode;              ///< permission bits the finished file gets
  uid_t owner;
  gid_t group;
  char target[PATH_MAX];    ///< the file it replaces (symbolic links resolved)
  char temporary[PATH_MAX]; ///< where it is written meanwhile; empty when the slot is free
};
Replacement replacements[kMaxReplacements] = {};

bool inUse(const Replacement& r) { return r.temporary[0] != 0; }

Replacement* freeReplacement() {
  for (Replacement& r : replacements)
    if (!inUse(r)) return &r;
  return nullptr;
}

Replacement* replacementOf(int fd) {
  for (Replacement& r : replacements)
    if (inUse(r) && r.fd == fd) return &r;
  return nullptr;
}

void freeSlot(Replacement& r) {
  r.fd = -1;
  r.temporary[0] = 0;
}

size_t directoryLength(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? static_cast<size_t>(slash - path + 1) : 0;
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

mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

// In a sticky folder (/tmp, mode 1777) the rename over another's file is
// refused unless the folder is ours or we hold CAP_FOWNER.
bool guardedFromUs(const char* target, const struct stat& existing) {
  char folder[PATH_MAX];
  folderOf(target, folder);
  struct stat status;
  if (systemCalls.stat(folder, &status) != 0 || !(status.st_mode & S_ISVTX)) return false;
  return status.st_uid != geteuid() && existing.st_uid != geteuid();
}

// The target must be writable now, as a plain create would demand, and
// replaceable where it stands, so that a refusal comes before converting
// rather than after. An open with O_NOATIME demands what the sticky folder
// does (the file's owner or CAP_FOWNER) and changes nothing.
ErrorNumber checkWritable(const char* target, const struct stat& existing) {
  int flags = O_WRONLY | O_NOCTTY;
  if (guardedFromUs(target, existing)) {
#ifdef O_NOATIME
    flags |= O_NOATIME;
#else
    if (geteuid() != 0) return EPERM;
#endif
  }
  int fd = inSystem([&] { return systemCalls.open(target, flags, 0); });
  if (fd < 0) return lastError();
  inSystem([&] { return systemCalls.close(fd); });
  return 0;
}

uint64_t nameSeed = 0;

// Letters for a name no other run is likely to pick; not a secret.
void putRandomLetters(char* at) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (nameSeed == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    nameSeed = ((static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                (static_cast<uint64_t>(getpid()) << 40) ^ reinterpret_cast<uintptr_t>(&nameSeed)) |
               1;
  }
  for (int i = 0; i < kRandomLetters; ++i) {
    nameSeed ^= nameSeed << 13;
    nameSeed ^= nameSeed >> 7;
    nameSeed ^= nameSeed << 17;
    at[i] = kLetters[nameSeed % (sizeof kLetters - 1)];
  }
  at[kRandomLetters] = '\0';
}

// The name is in the slot before the file can exist, and no signal acts until
// the slot also holds the descriptor, so the way out always finds what to remove.
ErrorNumber makeTemporary(Replacement& slot, const char* target, size_t keep) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    posix::holdSignals();
    memcpy(slot.temporary, target, keep);
    memcpy(slot.temporary + keep, kTemporaryLeaf, sizeof kTemporaryLeaf - 1);
    putRandomLetters(slot.temporary + keep + sizeof kTemporaryLeaf - 1);
    int fd = systemCalls.open(slot.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600);
    ErrorNumber error = fd < 0 ? lastError() : 0;
    if (fd < 0) freeSlot(slot);
    slot.fd = fd;
    posix::releaseSignals();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

ErrorNumber startReplacement(const char* target, const struct stat* existing, Handle& handle) {
  Replacement* slot = freeReplacement();
  if (!slot) return EMFILE;
  if (existing) {
    if (ErrorNumber refused = checkWritable(target, *existing)) return refused;
  }
  size_t keep = directoryLength(target);
  if (keep + sizeof kTemporaryLeaf + kRandomLetters > PATH_MAX) return ENAMETOOLONG;
  slot->damaged = false;
  slot->keepsOwner = existing != nullptr;
  slot->mode = existing ? (existing->st_mode & 07777) : newFileMode();
  slot->owner = existing ? existing->st_uid : 0;
  slot->group = existing ? existing->st_gid : 0;
  strcpy(slot->target, target);
  if (ErrorNumber refused = makeTemporary(*slot, target, keep)) return refused;
  if (ErrorNumber refused = takeHandle(slot->fd, handle)) {
    systemCalls.unlink(slot->temporary);
    freeSlot(*slot);
    return refused;
  }
  return 0;
}

void syncDirectoryOf(const char* path) {
  char directory[PATH_MAX];
  folderOf(path, directory);
  int fd = inSystem([&] { return systemCalls.open(directory, O_RDONLY | O_DIRECTORY, 0); });
  if (fd < 0) return;
  inSystem([&] { return systemCalls.fsync(fd); });
  inSystem([&] { return systemCalls.close(fd); });
}

// Only root may give the file away; a user who belongs to the former group may
// still keep that. What neither may do leaves the file ours.
void copyOwnership(const Replacement& r) {
  if (!r.keepsOwner || systemCalls.fchown(r.fd, r.owner, r.group) == 0) return;
  (void)systemCalls.fchown(r.fd, static_cast<uid_t>(-1), r.group);
}

// Owner and group first: changing them may clear the set-id bits. Both copies
// are best effort: a file system without owners or modes (FAT through FUSE
// answers ENOSYS) takes a finished conversion all the same.
ErrorNumber settle(const Replacement& r) {
  copyOwnership(r);
  (void)systemCalls.fchmod(r.fd, r.mode);
  return inSystem([&] { return systemCalls.fsync(r.fd); }) == 0 ? 0 : lastError();
}

// The rename is the commit point: from its start the run ends as the file
// says. The slot stays taken until then, so that an interrupt meanwhile still
// finds the temporary file to remove.
ErrorNumber finishReplacement(Replacement& r) {
  ErrorNumber error = r.damaged ? 0 : settle(r);
  if (inSystem([&] { return systemCalls.close(r.fd); }) != 0 && error == 0) error = lastError();
  bool placed = false;
  if (!r.damaged && error == 0) {
    posix::commitOutcome();
    posix::holdSignals();
    placed = systemCalls.rename(r.temporary, r.target) == 0;
    if (!placed) error = lastError();
    if (placed) freeSlot(r);
    posix::releaseSignals();
  }
  if (!placed) {
    systemCalls.unlink(r.temporary);  // a lost write was reported when it happened
    freeSlot(r);
  }
  if (placed) syncDirectoryOf(r.target);
  return error;
}

// Written through a copy of the descriptor: the same file in its own mode.
// One open for reading only would refuse every write: refused now instead.
ErrorNumber writeThroughDescriptor(int named, Handle& handle) {
  int flags = fcntl(named, F_GETFL);
  if (flags < 0) return lastError();
  if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
  int fd = inSystem([&] { return systemCalls.dup(named); });
  if (fd < 0) return lastError();
  return takeHandle(fd, handle);
}

}  // namespace

ErrorNumber openExisting(const uint8_t* name, Handle& handle) {
  char found[PATH_MAX];
  const char* path = posix::nameAsDosSawIt(reinterpret_cast<const char*>(name), found);
  int fd = inSystem([&] { return systemCalls.open(path, O_RDONLY | O_NOCTTY, 0); });
  if (fd < 0) return lastError();
  if (ErrorNumber refused = takeHandle(fd, handle)) return refused;
  return refuseDirectory(fd);
}

// What the name is, as typed, decides. A descriptor's name, however spelled,
// and the very file that is standard output or error, is written through a
// copy of that descriptor: the same file in its own mode, `>>` appending,
// never reopened (that would truncate it) nor replaced. A regular file or a
// name not yet taken is replaced; a device, FIFO or pipe is written directly;
// anything else is refused by the system.
ErrorNumber createFile(const uint8_t* name, Handle& handle) {
  char found[PATH_MAX];
  const char* typed = posix::nameAsDosSawIt(reinterpret_cast<const char*>(name), found);
  if (int named = posix::descriptorNamed(typed); named >= 0) return writeThroughDescriptor(named, handle);
  struct stat status;
  if (systemCalls.stat(typed, &status) != 0) {
    if (errno != ENOENT) return lastError();
  } else if (!S_ISREG(status.st_mode)) {
    int fd = inSystem([&] { return systemCalls.open(typed, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666); });
    if (fd < 0) return lastError();
    return takeHandle(fd, handle);
  }

  char target[PATH_MAX];
  if (ErrorNumber refused = resolveLinks(typed, target)) return refused;
  bool exists = systemCalls.stat(target, &status) == 0;
  return startReplacement(target, exists ? &status : nullptr, handle);
}

ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered) {
  ssize_t got = inSystem([&] { return systemCalls.read(handle, into, capacity); });
  delivered = got > 0 ? static_cast<uint16_t>(got) : 0;
  return got < 0 ? lastError() : 0;
}

ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  if (handle == kStandardOutput && posix::screenTranscodes()) return posix::writeToScreen(bytes, count, taken);
  ErrorNumber error = 0;
  if (handle == kStandardOutput) {
    size_t written = 0;
    error = posix::writeConsole(bytes, count, false, written);
    taken = static_cast<uint16_t>(written);
  } else {
    ssize_t put = inSystem([&] { return systemCalls.write(handle, bytes, count); });
    taken = put > 0 ? static_cast<uint16_t>(put) : 0;
    error = put < 0 ? lastError() : 0;
  }
  if (Replacement* r = replacementOf(handle); r && (error != 0 || taken < count)) r->damaged = true;
  return error;
}

bool meansDiskFull(ErrorNumber error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

ErrorNumber closeHandle(Handle handle) {
  if (Replacement* r = replacementOf(handle)) return finishReplacement(*r);
  return inSystem([&] { return systemCalls.close(handle); }) == 0 ? 0 : lastError();
}

bool isCharacterDevice(Handle handle) {
  struct stat status;
  return inSystem([&] { return systemCalls.fstat(handle, &status); }) == 0 && S_ISCHR(status.st_mode);
}

void abandonReplacements() {
  for (Replacement& r : replacements) {
    if (!inUse(r)) continue;
    systemCalls.unlink(r.temporary);
    freeSlot(r);
  }
}

}  // namespace platform
