// The new CONTROL.ALT keeps the former's security, as ReplaceFileW kept it: its
// DACL, and its owner and group where the process may set them; never wider access.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform::windows {

/// Room for any owner, group and DACL: an ACL holds 65,535 bytes at most, a SID 68.
constexpr DWORD kSecurityBytes = 66 * 1024;

/// A file's owner, group and DACL, self-relative, as the system gives them.
struct Security {
  bool known;         ///< read from the file
  ErrorNumber error;  ///< why not
  alignas(8) uint8_t bytes[kSecurityBytes];
};

/// Reads the security of `file`, open with READ_CONTROL (which writing includes).
void readSecurity(HANDLE file, Security& security);

/// What the new file is to be created with, for `former` (nullptr: no former
/// file): nothing, so that it takes its folder's inheritance as any new file,
/// except under wine (security.cpp).
LPSECURITY_ATTRIBUTES securityAtCreation(const Security* former);

/// Completes what the creation began (under wine, the owner's read and write),
/// before anything is written; makes no call that looks for a Ctrl-C.
void finishCreation(HANDLE file);

/// Gives `file`, created as securityAtCreation says, with WRITE_DAC and
/// WRITE_OWNER, the former's security: 0, or why it cannot without granting
/// someone what the former does not. Without a former file (nullptr) there is
/// nothing to keep: 0.
ErrorNumber keepSecurity(HANDLE file, const Security* former);

}  // namespace platform::windows
