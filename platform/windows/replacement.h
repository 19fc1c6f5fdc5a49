// The new CONTROL.ALT: written beside its target under a unique name, made to
// delete itself so that the system removes it whenever the process ends before
// the commit (a kill included), and unmarked only to take the target's place.
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/windows/security.h"

namespace platform::windows {

/// What the target was when the output was created, for the new file to keep.
struct FormerFile {
  bool exists;
  DWORD attributes;  ///< GetFileInformationByHandle's, when it exists
  FILETIME created;
  const Security* security;  ///< its owner, group and DACL, until the new file has them
};

/// Creates the file that replaces `target` (a whole \\?\ path) in its folder,
/// with the former's security; `file` gets its handle. A security that cannot
/// be kept without widening access refuses it, before anything is written.
ErrorNumber startReplacement(const wchar_t* target, const FormerFile& former, HANDLE& file);

/// Whether `file` is a replacement's; a lost write keeps it from its target.
bool isReplacement(HANDLE file);
void noteLostWrite(HANDLE file);

/// writeBlock for a replacement's file, in whole pages (whole_pages.h).
ErrorNumber writeReplacement(HANDLE file, const uint8_t* bytes, uint16_t count, uint16_t& taken);

/// Writes what it held back, flushes it, gives it the former's attributes and
/// puts it in place; one that lost a write, or that cannot be put in place, is
/// deleted.
ErrorNumber finishReplacement(HANDLE file);

/// Deletes every replacement not yet in place (the way out).
void abandonAll();

}  // namespace platform::windows
