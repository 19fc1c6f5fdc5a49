// Windows file services behind platform.h.
//
// Divisions: handles; whole names; opening for reading; creating (a device is
// written directly, a disk file through a replacement, replacement.h);
// reading, writing and closing; devices. Error numbers are GetLastError's, as
// they are. Every name goes to the system as a whole \\?\ path, so that no
// length limit but the system's own 32,767 units applies.
#include <windows.h>

#include "platform/characters.h"
#include "platform/platform.h"
#include "platform/windows/long_paths.h"
#include "platform/windows/replacement.h"
#include "platform/windows/win32.h"

namespace platform {

const ErrorNumber kNameTooLong = ERROR_FILENAME_EXCED_RANGE;
// Every name Windows could take is kept whole: its UTF-16 fits a \\?\ path.
static_assert(kLongestName == (windows::kPathUnits - 1) * 3,
              "the build's NAMEFIT_LONGEST_NAME is 32,767 units of UTF-8");

namespace {

using windows::inSystem;
using windows::kBusyAttempts;
using windows::kBusyPauseMilliseconds;
using windows::kPathUnits;
using windows::kShareAll;
using windows::systemCalls;

using windows::lastError;

// ---- Handles: 0 to 2 are the standard ones, then a slot each.
constexpr int kSlots = 8;
constexpr Handle kFirstSlot = kLastStandardHandle + 1;
HANDLE slots[kSlots] = {};

// ---- Whole names. One thread opens files, so the names share these buffers.
using WidePath = wchar_t[kPathUnits];
WidePath typedName;  ///< the name as given, in UTF-16
WidePath fullName;   ///< GetFullPathNameW's
WidePath wholeName;  ///< the \\?\ form of fullName, or a device's own name
WidePath finalName;  ///< the name an existing file has on its disk

uint16_t* units(wchar_t* text) { return reinterpret_cast<uint16_t*>(text); }

void copyPath(WidePath& to, const WidePath& from) {
  for (size_t i = 0; (to[i] = from[i]) != 0; ++i) {}
}

// A device keeps the name it was given: the system knows "NUL" and "CON" by it.
ErrorNumber wholePathOf(RawText name) {
  if (!utf8ToUtf16(name.bytes, name.length, units(typedName), kPathUnits)) return kNameTooLong;
  DWORD length = systemCalls.getFullPathName(typedName, kPathUnits, fullName, nullptr);
  if (length == 0) return lastError();
  if (length >= kPathUnits) return kNameTooLong;
  if (windows::isDevicePath(units(fullName))) {
    copyPath(wholeName, typedName);
    return 0;
  }
  return windows::verbatimPath(units(fullName), units(wholeName), kPathUnits) ? 0 : kNameTooLong;
}

HANDLE openExisting(const wchar_t* name, DWORD access, DWORD share) {
  return inSystem([&] {
    return systemCalls.createFile(name, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  });
}

void closeQuietly(HANDLE file) {
  inSystem([&] { return systemCalls.closeHandle(file); });
}

// The name the file has on its disk: symbolic links and junctions followed (the
// link stays, its target is written, as on Linux; wine shows a Unix link as a
// plain file, but its final path is the target's), the long name for an 8.3
// one and the letter case the file has. Without a final path, the long name.
void nameOnDisk(HANDLE file) {
  DWORD length = inSystem([&] {
    return systemCalls.getFinalPathNameByHandle(file, finalName, kPathUnits, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (length > 0 && length < kPathUnits) return;
  length = inSystem([&] { return systemCalls.getLongPathName(wholeName, finalName, kPathUnits); });
  if (length > 0 && length < kPathUnits) return;
  copyPath(finalName, wholeName);
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool heldByUs(const BY_HANDLE_FILE_INFORMATION* mine) {
  if (!mine) return false;
  DWORD error = GetLastError();
  bool held = false;
  for (HANDLE file : slots) {
    BY_HANDLE_FILE_INFORMATION information;
    held = held || (file && inSystem([&] { return systemCalls.getFileInformationByHandle(file, &information); }) &&
                    sameFile(information, *mine));
  }
  SetLastError(error);
  return held;
}

// Another run may hold the target for a moment while it looks at it, as this
// one does: a refusal for sharing is tried again before it counts, unless the
// holder is this program itself (its input, `mine`).
HANDLE openPatiently(const wchar_t* name, DWORD access, DWORD share, const BY_HANDLE_FILE_INFORMATION* mine) {
  for (int attempt = 1;; ++attempt) {
    HANDLE file = openExisting(name, access, share);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return file;
    if (attempt == kBusyAttempts || heldByUs(mine)) return file;
    Sleep(kBusyPauseMilliseconds);  // the next call looks for a Ctrl-C first
  }
}

// Nothing else may have the file open when it is moved over (Windows, and wine,
// refuse to replace a file in use, whatever it shares): the test opens it for
// deletion sharing nothing. The program's own input does not count: it is
// closed before the output.
ErrorNumber checkReplaceable(const wchar_t* name, const BY_HANDLE_FILE_INFORMATION* mine) {
  HANDLE file = openPatiently(name, DELETE, 0, mine);
  if (file != INVALID_HANDLE_VALUE) {
    closeQuietly(file);
    return 0;
  }
  ErrorNumber error = lastError();
  return error == ERROR_SHARING_VIOLATION && heldByUs(mine) ? 0 : error;
}

// A name that opens to nothing may yet be a symbolic link to a file not
// there: that file is to be made, and the link stays, as on Linux. Where a
// file made by the name lands says it: a probe made so, deleted again, has the
// final name the new file is to take (the name itself where nothing is
// there). Windows follows the link to create; wine shows such a link to no
// call (no attributes, no folder entry, no reparse point), refuses CREATE_NEW
// over it as Linux refuses O_EXCL, and makes its target when opening always.
// A probe shares only deletion, so that another run looking at the name
// waits for it.
constexpr DWORD kProbeAccess = DELETE | FILE_READ_ATTRIBUTES;

// Made new, the probe deletes itself from its creation.
HANDLE makeProbe() {
  return inSystem([&] {
    return systemCalls.createFile(wholeName, kProbeAccess, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  });
}

// Opening always may open a file made by the name since it opened to nothing
// (another run's CONTROL.ALT put in place meanwhile). So the probe is marked
// at once and unmarked when it holds anything (`found`): that file is not the
// probe's to delete. All in one step, so that no Ctrl-C comes between. (Wine
// cannot unmark FILE_FLAG_DELETE_ON_CLOSE; a kill between the creation and
// the mark, two calls, leaves the link's target made, empty.)
HANDLE openProbe(bool& found) {
  return inSystem([&] {
    HANDLE probe = systemCalls.createFile(wholeName, kProbeAccess, FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return probe;
    DWORD error = GetLastError();
    BY_HANDLE_FILE_INFORMATION information = {};
    windows::markForDeletion(probe, true);
    found = systemCalls.getFileInformationByHandle(probe, &information) &&
            (information.nFileSizeHigh != 0 || information.nFileSizeLow != 0);
    if (found) windows::markForDeletion(probe, false);
    SetLastError(error);
    return probe;
  });
}

// 0 with finalName set, or why not; `found` when the name turned out to be a
// file after all, to be examined again.
ErrorNumber whereNewFileLands(bool& found) {
  found = false;
  HANDLE probe = makeProbe();
  if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) probe = openProbe(found);
  if (probe == INVALID_HANDLE_VALUE) return lastError();
  nameOnDisk(probe);
  closeQuietly(probe);
  return 0;
}

windows::Security formerSecurity;  ///< the target's, while its replacement starts

// The target as it is now, so that what would fail at the end fails before
// converting: a device is written directly (`device` gets it); a disk file must
// open for writing, which a folder or a program holding it without sharing
// refuses; a read-only attribute is refused the same way (as root, wine would
// open it); and no other program may hold it open (checkReplaceable). An
// existing file's attributes, creation time and security are noted for its
// successor. A missing name is free, or a link to a missing file (whereNewFileLands).
ErrorNumber examineTarget(windows::FormerFile& former, HANDLE& device) {
  former = {};
  device = nullptr;
  HANDLE file = openPatiently(wholeName, GENERIC_WRITE, kShareAll, nullptr);
  for (int attempt = 1; file == INVALID_HANDLE_VALUE; ++attempt) {
    bool found = false;
    ErrorNumber error = lastError();
    if (error != ERROR_FILE_NOT_FOUND) return error;
    if ((error = whereNewFileLands(found)) || !found) return error;
    if (attempt == kBusyAttempts) return ERROR_SHARING_VIOLATION;  // made and gone again, and again
    file = openPatiently(wholeName, GENERIC_WRITE, kShareAll, nullptr);
  }
  if (inSystem([&] { return systemCalls.getFileType(file); }) != FILE_TYPE_DISK) {
    device = file;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  bool known = inSystem([&] { return systemCalls.getFileInformationByHandle(file, &information); });
  windows::readSecurity(file, formerSecurity);
  nameOnDisk(file);
  closeQuietly(file);
  if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  former = {true, information.dwFileAttributes, information.ftCreationTime, &formerSecurity};
  return checkReplaceable(finalName, known ? &information : nullptr);
}

ErrorNumber keep(HANDLE file, Handle& handle) {
  if (windows::takeHandle(file, handle)) return 0;
  closeQuietly(file);
  return ERROR_TOO_MANY_OPEN_FILES;
}

}  // namespace

namespace windows {

ErrorNumber lastError() {
  DWORD error = GetLastError();
  return error <= 0xFFFF ? static_cast<ErrorNumber>(error) : static_cast<ErrorNumber>(ERROR_GEN_FAILURE);
}

bool markForDeletion(HANDLE file, bool mark) {
  FILE_DISPOSITION_INFO disposition = {mark};
  return systemCalls.setFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

bool takeHandle(HANDLE file, Handle& handle) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i]) continue;
    slots[i] = file;
    handle = static_cast<Handle>(kFirstSlot + i);
    return true;
  }
  return false;
}

HANDLE win32Handle(Handle handle) {
  if (handle == kStandardInput) return GetStdHandle(STD_INPUT_HANDLE);
  if (handle == kStandardOutput) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle < kFirstSlot) return GetStdHandle(STD_ERROR_HANDLE);
  return handle - kFirstSlot < kSlots ? slots[handle - kFirstSlot] : INVALID_HANDLE_VALUE;
}

void freeHandle(Handle handle) {
  if (handle >= kFirstSlot && handle - kFirstSlot < kSlots) slots[handle - kFirstSlot] = nullptr;
}

}  // namespace windows

ErrorNumber openExisting(RawText name, Handle& handle) {
  if (ErrorNumber refused = wholePathOf(name)) return refused;
  HANDLE file = openExisting(wholeName, GENERIC_READ, kShareAll);
  if (file == INVALID_HANDLE_VALUE) return lastError();
  return keep(file, handle);
}

// The replacement takes the name the existing file has on its disk, or the
// whole name given when there is none.
ErrorNumber createFile(RawText name, Handle& handle) {
  if (ErrorNumber refused = wholePathOf(name)) return refused;
  windows::FormerFile former;
  HANDLE device = nullptr;
  if (ErrorNumber refused = examineTarget(former, device)) return refused;
  if (device) return keep(device, handle);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (ErrorNumber refused = windows::startReplacement(finalName, former, file)) return refused;
  if (windows::takeHandle(file, handle)) return 0;
  windows::noteLostWrite(file);
  windows::finishReplacement(file);
  return ERROR_TOO_MANY_OPEN_FILES;
}

ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered) {
  DWORD got = 0;
  HANDLE file = windows::win32Handle(handle);
  BOOL read = inSystem([&] { return systemCalls.readFile(file, into, capacity, &got, nullptr); });
  delivered = read ? static_cast<uint16_t>(got) : 0;
  if (read) return 0;
  ErrorNumber error = lastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : error;  // a pipe's writer has gone: its end
}

// A replacement's file in whole pages; a device, a pipe and the console each
// block as it comes.
ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  if (handle == kStandardOutput && windows::writesToConsole()) return windows::writeToConsole(bytes, count, taken);
  HANDLE file = windows::win32Handle(handle);
  if (windows::isReplacement(file)) {
    ErrorNumber error = windows::writeReplacement(file, bytes, count, taken);
    if (error != 0 || taken < count) windows::noteLostWrite(file);
    return error;
  }
  DWORD put = 0;
  BOOL written = inSystem([&] { return systemCalls.writeFile(file, bytes, count, &put, nullptr); });
  taken = written ? static_cast<uint16_t>(put) : 0;
  return written ? 0 : lastError();
}

bool meansDiskFull(ErrorNumber error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

ErrorNumber closeHandle(Handle handle) {
  HANDLE file = windows::win32Handle(handle);
  windows::freeHandle(handle);
  if (windows::isReplacement(file)) return windows::finishReplacement(file);
  return inSystem([&] { return systemCalls.closeHandle(file); }) ? 0 : lastError();
}

bool isCharacterDevice(Handle handle) {
  HANDLE file = windows::win32Handle(handle);
  return inSystem([&] { return systemCalls.getFileType(file); }) == FILE_TYPE_CHAR;
}

void abandonReplacements() { windows::abandonAll(); }

}  // namespace platform
