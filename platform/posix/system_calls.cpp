// The real system calls behind the test seam of platform/posix.h.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

// ::open is variadic, so its own type differs from that of a function with exactly these three
// parameters; mode counts only when flags can create a file.
int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// On failure returns -1 with errno as ioctl left it and *flags untouched.
int inodeFlags(int fd, unsigned* flags) {
  // An int although the request's macro names long: the kernel writes only an int here.
  int value = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) return -1;
  *flags = static_cast<unsigned>(value);
  return 0;
}

constexpr SystemCalls kRealCalls = {
    .open = openFile,
    .read = ::read,
    .write = ::write,
    .close = ::close,
    .fstat = ::fstat,
    .fsync = ::fsync,
    .rename = ::rename,
    .stat = ::stat,
    .lstat = ::lstat,
    .readlink = ::readlink,
    .unlink = ::unlink,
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
};

}  // namespace

SystemCalls systemCalls = kRealCalls;

// Copies the whole table back, so every entry replaced in systemCalls is undone at once.
void restoreSystemCalls() { systemCalls = kRealCalls; }

}  // namespace platform::posix
