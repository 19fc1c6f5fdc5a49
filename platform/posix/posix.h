// What the POSIX platform adds behind platform.h: the table of system calls it
// makes (real calls by default, replaceable by tests) and the entry hooks.
#pragma once

#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

/// Every system call of the file layer goes through this table, so that a test
/// can make a chosen call fail with a chosen number, or a fuzzer keep the
/// whole file system in memory. Names of the file being replaced are relative
/// to its folder's descriptor. The unlinkat must stay async-signal-safe.
struct SystemCalls {
  int (*openat)(int folder, const char* path, int flags, mode_t mode);  ///< AT_FDCWD: a path as it is
  ssize_t (*read)(int fd, void* into, size_t count);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  ssize_t (*writev)(int fd, const struct iovec* pieces, int count);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  int (*fstatat)(int folder, const char* path, struct stat* status, int flags);
  int (*fsync)(int fd);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*ftruncate)(int fd, off_t length);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
  ssize_t (*readlinkat)(int folder, const char* path, char* into, size_t size);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*dup)(int fd);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  ssize_t (*fgetxattr)(int fd, const char* name, void* into, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  ssize_t (*flistxattr)(int fd, char* into, size_t size);
  int (*fremovexattr)(int fd, const char* name);
  int (*inodeFlags)(int fd, unsigned* flags);  ///< ioctl FS_IOC_GETFLAGS: chattr's a, i and the rest
  int (*statx)(int folder, const char* path, int flags, unsigned mask, struct statx* status);
  void* (*mapPages)(size_t bytes);              ///< fresh zeroed pages of their own, or nullptr
  void (*unmapPages)(void* pages, size_t bytes);
};
extern SystemCalls systemCalls;
void restoreSystemCalls();

/// A descriptor as a handle, which is 16 bits: one beyond them is closed and
/// refused (EMFILE), never cut to another.
constexpr int kLargestHandle = 0xFFFF;
ErrorNumber takeHandle(int fd, Handle& handle);

/// A regular file of `bytes` is opened for reading: what the program reads it
/// mostly stores (a list's lines), so the heap may map that far ahead.
void expectStoring(uint64_t bytes);

/// The system's number for the call that just failed.
inline ErrorNumber lastError() { return static_cast<ErrorNumber>(errno); }

/// The entry point hands over its arguments; each stays one argument, whole.
/// The first 16 are kept: the program reads three and ignores the rest.
void takeArguments(int argc, char** argv);

/// Ctrl-C and the other ending signals act only inside the platform's own
/// system calls, so that the way out, or the emptying of the console before
/// death, never meets a record half updated; one that comes between calls
/// waits for the next. The flags cost no system call.
struct CallState {
  volatile sig_atomic_t inCall;       ///< inside one of the platform's system calls
  volatile sig_atomic_t inConsole;    ///< inside a console write: signals wait until its bytes are out
  volatile sig_atomic_t interrupted;  ///< a Ctrl-C waits to be taken
  volatile sig_atomic_t ending;       ///< another ending signal waits to be taken, or 0
  volatile sig_atomic_t leaving;      ///< the way out runs: what waits is taken at its end
  volatile sig_atomic_t overdue;      ///< the console's time after a signal is over: what it has not taken is dropped
  sigjmp_buf callReturn;              ///< protected mode: where a Ctrl-C in a call returns to
};
extern CallState callState;

/// A signal waits, and is to be taken now rather than at the end of the way out.
inline bool signalWaits() { return (callState.interrupted || callState.ending) && !callState.leaving; }

/// Takes what waits: an ending signal first, then a Ctrl-C.
[[noreturn]] void takeWaitingSignal();

/// Runs the way out for a Ctrl-C that has been noted.
[[noreturn]] void takeInterrupt();

template <typename Call>
auto inSystem(Call call) {
  if (sigsetjmp(callState.callReturn, 0) != 0) takeInterrupt();  // the call is over
  callState.inCall = 1;
  if (signalWaits()) takeWaitingSignal();  // never carried into a call that may wait
  auto result = call();
  callState.inCall = 0;
  if (signalWaits()) takeWaitingSignal();
  return result;
}

/// Writes console bytes to standard output: one write, or with `whole` as many
/// as all the bytes need. A signal meanwhile waits: the bytes it cut off are
/// written first, since they are messages written before it, as long as the
/// console takes them within half a second of the first signal; once that is
/// over no write is tried any more. Returns the system's error number;
/// `taken` counts the bytes written.
ErrorNumber writeConsole(const uint8_t* bytes, size_t count, bool whole, size_t& taken);

/// Ends the process by an ending signal that waited for the way out to finish, if one did.
void endByWaitingSignal();

/// A step that must finish once begun (making the temporary file and noting it,
/// putting the finished file in place): no signal acts inside it; one that
/// comes meanwhile acts when it ends.
void holdSignals();
void releaseSignals();

/// The finished file is about to take its target's place: from here on Ctrl-C
/// no longer changes how the run ends. One that came before is taken now.
void commitOutcome();

}  // namespace platform::posix
