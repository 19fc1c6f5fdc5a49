// The replacing file: CREATE_NEW under a unique name in the target's folder
// with FILE_FLAG_DELETE_ON_CLOSE, so that the system deletes it when its
// handles close, however the process ends, from the moment it exists. A second
// handle, opened at once, takes it over at the commit: the first one closes
// (the file is then to be deleted as the second closes), the second unmarks it
// and it is moved over the target; a move refused marks it again. Only a kill
// between the unmark and the move could leave it: a few microseconds (under
// wine not even then: the first handle's deletion goes by the name the file
// had). Before anything is written it takes the former's encryption and
// security (security.h), or the replacement is refused.
#include "platform/windows/replacement.h"

#include "platform/name_letters.h"
#include "platform/windows/long_paths.h"
#include "platform/windows/whole_pages.h"
#include "platform/windows/win32.h"

namespace platform::windows {
namespace {

constexpr int kMaxReplacements = 2;
constexpr wchar_t kTemporaryLeaf[] = L".namefit-";
constexpr int kNameAttempts = 100;
// What the new file takes over from the former; being new, it is also to be archived.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// WRITE_DAC and WRITE_OWNER to give it the former's security; where a new file
// is not granted them, it is made without and keeps what it can (security.h).
constexpr DWORD kNewFileAccess = GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kPlainAccess = GENERIC_WRITE | DELETE;

struct Replacement {
  bool inUse;          ///< from the new file's creation until it is in place or deleted
  HANDLE file;         ///< written through; deletes the file as it closes
  HANDLE keeper;       ///< the second handle, which puts the file in place
  bool damaged;        ///< a write failed or fell short: never put in place
  bool deletesItself;  ///< the system deletes it when the handles close
  WholePages pages;    ///< how it is written
  FormerFile former;
  wchar_t target[kPathUnits];     ///< the name it takes
  wchar_t temporary[kPathUnits];  ///< where it is written meanwhile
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

platform::NameLetters nameLetters = {};

void putRandomLetters(wchar_t* at) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  platform::seedNameLetters(nameLetters, static_cast<uint64_t>(now.QuadPart) << 20 ^
                                             static_cast<uint64_t>(GetCurrentProcessId()) << 40 ^
                                             reinterpret_cast<uintptr_t>(&nameLetters));
  uint8_t letters[platform::kNameLetters];
  platform::drawNameLetters(nameLetters, letters);
  for (int i = 0; i < platform::kNameLetters; ++i) at[i] = letters[i];
  at[platform::kNameLetters] = 0;
}

// An encrypted former (EFS) has an encrypted successor, or none: its text is
// for its user alone, whoever else may open the file.
bool encrypted(const FormerFile& former) { return former.exists && (former.attributes & FILE_ATTRIBUTE_ENCRYPTED); }

ErrorNumber keepEncryption(const Replacement& r) {
  if (!encrypted(r.former)) return 0;
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!inSystem([&] { return systemCalls.getFileInformationByHandle(r.file, &information); })) return lastError();
  return information.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED ? 0 : ERROR_ENCRYPTION_FAILED;
}

// Created in one step of inSystem, deleting itself from the start: a Ctrl-C
// is looked for only after it, and the slot says by then what the way out has
// to remove. The second handle needs only DELETE, which the move needs too.
ErrorNumber makeTemporary(Replacement& slot, LPSECURITY_ATTRIBUTES security) {
  size_t keep = folderLength(reinterpret_cast<const uint16_t*>(slot.target));
  if (keep + lengthOf(kTemporaryLeaf) + platform::kNameLetters + 1 > kPathUnits) return kNameTooLong;
  for (int i = 0; i < kNameAttempts; ++i) {
    for (size_t j = 0; j < keep; ++j) slot.temporary[j] = slot.target[j];
    for (size_t j = 0; kTemporaryLeaf[j]; ++j) slot.temporary[keep + j] = kTemporaryLeaf[j];
    putRandomLetters(slot.temporary + keep + lengthOf(kTemporaryLeaf));
    HANDLE file = inSystem([&] {
      DWORD flags = (encrypted(slot.former) ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL) |
                    FILE_FLAG_DELETE_ON_CLOSE;
      HANDLE made =
          systemCalls.createFile(slot.temporary, kNewFileAccess, kShareAll, security, CREATE_NEW, flags, nullptr);
      if (made == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        made = systemCalls.createFile(slot.temporary, kPlainAccess, kShareAll, security, CREATE_NEW, flags, nullptr);
      DWORD error = GetLastError();
      slot.file = made;
      slot.inUse = slot.deletesItself = made != INVALID_HANDLE_VALUE;
      SetLastError(error);
      return made;
    });
    if (file != INVALID_HANDLE_VALUE) return 0;
    ErrorNumber error = lastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return ERROR_FILE_EXISTS;
}

ErrorNumber openKeeper(Replacement& r) {
  r.keeper = inSystem([&] {
    return systemCalls.createFile(r.temporary, DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  });
  return r.keeper == INVALID_HANDLE_VALUE ? lastError() : 0;
}

// One that could not be marked again after a refused move is deleted by name.
void discard(Replacement& r) {
  if (r.keeper != INVALID_HANDLE_VALUE) systemCalls.closeHandle(r.keeper);
  if (r.file != INVALID_HANDLE_VALUE) systemCalls.closeHandle(r.file);
  if (!r.deletesItself) systemCalls.deleteFile(r.temporary);
  r.inUse = false;
}

// The former's hidden and system attributes and its creation time, as
// ReplaceFileW would keep them. A file system that keeps neither takes the file all the same.
void keepFormer(const Replacement& r) {
  if (!r.former.exists) return;
  FILE_BASIC_INFO basic = {};
  basic.CreationTime.LowPart = r.former.created.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(r.former.created.dwHighDateTime);
  DWORD kept = r.former.attributes & kKeptAttributes;
  basic.FileAttributes = kept ? kept | FILE_ATTRIBUTE_ARCHIVE : 0;  // 0 leaves them as they are
  inSystem([&] { return systemCalls.setFileInformationByHandle(r.file, FileBasicInfo, &basic, sizeof basic); });
}

// The first handle closed, the file is to be deleted as the keeper closes,
// until the keeper unmarks it. MoveFileExW renames over the target in one
// step, whether a former exists or not, and finds the file by name while the
// keeper stays open; one refused because another holds the target is tried again.
ErrorNumber putInPlace(Replacement& r) {
  systemCalls.closeHandle(r.file);
  r.file = INVALID_HANDLE_VALUE;
  for (int attempt = 1;; ++attempt) {
    if (!markForDeletion(r.keeper, false)) return lastError();
    r.deletesItself = false;
    if (systemCalls.moveFileEx(r.temporary, r.target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    ErrorNumber error = lastError();
    r.deletesItself = markForDeletion(r.keeper, true);
    if (attempt == kBusyAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return error;
    Sleep(kBusyPauseMilliseconds);
  }
}

}  // namespace

ErrorNumber startReplacement(const wchar_t* target, const FormerFile& former, HANDLE& file) {
  Replacement* slot = freeReplacement();
  if (!slot) return ERROR_TOO_MANY_OPEN_FILES;
  size_t length = lengthOf(target);
  if (length >= kPathUnits) return kNameTooLong;
  for (size_t i = 0; i <= length; ++i) slot->target[i] = target[i];
  slot->keeper = INVALID_HANDLE_VALUE;  // opened once the file has its security
  slot->damaged = false;
  startWholePages(slot->pages);
  slot->former = former;
  ErrorNumber refused = makeTemporary(*slot, securityAtCreation(former.security));
  if (refused) return refused;
  finishCreation(slot->file);
  refused = keepEncryption(*slot);
  if (!refused) refused = keepSecurity(slot->file, former.security);
  if (!refused) refused = openKeeper(*slot);
  if (refused) {
    discard(*slot);
    return refused;
  }
  file = slot->file;
  return 0;
}

bool isReplacement(HANDLE file) { return replacementOf(file) != nullptr; }

void noteLostWrite(HANDLE file) {
  if (Replacement* r = replacementOf(file)) r->damaged = true;
}

ErrorNumber writeReplacement(HANDLE file, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  Replacement& r = *replacementOf(file);
  return writeWholePages(r.pages, r.file, r.temporary, bytes, count, taken);
}

// The move is the commit point: from its start the run ends as the file says.
// Until then the slot is taken, so a way out finds what to remove. After it the
// keeper's close cannot undo anything: the bytes were flushed before.
ErrorNumber finishReplacement(HANDLE file) {
  Replacement* r = replacementOf(file);
  if (!r) return ERROR_INVALID_HANDLE;
  if (r->damaged) {
    discard(*r);  // a lost write was reported when it happened
    return 0;
  }
  if (ErrorNumber error = writeHeldPage(r->pages, r->file)) {
    discard(*r);  // its last bytes are lost: never put in place
    return error;
  }
  if (!inSystem([&] { return systemCalls.flushFileBuffers(r->file); })) {
    ErrorNumber error = lastError();
    discard(*r);
    return error;
  }
  keepFormer(*r);
  commitOutcome();
  if (ErrorNumber error = putInPlace(*r)) {
    discard(*r);
    return error;
  }
  systemCalls.closeHandle(r->keeper);
  r->inUse = false;
  return 0;
}

// Only the main thread comes here (the way out), so no write can race the removal.
void abandonAll() {
  for (Replacement& r : replacements)
    if (r.inUse) discard(r);
}

}  // namespace platform::windows
