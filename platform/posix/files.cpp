// POSIX file services behind platform.h.
//
// Divisions: opening for reading; creating, by what the name is (a held
// descriptor, a device, or a file to replace: replacing.cpp); reading,
// writing and closing; devices.
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/names.h"
#include "platform/posix/posix.h"
#include "platform/posix/reasons.h"
#include "platform/posix/replacing.h"
#include "platform/posix/terminal.h"

namespace platform {

const ErrorNumber kNameTooLong = ENAMETOOLONG;
static_assert(kLongestName + 1 == PATH_MAX, "the build's NAMEFIT_LONGEST_NAME is this system's PATH_MAX less its zero");

namespace {

using posix::inSystem;
using posix::lastError;
using posix::systemCalls;

// ---- Opening for reading.

// A directory is refused; a regular file's size tells the heap how far ahead
// it may map.
ErrorNumber examineInput(int fd) {
  struct stat status;
  if (inSystem([&] { return systemCalls.fstat(fd, &status); }) != 0) return 0;
  if (S_ISDIR(status.st_mode)) {
    inSystem([&] { return systemCalls.close(fd); });
    return EISDIR;
  }
  if (S_ISREG(status.st_mode)) posix::expectStoring(static_cast<uint64_t>(status.st_size));
  return 0;
}

// Written through a copy of the descriptor: the same file in its own mode.
// One open for reading only would refuse every write: refused now instead.
ErrorNumber writeThroughDescriptor(int named, Handle& handle) {
  int flags = fcntl(named, F_GETFL);
  if (flags < 0) return lastError();
  if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
  int fd = inSystem([&] { return systemCalls.dup(named); });
  if (fd < 0) return lastError();
  return posix::takeHandle(fd, handle);
}

}  // namespace

namespace posix {

ErrorNumber takeHandle(int fd, Handle& handle) {
  if (fd > kLargestHandle) {
    inSystem([&] { return systemCalls.close(fd); });
    return EMFILE;
  }
  handle = static_cast<Handle>(fd);
  return 0;
}

}  // namespace posix

namespace {

// The name as the system's calls take it: its bytes and a zero.
bool zeroEnded(RawText name, char (&path)[PATH_MAX]) {
  if (name.length >= PATH_MAX) return false;
  memcpy(path, name.bytes, name.length);
  path[name.length] = '\0';
  return true;
}

ErrorNumber openToRead(const char* typed, Handle& handle, posix::Alike& alike) {
  char found[PATH_MAX];
  const char* path = posix::nameAsDosSawIt(typed, found, alike);
  int fd = inSystem([&] { return systemCalls.openat(AT_FDCWD, path, O_RDONLY | O_NOCTTY, 0); });
  if (fd < 0) return lastError();
  if (ErrorNumber refused = posix::takeHandle(fd, handle)) return refused;
  return examineInput(fd);
}

// What the name is, as typed, decides. A descriptor's name, however spelled,
// and the very file that is standard output or error, is written through a
// copy of that descriptor: the same file in its own mode, `>>` appending,
// never reopened (that would truncate it) nor replaced. A regular file or a
// name not yet taken is replaced; a device, FIFO or pipe is written directly;
// anything else is refused by the system.
ErrorNumber create(const char* name, Handle& handle) {
  char found[PATH_MAX];
  posix::Alike alike;  // several: the name as typed is made
  const char* typed = posix::nameAsDosSawIt(name, found, alike);
  if (int named = posix::descriptorNamed(typed); named >= 0) return writeThroughDescriptor(named, handle);
  struct stat status;
  if (systemCalls.fstatat(AT_FDCWD, typed, &status, 0) != 0) {
    if (errno != ENOENT) return lastError();
  } else if (!S_ISREG(status.st_mode)) {
    int fd = inSystem(
        [&] { return systemCalls.openat(AT_FDCWD, typed, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666); });
    if (fd < 0) return lastError();
    return posix::takeHandle(fd, handle);
  }
  return posix::startReplacement(typed, handle);
}

// The name stays known with its handle, and a refusal with its name, for the
// line on standard error; a name not there as typed, with the entries that
// differ from it only in letter case.
ErrorNumber opened(ErrorNumber refused, RawText name, Handle handle, const posix::Alike* alike = nullptr) {
  if (refused) return posix::refusedOpen(refused, name, refused == ENOENT ? alike : nullptr);
  posix::nameHandle(handle, name);
  return 0;
}

}  // namespace

ErrorNumber openExisting(RawText name, Handle& handle) {
  char typed[PATH_MAX];
  posix::Alike alike;
  ErrorNumber refused = zeroEnded(name, typed) ? openToRead(typed, handle, alike) : ENAMETOOLONG;
  return opened(refused, name, handle, &alike);
}

ErrorNumber createFile(RawText name, Handle& handle) {
  char typed[PATH_MAX];
  ErrorNumber refused = zeroEnded(name, typed) ? create(typed, handle) : ENAMETOOLONG;
  return opened(refused, name, handle);
}

ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered) {
  ssize_t got = inSystem([&] { return systemCalls.read(handle, into, capacity); });
  delivered = got > 0 ? static_cast<uint16_t>(got) : 0;
  return got < 0 ? posix::failedTransfer(errno, handle) : 0;
}

