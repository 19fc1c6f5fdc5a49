// The failures noted for the line on standard error, and the line itself.
#include "platform/posix/reasons.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/descriptors.h"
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
  RawText name;
};
NamedHandle namedHandles[kMostNamedHandles] = {};

Failure refused = {};
Failure failed = {};

const char* programName = "namefit";
size_t programLength = 7;

// What a refusal's line says beyond the system's number: a blamed folder's
// path, the entries alike but for letter case. Pages of their own, taken the
// first time a refusal needs them, so that the program's image stays small;
// without them the line names the file and gives the system's words.
struct Notes {
  char folder[PATH_MAX];
  Alike alike;
};
Notes* notes = nullptr;
RawText blamedFolder = {nullptr, 0};
bool blamePending = false;

bool takeNotes() {
  if (!notes) notes = static_cast<Notes*>(systemCalls.mapPages(sizeof(Notes)));
  return notes != nullptr;
}

void note(Failure& into, int error, RawText name) {
  if (!callState.leaving) into = {error, name, nullptr};  // the way out's own failures are ignored
}

RawText nameOf(Handle handle) {
  for (const NamedHandle& n : namedHandles)
    if (n.taken && n.handle == handle) return n.name;
  return {nullptr, 0};
}

// The line, put together on the stack and written as it fills: room for the
// program, any name the system takes as the terminal may show it, a line
// number and a quote, and the reason.
constexpr size_t kLongestReason = 256;
constexpr size_t kShownSlack = 9;  // what a piece may show beyond three bytes a byte
constexpr size_t kLongestPlace = sizeof ":4294967295" - 1;
constexpr size_t kQuoteRoom = sizeof "\"\"... " - 1 + kLongestQuote * kMostScreenBytesPerByte + kShownSlack;
struct Line {
  size_t used;
  uint8_t bytes[64 + (kLongestName * kMostScreenBytesPerByte + kShownSlack) + kLongestPlace + kQuoteRoom +
                kLongestReason + 8];
};

void writeOut(Line& line) {
  for (size_t written = 0; written < line.used && !callState.overdue;) {  // a signal's time for the output is over
    ssize_t put = systemCalls.write(2, line.bytes + written, line.used - written);
    if (put <= 0 && errno != EINTR) break;  // nowhere to tell it: the status still does
    if (put > 0) written += static_cast<size_t>(put);
  }
  line.used = 0;
}

void put(Line& line, const void* bytes, size_t count) {
  if (line.used + count > sizeof line.bytes) writeOut(line);
  memcpy(line.bytes + line.used, bytes, count);
  line.used += count;
}

void put(Line& line, const char* text) { put(line, text, strnlen(text, kLongestReason)); }

bool continuesCharacter(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// As many bytes as `room` holds, cut before a byte that begins a character, so
// that no character of valid UTF-8 is shown as two halves.
size_t pieceOf(const uint8_t* name, size_t length, size_t room) {
  if (length <= room) return length;
  for (size_t cut = room; cut + 3 >= room && cut > 0; --cut)
    if (!continuesCharacter(name[cut])) return cut;
  return room;  // four bytes that continue: no character spans the cut
}

// The name whole, in pieces as the line's room allows.
void putName(Line& line, const uint8_t* name, size_t length) {
  while (length > 0) {
    size_t left = sizeof line.bytes - line.used;  // a put may have filled it to the end
    size_t room = left > kShownSlack ? (left - kShownSlack) / kMostScreenBytesPerByte : 0;
    if (room < 4) {
      writeOut(line);
      continue;
    }
    size_t piece = pieceOf(name, length, room);
    line.used += nameForErrors(name, piece, line.bytes + line.used);
    name += piece;
    length -= piece;
  }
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

ErrorNumber refusedOpen(int error, RawText name, const Alike* alike) {
  if (blamePending) name = blamedFolder;
  blamePending = false;
  note(refused, error, name);
  if (alike && alike->first[0] != 0 && !callState.leaving && takeNotes()) {
    notes->alike = *alike;
    refused.alike = &notes->alike;
  }
  return asStatus(error);
}

void blameFolder(int folder) {
  if (!takeNotes()) return;
  char path[kDescriptorPathBytes];
  pathOfDescriptor(folder, path);
  ssize_t length = readlink(path, notes->folder, sizeof notes->folder);
  if (length <= 0) return;
  blamedFolder = {reinterpret_cast<const uint8_t*>(notes->folder), static_cast<uint32_t>(length)};
  blamePending = true;
}

ErrorNumber failedTransfer(int error, Handle handle) {
  note(failed, error, handle == kStandardOutput ? RawText{nullptr, 0} : nameOf(handle));
  return asStatus(error);
}

void nameHandle(Handle handle, RawText name) {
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
void putProgramAndName(Line& line, const uint8_t* name, size_t length) {
  put(line, programName, programLength);
  if (!name) return;
  put(line, ": ", 2);
  if (length == 0) return put(line, "''", 2);
  putName(line, name, length);
}

void putDecimal(Line& line, uint32_t value) {
  char digits[10];
  int count = 0;
  do digits[count++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0);
  while (count > 0) put(line, &digits[--count], 1);
}

// The reason and LF, then the line in one write where standard error takes it.
void finishAndWrite(Line& line, const char* reason) {
  put(line, reason);
  put(line, "\n", 1);
  writeOut(line);
}

}  // namespace

void tellOnStandardError(const uint8_t* name, size_t length, const char* reason) {
  Line line;
  line.used = 0;
  putProgramAndName(line, name, length);
  put(line, ": ", 2);
  finishAndWrite(line, reason);
}

void tellAlike(const uint8_t* name, size_t length, const Alike& alike) {
  Line line;
  line.used = 0;
  putProgramAndName(line, name, length);
  put(line, ": matches ");
  putName(line, reinterpret_cast<const uint8_t*>(alike.first), strlen(alike.first));
  put(line, alike.more ? ", " : " and ");
  putName(line, reinterpret_cast<const uint8_t*>(alike.second), strlen(alike.second));
  finishAndWrite(line, alike.more ? " and others, which differ only in letter case"
                                  : ", which differ only in letter case");
}

void tellAboutText(const uint8_t* name, size_t length, const Quote& quote, const char* reason) {
  Line line;
  line.used = 0;
  putProgramAndName(line, name, length);
  if (quote.line != 0) {
    put(line, ":", 1);
    putDecimal(line, quote.line);
  }
  put(line, ": \"", 3);
  if (line.used + kQuoteRoom > sizeof line.bytes) writeOut(line);
  line.used += textForErrors(quote.text, quote.length < kLongestQuote ? quote.length : kLongestQuote,
                             line.bytes + line.used);
  put(line, "\"", 1);
  if (quote.cut) put(line, "...", 3);
  put(line, " ", 1);
  finishAndWrite(line, reason);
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
