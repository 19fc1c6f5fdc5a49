// What the POSIX platform adds behind platform.h: the table of system calls it
// makes (real calls by default, replaceable by tests) and the entry hooks.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

namespace platform::posix {

/// Every system call of the file layer goes through this table, so that a test
/// can make a chosen read, write or close fail with a chosen number.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* into, size_t count);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};
extern SystemCalls systemCalls;
void restoreSystemCalls();

/// The entry point hands over its arguments; each stays one argument, whole.
void takeArguments(int argc, char** argv);

/// Ctrl-C is let in only while the program waits in the system, so that the
/// interrupt never meets a record half updated.
void openInterruptWindow();
void closeInterruptWindow();  // may take the way out (protected mode)

template <typename Call>
auto inSystem(Call call) {
  openInterruptWindow();
  auto result = call();
  int error = errno;
  closeInterruptWindow();
  errno = error;
  return result;
}

}  // namespace platform::posix
