// The POSIX entry point of both programs, above the core: NAMEFIT_PROTECTED_MODE
// picks the profile. It also knows what each way the run can end means, for
// the line on standard error.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "converter/command_line.h"
#include "converter/control_rewrite.h"
#include "converter/list_check.h"
#include "converter/run_sequence.h"
#include "platform/posix/posix.h"
#include "platform/posix/reasons.h"
#include "platform/posix/terminal.h"
#include "platform/profile.h"
#include "textio/bounded_text.h"
#include "textio/exit_status.h"
#include "textio/line_count.h"
#include "textio/line_file.h"
#include "textio/run.h"

namespace {

using platform::posix::Failure;
using textio::TextView;

void tell(TextView name, const char* reason) { platform::posix::tellOnStandardError(name.bytes, name.length, reason); }

void tell(const Failure& failure, const char* reason) {
  if (!failure.name.bytes) {
    tell(textio::text("standard output"), reason);
    return;
  }
  tell(TextView{failure.name.bytes, failure.name.length}, reason);
}

// The run stops at the first name it cannot open. A name the platform was
// never given is an empty one (it names no file) or one too long to use whole.
// One not there as typed, where several entries differ from it only in letter
// case, is told by those.
void tellRefusedOpen() {
  const Failure& refused = platform::posix::lastRefusedOpen();
  if (refused.error != 0 && refused.alike)
    return platform::posix::tellAlike(refused.name.bytes, refused.name.length, *refused.alike);
  if (refused.error != 0) {
    tell(refused, strerror(refused.error));
    return;
  }
  const converter::RunNames& names = converter::runNames;
  const TextView inOrder[] = {names.descriptionFileName, names.controlInputName, names.controlOutputName};
  for (TextView name : inOrder) {
    if (name.length == 0) return tell(textio::text(""), strerror(ENOENT));
    if (name.length > textio::kNameCapacity) return tell(name, strerror(ENAMETOOLONG));
  }
}

// readInteger's field: at most 32 bytes above 32, after blanks (bytes up to
// 32) that began at a line's start; so the 32 bytes before its end hold its start.
constexpr uint32_t kLongestField = 32;
constexpr uint8_t kLastBlank = 32;

// In `bytes`, where the bad field ends at `fieldEnd`: the text from its first
// byte to its line's end, as far as the `available` bytes hold it.
platform::posix::Quote quoteField(const uint8_t* bytes, uint32_t fieldEnd, uint32_t available, textio::LineEnds ends) {
  uint32_t start = fieldEnd;
  while (start > 0 && bytes[start - 1] > kLastBlank) --start;
  uint32_t length = textio::lineLength(bytes + start, available - start, ends);
  bool cut = length > platform::posix::kLongestQuote;
  if (cut) {
    length = platform::posix::kLongestQuote;
    // Not inside a UTF-8 letter: its lead byte goes with its continuation bytes.
    for (int back = 0; back < 3 && (bytes[start + length] & 0xC0) == 0x80; ++back) --length;
  }
  return {0, bytes + start, length, cut};
}

// Digits, or $ and hexadecimal digits, with a sign or none: a number too
// large rather than none.
bool isNumberOutOfRange(const platform::posix::Quote& quote) {
  const uint8_t* at = quote.text;
  const uint8_t* end = at;
  while (end < quote.text + quote.length && *end > kLastBlank) ++end;
  if (at < end && (*at == '+' || *at == '-')) ++at;
  bool hexadecimal = at < end && *at == '$';
  if (hexadecimal) ++at;
  if (at == end) return false;
  for (; at < end; ++at) {
    bool digit = *at >= '0' && *at <= '9';
    bool hexLetter = (*at | 0x20) >= 'a' && (*at | 0x20) <= 'f';
    if (!digit && !(hexadecimal && hexLetter)) return false;
  }
  return true;
}

// The line of the byte at `offset`, counted over the file again from its start.
bool lineAt(const textio::LineFile& file, uint64_t offset, uint32_t& line) {
  uint8_t block[4096];
  textio::LineCount count = {};
  for (uint64_t at = 0; at < offset;) {
    size_t want = offset - at < sizeof block ? static_cast<size_t>(offset - at) : sizeof block;
    size_t got = platform::posix::readAgain(file.handle, at, block, want);
    if (got == 0) return false;  // shorter now than when it was read
    textio::countLineEnds(count, block, static_cast<uint32_t>(got), file.lineEnds);
    at += got;
  }
  line = count.lineEnds + 1;
  return true;
}

// "namefit: CONTROL.DAT:12: "Main Board" is not a number". The text layer
// stopped right after the field, `position` bytes into the buffer that the
// last read filled; the line is counted only now that the run has failed. A
// file that cannot be read again (a pipe) gives what its buffer still holds,
// without the line.
void tellBadNumber(TextView name) {
  const textio::LineFile& file = converter::controlInput;
  platform::posix::Quote quote = quoteField(file.buffer, file.position, file.readable, file.lineEnds);
  uint8_t around[kLongestField + platform::posix::kLongestQuote + 1];
  uint64_t next = 0;
  if (platform::posix::readOffset(file.handle, next) && next >= file.filled) {
    uint64_t fieldEnd = next - file.filled + file.position;
    uint64_t from = fieldEnd > kLongestField ? fieldEnd - kLongestField : 0;
    size_t got = platform::posix::readAgain(file.handle, from, around, sizeof around);
    uint32_t line = 0;
    if (got >= fieldEnd - from && lineAt(file, fieldEnd, line)) {
      quote = quoteField(around, static_cast<uint32_t>(fieldEnd - from), static_cast<uint32_t>(got), file.lineEnds);
      quote.line = line;
    }
  }
  platform::posix::tellAboutText(name.bytes, name.length, quote,
                                 isNumberOutOfRange(quote) ? "is out of the signed 32-bit range" : "is not a number");
}

// One line on standard error for a run that failed, in the form Linux tools
// use: "namefit: CONFS.LST: Permission denied". The console's messages on
// standard output stay as they are.
void tellWhy(uint8_t status) {
  const converter::RunNames& names = converter::runNames;
  switch (status) {
    case textio::kExitSuccess:
    case textio::kExitInterrupted:
    case converter::kExitSomethingToDo:  // the check's report says what
      return;
    case textio::kExitLowMemory:  // or the usage screen, or an option refused: no failure of a file
      if (converter::argumentCount() > 0 && converter::refusedOption().length == 0)
        tell(names.descriptionFileName, strerror(ENOMEM));
      return;
    case textio::kExitCannotOpen:
      return tellRefusedOpen();
    case textio::kErrorInputEndsEarly:
      return tell(names.controlInputName, "ends before the last conference its count announces");
    case textio::kErrorBadNumber:
      return tellBadNumber(names.controlInputName);
    case textio::kErrorOutOfMemory:
      return tell(TextView{nullptr, 0}, strerror(ENOMEM));
  }
  const Failure& failed = platform::posix::lastFailedTransfer();
  if (failed.error != 0) return tell(failed, strerror(failed.error));
  tell(TextView{nullptr, 0}, "run-time error");  // the text layer's own codes, which no run raises
}

// "namefit: -x: unknown option (try 'namefit --help')", in the name it was called by.
char refusalReason[96];
void tellRefusedOption(TextView option) { tell(option, refusalReason); }

TextView leafOf(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* leaf = slash ? slash + 1 : path;
  return {reinterpret_cast<const uint8_t*>(leaf), static_cast<uint32_t>(strnlen(leaf, 63))};
}

}  // namespace

int main(int argc, char** argv) {
#ifdef NAMEFIT_PROTECTED_MODE
  platform::selectProfile(platform::kProtectedModeProfile);
#else
  platform::selectProfile(platform::kRealModeProfile);
#endif
  platform::posix::takeArguments(argc, argv);
  platform::posix::chooseScreen();
  platform::posix::tellAtEnd(tellWhy);
  textio::startRun();
  TextView program = argc > 0 && argv[0] && argv[0][0] ? leafOf(argv[0]) : textio::text("namefit");
  snprintf(refusalReason, sizeof refusalReason, "unknown option (try '%.*s --help')", static_cast<int>(program.length),
           reinterpret_cast<const char*>(program.bytes));
  converter::runWithOptions({
      .lineEnd = textio::text("\n"),
      .checkOption = textio::text("--check"),
      .program = program,
      .package = textio::text("namefit " NAMEFIT_VERSION),
      .manual = textio::text("man namefit"),
      .tellRefused = tellRefusedOption,
  });
}
