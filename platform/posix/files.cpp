// POSIX file services behind platform.h.
//
// Divisions: opening for reading; replacing files (written beside their target,
// put in place only when complete); reading, writing and closing; devices.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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
constexpr char kTemporaryLeaf[] = ".namefit-XXXXXX";

struct Replacement {
  int fd;                   ///< -1 when the slot is free
  bool damaged;             ///< a write failed or fell short: never put in place
  mode_t mode;              ///< permission bits the finished file gets
  char target[PATH_MAX];    ///< the file it replaces (symbolic links resolved)
  char temporary[PATH_MAX]; ///< where it is written meanwhile
};
Replacement replacements[kMaxReplacements] = {
    {-1, false, 0, {}, {}}, {-1, false, 0, {}, {}}, {-1, false, 0, {}, {}}, {-1, false, 0, {}, {}}};

Replacement* replacementOf(int fd) {
  for (Replacement& r : replacements)
    if (r.fd == fd) return &r;
  return nullptr;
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
    if (lstat(path, &status) != 0) return errno == ENOENT ? 0 : lastError();
    if (!S_ISLNK(status.st_mode)) return 0;
    if (depth == 40) return ELOOP;
    char link[PATH_MAX];
    ssize_t length = readlink(path, link, sizeof link - 1);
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

ErrorNumber startReplacement(const char* target, bool exists, mode_t existingMode, Handle& handle) {
  Replacement* slot = replacementOf(-1);
  if (!slot) return EMFILE;
  if (exists) {
    if (ErrorNumber refused = checkWritable(target)) return refused;
  }
  size_t keep = directoryLength(target);
  if (keep + sizeof kTemporaryLeaf > PATH_MAX) return ENAMETOOLONG;
  memcpy(slot->temporary, target, keep);
  memcpy(slot->temporary + keep, kTemporaryLeaf, sizeof kTemporaryLeaf);
  int fd = inSystem([&] { return mkstemp(slot->temporary); });
  if (fd < 0) return lastError();
  strcpy(slot->target, target);
  slot->mode = exists ? (existingMode & 07777) : newFileMode();
  slot->damaged = false;
  slot->fd = fd;
  handle = static_cast<Handle>(fd);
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

// The slot stays taken until the end, so that an interrupt meanwhile still
// finds the temporary file to remove.
ErrorNumber finishReplacement(Replacement& r) {
  ErrorNumber error = 0;
  if (!r.damaged && (fchmod(r.fd, r.mode) != 0 || inSystem([&] { return systemCalls.fsync(r.fd); }) != 0))
    error = lastError();
  if (inSystem([&] { return systemCalls.close(r.fd); }) != 0 && error == 0) error = lastError();
  if (!r.damaged && error == 0 && inSystem([&] { return systemCalls.rename(r.temporary, r.target); }) != 0)
    error = lastError();
  bool placed = !r.damaged && error == 0;
  if (!placed) unlink(r.temporary);  // a lost write was reported when it happened
  r.fd = -1;
  if (placed) syncDirectoryOf(r.target);
  return error;
}

}  // namespace

ErrorNumber openExisting(const uint8_t* name, Handle& handle) {
  char found[PATH_MAX];
  const char* path = posix::nameAsDosSawIt(reinterpret_cast<const char*>(name), found);
  int fd = inSystem([&] { return systemCalls.open(path, O_RDONLY | O_NOCTTY, 0); });
  if (fd < 0) return lastError();
  if (ErrorNumber refused = refuseDirectory(fd)) return refused;
  handle = static_cast<Handle>(fd);
  return 0;
}

ErrorNumber createFile(const uint8_t* name, Handle& handle) {
  char found[PATH_MAX];
  const char* typed = posix::nameAsDosSawIt(reinterpret_cast<const char*>(name), found);
  char target[PATH_MAX];
  if (ErrorNumber refused = resolveLinks(typed, target)) return refused;
  struct stat status;
  bool exists = stat(target, &status) == 0;
  if (!exists || S_ISREG(status.st_mode)) return startReplacement(target, exists, status.st_mode, handle);

  // A device or FIFO is written directly; anything else is refused by the system.
  int fd = inSystem([&] { return systemCalls.open(typed, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666); });
  if (fd < 0) return lastError();
  handle = static_cast<Handle>(fd);
  return 0;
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
    if (r.fd < 0) continue;
    unlink(r.temporary);
    r.fd = -1;
  }
}

}  // namespace platform
