// The real system calls behind the test seam of platform/posix.h.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

// The C openat is variadic, so this wrapper gives the table a plain four-argument function; mode
// counts only when flags create a file.
int openFile(int folder, const char* path, int flags, mode_t mode) { return ::openat(folder, path, flags, mode); }

int inodeFlags(int fd, unsigned* flags) {
  // The request is declared with a long, yet the kernel writes an int, so an int receives it.
  int value = 0;
  // On failure errno stays as ioctl set it and *flags is left untouched.
  if (ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) return -1;
  *flags = static_cast<unsigned>(value);
  return 0;
}

void* mapPages(size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // MAP_FAILED is not null, so it is translated here: stagingArea's caller tests for nullptr
  // before falling back to writing as bytes come.
  return pages == MAP_FAILED ? nullptr : pages;
}

void unmapPages(void* pages, size_t bytes) { munmap(pages, bytes); }

constexpr SystemCalls kRealCalls = {
    .openat = openFile,
    .read = ::read,
    .write = ::write,
    .writev = ::writev,
    .close = ::close,
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .fsync = ::fsync,
    .fallocate = ::fallocate,
    .ftruncate = ::ftruncate,
    .renameat = ::renameat,
    .readlinkat = ::readlinkat,
    .unlinkat = ::unlinkat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .dup = ::dup,
    .linkat = ::linkat,
    .fgetxattr = ::fgetxattr,
    .fsetxattr = ::fsetxattr,
    .flistxattr = ::flistxattr,
    .fremovexattr = ::fremovexattr,
    .inodeFlags = inodeFlags,
    .statx = ::statx,
    .mapPages = mapPages,
    .unmapPages = unmapPages,
};

}  // namespace

// A mutable copy, so single entries can be replaced while kRealCalls keeps the originals for
// restoreSystemCalls.
SystemCalls systemCalls = kRealCalls;

void restoreSystemCalls() { systemCalls = kRealCalls; }

}  // namespace platform::posix
