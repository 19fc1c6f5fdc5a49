// The failures noted for the line on standard error, and the line itself.
#include "platform/posix/reasons.h"

#include <errno.h>
#include <string.h>

#include "platform/posix/posix.h"
#include "platform/posix/terminal.h"

namespace platform::posix {
namespace {

constexpr int kFirstOwnStatus = 99;  // 99 to 106: "cannot open" and the text layer's codes
constexpr int kLastOwnStatus = 106;

// The program holds four files at most (the console, the description list,
// CONTROL.DAT, CONTROL.ALT); room for twice as many.
constexpr int kMostNamedHandles = 8;

struct NamedHandle {
  bool taken;
  Handle handle;
  const uint8_t* name;
};
NamedHandle namedHandles[kMostNamedHandles] = {};

Failure refused = {};
Failure failed = {};

const char* programName = "namefit";
size_t programLength = 7;

void note(Failure& into, int error, const uint8_t* name) {
  if (!callState.leaving) into = {error, name};  // the way out's own failures are ignored
}

const uint8_t* nameOf(Handle handle) {
  for (const NamedHandle& n : namedHandles)
    if (n.taken && n.handle == handle) return n.name;
  return nullptr;
}

// The line: program, the name as the terminal may show it, the reason.
constexpr size_t kLongestReason = 256;
uint8_t line[64 + (kLongestName * kMostScreenBytesPerByte + 9) + kLongestReason + 8];

size_t append(size_t at, const void* bytes, size_t count) {
  memcpy(line + at, bytes, count);
  return at + count;
}

void (*teller)(uint8_t status) = nullptr;

// The system's number as the status a run ends with. The program's own
// statuses keep their meaning: EPERM (1, the usage screen's) ends as EACCES,
// and 99 to 106 (a socket's failures) as EIO; the line tells the true reason.
ErrorNumber asStatus(int error) {
  if (error == EPERM) return EACCES;
  if (error >= kFirstOwnStatus && error <= kLastOwnStatus) return EIO;
  return static_cast<ErrorNumber>(error);
}

}  // namespace

ErrorNumber refusedOpen(int error, const uint8_t* name) {
  note(refused, error, name);
  return asStatus(error);
}

ErrorNumber failedTransfer(int error, Handle handle) {
  note(failed, error, handle == kStandardOutput ? nullptr : nameOf(handle));
  return asStatus(error);
}

void nameHandle(Handle handle, const uint8_t* name) {
  for (NamedHandle& n : namedHandles) {
    if (n.taken) continue;
    n = {true, handle, name};
    return;
  }
}

void forgetHandle(Handle handle) {
  for (NamedHandle& n : namedHandles)
    if (n.taken && n.handle == handle) n.taken = false;
}

const Failure& lastRefusedOpen() { return refused; }
const Failure& lastFailedTransfer() { return failed; }

void tellOnStandardError(const uint8_t* name, size_t length, const char* reason) {
  if (length > kLongestName) length = kLongestName;
  size_t at = append(0, programName, programLength);
  at = append(at, ": ", 2);
  if (name && length == 0) at = append(at, "'': ", 4);
  if (name && length > 0) {
    at += nameForErrors(name, length, line + at);
    at = append(at, ": ", 2);
  }
  size_t reasonLength = strnlen(reason, kLongestReason);
  at = append(at, reason, reasonLength);
  at = append(at, "\n", 1);
  for (size_t written = 0; written < at;) {
    ssize_t put = systemCalls.write(2, line + written, at - written);
    if (put <= 0 && errno != EINTR) return;  // nowhere to tell it: the status still does
    if (put > 0) written += static_cast<size_t>(put);
  }
}

void takeProgramName(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const char* slash = strrchr(argv0, '/');
  const char* leaf = slash ? slash + 1 : argv0;
  size_t length = strnlen(leaf, 63);
  if (length == 0) return;
  programName = leaf;
  programLength = length;
}

void tellAtEnd(void (*tell)(uint8_t status)) { teller = tell; }

void tellWhy(uint8_t status) {
  if (teller) teller(status);
}

}  // namespace platform::posix
