// The real system calls behind the test seam of platform/posix.h.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix.h"

namespace platform::posix {
namespace {

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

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
};

}  // namespace

SystemCalls systemCalls = kRealCalls;

void restoreSystemCalls() { systemCalls = kRealCalls; }

}  // namespace platform::posix
