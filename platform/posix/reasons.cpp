// The failures noted for the line on standard error, and the line itself.
#include "platform/posix/reasons.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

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

// The line: program, the name as the terminal may show it, a line number
// and a quote, the reason.
constexpr size_t kLongestReason = 256;
constexpr size_t kLongestPlace = sizeof ":4294967295" - 1;
constexpr size_t kQuoteRoom = sizeof "\"\"... " - 1 + kLongestQuote * kMostScreenBytesPerByte + 9;
uint8_t line[64 + (kLongestName * kMostScreenBytesPerByte + 9) + kLongestPlace + kQuoteRoom + kLongestReason + 8];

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

namespace {

// "PROGRAM: NAME" ("''" for an empty name), or "PROGRAM" without a name.
size_t appendProgramAndName(const uint8_t* name, size_t length) {
  if (length > kLongestName) length = kLongestName;
  size_t at = append(0, programName, programLength);
  if (!name) return at;
  at = append(at, ": ", 2);
  if (length == 0) return append(at, "''", 2);
  return at + nameForErrors(name, length, line + at);
}

size_t appendDecimal(size_t at, uint32_t value) {
  char digits[10];
  int count = 0;
  do digits[count++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0);
  while (count > 0) line[at++] = static_cast<uint8_t>(digits[--count]);
  return at;
}

// The reason and LF, then the line in one write where standard error takes it.
void finishAndWrite(size_t at, const char* reason) {
  at = append(at, reason, strnlen(reason, kLongestReason));
  at = append(at, "\n", 1);
  for (size_t written = 0; written < at && !callState.overdue;) {  // a signal's time for the output is over
    ssize_t put = systemCalls.write(2, line + written, at - written);
    if (put <= 0 && errno != EINTR) return;  // nowhere to tell it: the status still does
    if (put > 0) written += static_cast<size_t>(put);
  }
}

}  // namespace

void tellOnStandardError(const uint8_t* name, size_t length, const char* reason) {
  size_t at = appendProgramAndName(name, length);
  finishAndWrite(append(at, ": ", 2), reason);
}

void tellAboutText(const uint8_t* name, size_t length, const Quote& quote, const char* reason) {
  size_t at = appendProgramAndName(name, length);
  if (quote.line != 0) at = appendDecimal(append(at, ":", 1), quote.line);
  at = append(at, ": \"", 3);
  at += textForErrors(quote.text, quote.length < kLongestQuote ? quote.length : kLongestQuote, line + at);
  at = append(at, "\"", 1);
  if (quote.cut) at = append(at, "...", 3);
  finishAndWrite(append(at, " ", 1), reason);
}

bool readOffset(Handle handle, uint64_t& offset) {
  off_t at = lseek(handle, 0, SEEK_CUR);
  if (at < 0) return false;
  offset = static_cast<uint64_t>(at);
  return true;
}

size_t readAgain(Handle handle, uint64_t offset, uint8_t* into, size_t capacity) {
  size_t got = 0;
  while (got < capacity) {
    ssize_t read = pread(handle, into + got, capacity - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<size_t>(read);
  }
  return got;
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
