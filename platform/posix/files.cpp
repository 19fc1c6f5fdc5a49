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
#include "platform/posix/names.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"

namespace platform {

const ErrorNumber kNameTooLong = ENAMETOOLONG;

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

// The target must be writable now, as a plain create would demand.
ErrorNumber checkWritable(const char* target) {
  int fd = inSystem([&] { return systemCalls.open(target, O_WRONLY | O_NOCTTY, 0); });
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
    if (ErrorNumber refused = checkWritable(target)) return refused;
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
  size_t keep = directoryLength(path);
  if (keep == 0) {
    strcpy(directory, ".");
  } else {
    memcpy(directory, path, keep);
    directory[keep] = '\0';
  }
  int fd = inSystem([&] { return systemCalls.open(directory, O_RDONLY | O_DIRECTORY, 0); });
  if (fd < 0) return;
  inSystem([&] { return systemCalls.fsync(fd); });
  inSystem([&] { return systemCalls.close(fd); });
}

// Owner and group first: changing them may clear the set-id bits. Only root, or
// an owner who belongs to the group, may pass them on; otherwise the file is ours.
ErrorNumber settle(const Replacement& r) {
  if (r.keepsOwner) (void)systemCalls.fchown(r.fd, r.owner, r.group);
  if (systemCalls.fchmod(r.fd, r.mode) != 0) return lastError();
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

}  // namespace

ErrorNumber openExisting(const uint8_t* name, Handle& handle) {
  char found[PATH_MAX];
  const char* path = posix::nameAsDosSawIt(reinterpret_cast<const char*>(name), found);
  int fd = inSystem([&] { return systemCalls.open(path, O_RDONLY | O_NOCTTY, 0); });
  if (fd < 0) return lastError();
  if (ErrorNumber refused = takeHandle(fd, handle)) return refused;
  return refuseDirectory(fd);
}

// What the name is, as typed, decides: a regular file or a name not yet taken
// is replaced; a device, FIFO, pipe or socket (/dev/stdout, /dev/fd/N) is
// written directly; anything else is refused by the system.
ErrorNumber createFile(const uint8_t* name, Handle& handle) {
  char found[PATH_MAX];
  const char* typed = posix::nameAsDosSawIt(reinterpret_cast<const char*>(name), found);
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
  ssize_t put = inSystem([&] { return systemCalls.write(handle, bytes, count); });
  taken = put > 0 ? static_cast<uint16_t>(put) : 0;
  ErrorNumber error = put < 0 ? lastError() : 0;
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
