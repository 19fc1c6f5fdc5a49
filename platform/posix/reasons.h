// Why a run failed, for the one line on standard error that Linux tools
// write ("namefit: CONFS.LST: Permission denied"): the platform notes each
// failure it hands to the core, with the file it concerns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/names.h"

namespace platform::posix {

/// A failure the platform handed to the core: the system's own number (0: none)
/// and the file's name (no bytes: standard output); for a name not there as
/// typed, the entries that differ from it only in letter case, or nullptr.
struct Failure {
  int error;
  RawText name;
  const Alike* alike;
};

/// Notes a refused open or create of `name`, which lives as long as the run,
/// and returns the status for it; `alike`, when given, is what the lookup of
/// the name as DOS saw it found.
ErrorNumber refusedOpen(int error, RawText name, const Alike* alike = nullptr);

/// The refusal noted next is the folder's doing, not the file's (a folder the
/// user may not write, an append-only one): its line names that folder, by the
/// path the system gives its descriptor.
void blameFolder(int folder);

/// Notes a failed read, write or close on `handle` and returns the status for
/// it; ENOSPC stands for a write that fell short.
ErrorNumber failedTransfer(int error, Handle handle);

/// The status of a write that took fewer bytes than given (the disk is full),
/// as the text layer's drain gives it: what a close returns when the bytes
/// held back for it (whole_pages.h) meet a full disk, as their buffer's own
/// write would have. No system's number ends as it (failedTransfer).
constexpr ErrorNumber kShortWriteStatus = 101;

/// The name a handle was opened by, until it is closed.
void nameHandle(Handle handle, RawText name);
void forgetHandle(Handle handle);

/// The last of each noted before the way out began.
const Failure& lastRefusedOpen();
const Failure& lastFailedTransfer();

/// Writes "PROGRAM: NAME: REASON" and LF on standard error, or "PROGRAM:
/// REASON" when `name` is nullptr; an empty name shows as ''. The name is
/// shown whole, however long: one write holds a line with any name the system
/// takes, a longer one takes a few. The program is argv[0]'s last part.
void tellOnStandardError(const uint8_t* name, size_t length, const char* reason);

/// Writes "PROGRAM: NAME: matches FIRST and SECOND, which differ only in
/// letter case" (", SECOND and others" when more did) and LF.
void tellAlike(const uint8_t* name, size_t length, const Alike& alike);
void takeProgramName(const char* argv0);

/// The most of a file's text that a line on standard error quotes, in bytes.
constexpr size_t kLongestQuote = 64;

/// Text read from a file, for "PROGRAM: NAME:LINE: "TEXT" REASON": the line
/// (from 1; 0 when it is not known, and then "NAME: " alone), the text (at
/// most kLongestQuote bytes, shown by textForErrors), and whether the line
/// goes on after it ("..." follows the closing quote).
struct Quote {
  uint32_t line;
  const uint8_t* text;
  size_t length;
  bool cut;
};
void tellAboutText(const uint8_t* name, size_t length, const Quote& quote, const char* reason);

/// Reading a file again to say where a failure stands in it, without moving
/// its handle: the offset the next read starts at (false where the file has
/// none, a pipe), and up to `capacity` bytes from `offset` on.
bool readOffset(Handle handle, uint64_t& offset);
size_t readAgain(Handle handle, uint64_t offset, uint8_t* into, size_t capacity);

/// The entry point's words for a run that ends with `status`, said as the process ends.
void tellAtEnd(void (*tell)(uint8_t status));
void tellWhy(uint8_t status);

}  // namespace platform::posix