namespace {

ErrorNumber writeDirectly(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  if (handle == kStandardOutput) {
    size_t written = 0;
    ErrorNumber error = posix::writeConsole(bytes, count, false, written);
    taken = static_cast<uint16_t>(written);
    return error;
  }
  ssize_t put = inSystem([&] { return systemCalls.write(handle, bytes, count); });
  taken = put > 0 ? static_cast<uint16_t>(put) : 0;
  return put < 0 ? lastError() : 0;
}

// A write to another file (the console, most often) that finds the disk full
// may have found it so only because CONTROL.ALT was grown ahead of its bytes:
// that is given back and the rest tried once more, so that it finds the room
// it would have found had CONTROL.ALT's buffers gone out as they came.
ErrorNumber writeBesideReplacements(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  ErrorNumber error = writeDirectly(handle, bytes, count, taken);
  if (taken == count || (error != 0 && !meansDiskFull(error)) || !posix::giveBackAllGrowth()) return error;
  uint16_t more = 0;
  error = writeDirectly(handle, bytes + taken, static_cast<uint16_t>(count - taken), more);
  taken = static_cast<uint16_t>(taken + more);
  return error;
}

}  // namespace

ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  ErrorNumber error = 0;
  if (handle == kStandardOutput && posix::screenFilters()) {
    error = posix::writeToScreen(bytes, count, taken);
  } else if (posix::WholePages* pages = handle == kStandardOutput ? nullptr : posix::wholePagesOf(handle)) {
    error = posix::writeWholePages(*pages, handle, bytes, count, taken);
  } else {
    error = writeBesideReplacements(handle, bytes, count, taken);
  }
  if (error != 0 || taken < count) posix::markDamaged(handle);
  if (error == 0 && taken < count) posix::failedTransfer(ENOSPC, handle);  // the disk is full, if anything
  return error != 0 ? posix::failedTransfer(error, handle) : 0;
}

bool meansDiskFull(ErrorNumber error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

ErrorNumber closeHandle(Handle handle) {
  ErrorNumber error = 0;
  bool heldBytesLost = false;
  if (posix::isReplacing(handle)) {
    error = posix::finishReplacement(handle, heldBytesLost);
  } else if (inSystem([&] { return systemCalls.close(handle); }) != 0) {
    error = lastError();
  }
  if (error != 0) error = posix::failedTransfer(error, handle);
  if (heldBytesLost && meansDiskFull(error)) error = posix::kShortWriteStatus;  // as their buffer's drain would give
  posix::forgetHandle(handle);
  return error;
}

bool isCharacterDevice(Handle handle) {
  struct stat status;
  return inSystem([&] { return systemCalls.fstat(handle, &status); }) == 0 && S_ISCHR(status.st_mode);
}

void abandonReplacements() { posix::abandonAllReplacements(); }

}  // namespace platform
