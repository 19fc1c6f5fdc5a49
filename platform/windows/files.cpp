// Windows file services behind platform.h.
//
// Divisions: handles; opening for reading; replacing files (written under a
// unique new name in the target's folder, flushed, then put in place with
// ReplaceFileW, or MoveFileExW when there is no former file); reading, writing
// and closing; devices. Error numbers are GetLastError's, as they are.
#include <windows.h>

#include "platform/characters.h"
#include "platform/platform.h"
#include "platform/windows/win32.h"

namespace platform {

const ErrorNumber kNameTooLong = ERROR_FILENAME_EXCED_RANGE;

namespace {

using windows::inSystem;
using windows::systemCalls;

// A number beyond 16 bits would be cut to another: it is reported as a general failure.
ErrorNumber lastError() {
  DWORD error = GetLastError();
  return error <= 0xFFFF ? static_cast<ErrorNumber>(error) : static_cast<ErrorNumber>(ERROR_GEN_FAILURE);
}

// ---- Handles: 0 to 2 are the standard ones, then a slot each.
constexpr int kSlots = 8;
constexpr Handle kFirstSlot = kLastStandardHandle + 1;
HANDLE slots[kSlots] = {};

// Names as Windows takes them: UTF-16, with room for a folder, a leaf and the
// unique part beside the 255 bytes of UTF-8 a name may hold.
constexpr size_t kPathUnits = 300;
using WidePath = wchar_t[kPathUnits];

bool widen(const uint8_t* name, WidePath& wide) {
  return utf8ToUtf16(name, reinterpret_cast<uint16_t*>(wide), kPathUnits);
}

// Input may be replaced while it is read (the output over its own input), so
// every kind of sharing is granted; the output's checks ask the same of others.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ---- Replacing files.

constexpr int kMaxReplacements = 2;
constexpr wchar_t kTemporaryLeaf[] = L".namefit-";
constexpr int kRandomLetters = 6;
constexpr int kNameAttempts = 100;

struct Replacement {
  bool inUse;            ///< from the new file's creation until it is in place or removed
  HANDLE file;           ///< the new file while it is open, then INVALID_HANDLE_VALUE
  bool damaged;          ///< a write failed or fell short: never put in place
  bool formerExists;     ///< a file had the target's name when the output was created
  WidePath target;       ///< the name it takes
  WidePath temporary;    ///< where it is written meanwhile
};
Replacement replacements[kMaxReplacements] = {};

Replacement* replacementOf(HANDLE file) {
  for (Replacement& r : replacements)
    if (r.inUse && r.file == file) return &r;
  return nullptr;
}

Replacement* freeReplacement() {
  for (Replacement& r : replacements)
    if (!r.inUse) return &r;
  return nullptr;
}

size_t lengthOf(const wchar_t* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

size_t folderLength(const wchar_t* path) {
  size_t keep = 0;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') keep = i + 1;
  return keep;
}

uint64_t nameSeed = 0;

// Letters for a name no other run is likely to pick; not a secret.
void putRandomLetters(wchar_t* at) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // case-blind names
  if (nameSeed == 0) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    nameSeed = (static_cast<uint64_t>(now.QuadPart) << 20 ^ static_cast<uint64_t>(GetCurrentProcessId()) << 40 ^
                reinterpret_cast<uintptr_t>(&nameSeed)) |
               1;
  }
  for (int i = 0; i < kRandomLetters; ++i) {
    nameSeed ^= nameSeed << 13;
    nameSeed ^= nameSeed >> 7;
    nameSeed ^= nameSeed << 17;
    at[i] = static_cast<wchar_t>(kLetters[nameSeed % (sizeof kLetters - 1)]);
  }
  at[kRandomLetters] = 0;
}

ErrorNumber makeTemporary(Replacement& slot) {
  size_t keep = folderLength(slot.target);
  if (keep + lengthOf(kTemporaryLeaf) + kRandomLetters + 1 > kPathUnits) return kNameTooLong;
  for (int i = 0; i < kNameAttempts; ++i) {
    for (size_t j = 0; j < keep; ++j) slot.temporary[j] = slot.target[j];
    for (size_t j = 0; kTemporaryLeaf[j]; ++j) slot.temporary[keep + j] = kTemporaryLeaf[j];
    putRandomLetters(slot.temporary + keep + lengthOf(kTemporaryLeaf));
    // Noted before inSystem looks for a Ctrl-C, so that the way out finds it to remove.
    HANDLE file = inSystem([&] {
      HANDLE made = systemCalls.createFile(slot.temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
      slot.file = made;
      slot.inUse = made != INVALID_HANDLE_VALUE;
      return made;
    });
    if (file != INVALID_HANDLE_VALUE) return 0;
    ErrorNumber error = lastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return ERROR_FILE_EXISTS;
}

void discard(Replacement& r) {
  if (r.file != INVALID_HANDLE_VALUE) systemCalls.closeHandle(r.file);
  systemCalls.deleteFile(r.temporary);
  r.inUse = false;
}

// The former keeps its attributes, security and creation time through
// ReplaceFileW; a name free until now is taken by a move written through.
// Either finds the other's case if the target came or went meanwhile.
bool putInPlace(const Replacement& r) {
  auto replace = [&] { return systemCalls.replaceFile(r.target, r.temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr); };
  auto move = [&] { return systemCalls.moveFileEx(r.temporary, r.target, MOVEFILE_WRITE_THROUGH); };
  if (r.formerExists) return replace() || (GetLastError() == ERROR_FILE_NOT_FOUND && move());
  return move() || ((GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) && replace());
}

// The replacement is the commit point: from its start the run ends as the
// file says. Until then the slot is taken, so a way out finds what to remove.
ErrorNumber finishReplacement(Replacement& r) {
  ErrorNumber error = 0;
  if (!r.damaged && !inSystem([&] { return systemCalls.flushFileBuffers(r.file); })) error = lastError();
  HANDLE file = r.file;
  r.file = INVALID_HANDLE_VALUE;
  if (!inSystem([&] { return systemCalls.closeHandle(file); }) && error == 0) error = lastError();
  if (!r.damaged && error == 0) {
    windows::commitOutcome();
    if (putInPlace(r)) {
      r.inUse = false;
      return 0;
    }
    error = lastError();
  }
  discard(r);  // a lost write was reported when it happened
  return error;
}

// The target as it is now: a device is written directly (`device` gets it); a
// disk file must open for writing, which a folder or a program holding it
// without sharing refuses; a read-only attribute is refused the same way (as
// root, wine would open it); a missing name is free.
ErrorNumber examineTarget(const wchar_t* target, bool& exists, HANDLE& device) {
  device = nullptr;
  DWORD attributes = systemCalls.getFileAttributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  HANDLE file = inSystem([&] {
    return systemCalls.createFile(target, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  });
  if (file == INVALID_HANDLE_VALUE) {
    ErrorNumber error = lastError();
    exists = false;
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  }
  exists = true;
  if (inSystem([&] { return systemCalls.getFileType(file); }) != FILE_TYPE_DISK) {
    device = file;
    return 0;
  }
  inSystem([&] { return systemCalls.closeHandle(file); });
  return 0;
}

ErrorNumber keep(HANDLE file, Handle& handle) {
  if (windows::takeHandle(file, handle)) return 0;
  inSystem([&] { return systemCalls.closeHandle(file); });
  return ERROR_TOO_MANY_OPEN_FILES;
}

}  // namespace

namespace windows {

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

ErrorNumber openExisting(const uint8_t* name, Handle& handle) {
  WidePath wide;
  if (!widen(name, wide)) return kNameTooLong;
  HANDLE file = inSystem([&] {
    return systemCalls.createFile(wide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  if (file == INVALID_HANDLE_VALUE) return lastError();
  return keep(file, handle);
}

ErrorNumber createFile(const uint8_t* name, Handle& handle) {
  Replacement* slot = freeReplacement();
  if (!slot) return ERROR_TOO_MANY_OPEN_FILES;
  WidePath typed;
  if (!widen(name, typed)) return kNameTooLong;
  // Whole paths: the unique name and the replacement do not depend on the current folder.
  DWORD length = systemCalls.getFullPathName(typed, kPathUnits, slot->target, nullptr);
  if (length == 0) return lastError();
  if (length >= kPathUnits) return kNameTooLong;
  bool exists = false;
  HANDLE device = nullptr;
  if (ErrorNumber refused = examineTarget(slot->target, exists, device)) return refused;
  if (device) return keep(device, handle);
  slot->damaged = false;
  slot->formerExists = exists;
  if (ErrorNumber refused = makeTemporary(*slot)) return refused;
  if (windows::takeHandle(slot->file, handle)) return 0;
  discard(*slot);
  return ERROR_TOO_MANY_OPEN_FILES;
}

ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered) {
  DWORD got = 0;
  BOOL read = inSystem([&] { return systemCalls.readFile(windows::win32Handle(handle), into, capacity, &got, nullptr); });
  delivered = read ? static_cast<uint16_t>(got) : 0;
  if (read) return 0;
  ErrorNumber error = lastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : error;  // a pipe's writer has gone: its end
}

ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  if (handle == kStandardOutput && windows::writesToConsole()) return windows::writeToConsole(bytes, count, taken);
  HANDLE file = windows::win32Handle(handle);
  DWORD put = 0;
  BOOL written = inSystem([&] { return systemCalls.writeFile(file, bytes, count, &put, nullptr); });
  taken = written ? static_cast<uint16_t>(put) : 0;
  ErrorNumber error = written ? 0 : lastError();
  if (Replacement* r = replacementOf(file); r && (error != 0 || taken < count)) r->damaged = true;
  return error;
}

bool meansDiskFull(ErrorNumber error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

ErrorNumber closeHandle(Handle handle) {
  HANDLE file = windows::win32Handle(handle);
  windows::freeHandle(handle);
  if (Replacement* r = replacementOf(file)) return finishReplacement(*r);
  return inSystem([&] { return systemCalls.closeHandle(file); }) ? 0 : lastError();
}

bool isCharacterDevice(Handle handle) {
  HANDLE file = windows::win32Handle(handle);
  return inSystem([&] { return systemCalls.getFileType(file); }) == FILE_TYPE_CHAR;
}

// Only the main thread comes here (the way out), so no write can race the removal.
void abandonReplacements() {
  for (Replacement& r : replacements)
    if (r.inUse) discard(r);
}

}  // namespace platform
