// DOS file services over the int 21h seam: opening, output that loses nothing
// (a unique file, committed, then two renames), block transfers through the
// bounce buffer when DOS cannot reach the caller's bytes, closing, devices.
#include "platform/dos/files.h"

#include "platform/dos/dos.h"
#include "platform/dos/interrupts.h"

namespace platform::dos {
namespace {

constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kDirectory = 0x10;
constexpr uint16_t kDeviceBit = 0x80;
constexpr ErrorNumber kInvalidFunction = 1;  // DOS before 3.3 has no commit

ErrorNumber finished(ErrorNumber error) {
  serviceDone();
  return error;
}

ErrorNumber onName(uint8_t function, uint8_t subfunction, const uint8_t* name, Registers& r) {
  r = withFunction(function, subfunction);
  r.address = name;
  return call(r);
}

ErrorNumber onHandle(uint8_t function, Handle handle) {
  Registers r = withFunction(function);
  r.bx = handle;
  return call(r);
}

ErrorNumber deleteFile(const uint8_t* name) {
  Registers r;
  return onName(kDelete, 0, name, r);
}

ErrorNumber renameFile(const uint8_t* from, const uint8_t* to) {
  Registers r = withFunction(kRename);
  r.address = from;
  r.secondAddress = to;
  return call(r);
}

// ---- Output that loses nothing.
//
// The new content goes to a unique file in the target's directory, which is
// committed and closed; then the former target moves aside to a second unique
// name, the new file takes the target's name, and the former is deleted. At no
// moment is the former content nowhere. Each step is recorded when done, so
// that a stop at any point (the real-mode Ctrl-C comes inside a DOS call, before
// it acts) puts everything back as it was or finishes the job.

constexpr int kMaxReplacements = 2;
constexpr uint32_t kPathBytes = 256 + 16;  // a name and what 5Ah appends

enum class Stage : uint8_t {
  free,
  writing,      ///< the unique file is open
  written,      ///< committed and closed
  placeholder,  ///< the second unique name exists as an empty file, perhaps still open
  asideFree,    ///< the second name is known and free again
  formerAside,  ///< the former target lives under the second name
  placed,       ///< the new file has the target's name
};

struct Replacement {
  Stage stage;
  bool damaged;  ///< a write failed or fell short: never put in place
  bool formerMoved;
  Handle handle;  ///< the new file's while it is written, then the placeholder's
  uint8_t target[kPathBytes];
  uint8_t fresh[kPathBytes];  ///< the new file's unique name
  uint8_t aside[kPathBytes];  ///< where the former target waits
};
Replacement replacements[kMaxReplacements] = {};

Replacement* openReplacement(Handle handle) {
  for (Replacement& r : replacements)
    if (r.stage == Stage::writing && r.handle == handle) return &r;
  return nullptr;
}

uint32_t lengthOf(const uint8_t* name) {
  uint32_t length = 0;
  while (name[length]) ++length;
  return length;
}

// The target's directory as 5Ah wants it: ending in a backslash. A bare name or
// a drive alone means the current directory there (".\"), not the root.
bool putDirectoryOf(const uint8_t* target, uint8_t (&into)[kPathBytes]) {
  uint32_t length = lengthOf(target);
  uint32_t keep = 0;
  for (uint32_t i = 0; i < length; ++i)
    if (target[i] == '\\' || target[i] == '/' || target[i] == ':') keep = i + 1;
  if (keep + 2 + 14 > kPathBytes) return false;
  __builtin_memcpy(into, target, keep);
  if (keep == 0 || target[keep - 1] == ':') {
    into[keep++] = '.';
    into[keep++] = '\\';
  }
  __builtin_memset(into + keep, 0, kPathBytes - keep);
  return true;
}

ErrorNumber createUnique(uint8_t (&path)[kPathBytes], Handle& handle) {
  Registers r;
  if (ErrorNumber refused = onName(kCreateUnique, 0, path, r)) return refused;
  handle = r.ax;
  return 0;
}

// The target must be a file that may be written, or nothing yet; a device is
// written directly (`device` gets its handle). A read-only file or a directory
// is refused as 3Ch would refuse it.
ErrorNumber examine(const uint8_t* name, Handle& device) {
  Registers r;
  if (onName(kAttributes, 0x00, name, r) == 0 && (r.cx & (kReadOnly | kDirectory))) return kAccessDenied;
  ErrorNumber refused = onName(kOpen, 0x01, name, r);  // write only
  if (refused == kFileNotFound) return 0;
  if (refused) return refused;
  if (isCharacterDevice(r.ax)) {
    device = r.ax;
    return 0;
  }
  onHandle(kClose, r.ax);
  return 0;
}

ErrorNumber startReplacement(const uint8_t* name, Handle& handle) {
  Handle device = kStandardInput;
  if (ErrorNumber refused = examine(name, device)) return refused;
  if (device != kStandardInput) {
    handle = device;
    return 0;
  }

  Replacement* slot = nullptr;
  for (Replacement& r : replacements)
    if (r.stage == Stage::free) slot = &r;
  if (!slot) return kTooManyOpenFiles;
  uint32_t length = lengthOf(name);
  if (length >= kPathBytes || !putDirectoryOf(name, slot->fresh)) return kPathNotFound;
  if (ErrorNumber refused = createUnique(slot->fresh, slot->handle)) return refused;
  __builtin_memcpy(slot->target, name, length + 1);
  putDirectoryOf(name, slot->aside);
  slot->damaged = false;
  slot->formerMoved = false;
  slot->stage = Stage::writing;
  handle = slot->handle;
  return 0;
}

void discardFresh(Replacement& r) {
  deleteFile(r.fresh);
  r.stage = Stage::free;
}

// Moves the former target aside, puts the new file in its place, deletes the former.
ErrorNumber placeFresh(Replacement& r) {
  if (ErrorNumber refused = createUnique(r.aside, r.handle)) return refused;
  r.stage = Stage::placeholder;
  onHandle(kClose, r.handle);
  if (ErrorNumber refused = deleteFile(r.aside)) return refused;
  r.stage = Stage::asideFree;

  // The renames are the commit point. An interrupt noted before them ends the
  // run here, with the former in place; from here on none changes the outcome,
  // so a run that replaced CONTROL.ALT never ends as interrupted.
  serviceDone();
  ignoreInterrupt();
  ErrorNumber moved = renameFile(r.target, r.aside);
  if (moved != 0 && moved != kFileNotFound) return moved;
  if (moved == 0) {
    r.formerMoved = true;
    r.stage = Stage::formerAside;
  }
  if (ErrorNumber refused = renameFile(r.fresh, r.target)) return refused;
  r.stage = Stage::placed;
  if (r.formerMoved) deleteFile(r.aside);  // the new file is in place: a leftover costs no data
  r.stage = Stage::free;
  return 0;
}

// Undoes or finishes whatever a replacement had reached.
void abandon(Replacement& r) {
  switch (r.stage) {
    case Stage::free:
      return;
    case Stage::writing:
      onHandle(kClose, r.handle);
      break;
    case Stage::placeholder:
      onHandle(kClose, r.handle);  // refused when it was closed already
      deleteFile(r.aside);
      break;
    case Stage::formerAside:
      renameFile(r.aside, r.target);
      break;
    case Stage::placed:
      if (r.formerMoved) deleteFile(r.aside);
      r.stage = Stage::free;
      return;
    case Stage::written:
    case Stage::asideFree:
      break;
  }
  discardFresh(r);
}

ErrorNumber finishReplacement(Replacement& r) {
  ErrorNumber error = 0;
  if (!r.damaged) {
    error = onHandle(kCommit, r.handle);
    if (error == kInvalidFunction) error = 0;  // the close below writes everything through anyway
  }
  ErrorNumber closed = onHandle(kClose, r.handle);
  if (error == 0) error = closed;
  r.stage = Stage::written;
  if (r.damaged || error != 0) {
    discardFresh(r);  // a lost write was reported when it happened
    return error;
  }
  error = placeFresh(r);
  if (error != 0) abandon(r);
  return error;
}

// ---- Block transfers. DOS addresses only the first MiB: bytes above it go
// through the bounce buffer, a piece at a time.

// One call of 3Fh or 40h; `moved` what it moved.
ErrorNumber transferOnce(uint8_t function, Handle handle, uint8_t* at, uint16_t count, uint16_t& moved) {
  Registers r = withFunction(function);
  r.bx = handle;
  r.cx = count;
  r.address = at;
  ErrorNumber refused = call(r);
  moved = refused ? 0 : r.ax;
  return refused;
}

ErrorNumber transferBlock(uint8_t function, Handle handle, uint8_t* at, uint16_t count, uint16_t& moved) {
  moved = 0;
  if (count == 0) return 0;  // never a write of 0 bytes: 40h would cut the file there
  if (machine.reachable(at, count)) return transferOnce(function, handle, at, count, moved);
  while (moved < count) {
    uint16_t want = static_cast<uint16_t>(count - moved) < machine.bounceBytes ? static_cast<uint16_t>(count - moved)
                                                                              : machine.bounceBytes;
    if (function == kWrite) __builtin_memcpy(machine.bounce, at + moved, want);
    uint16_t piece = 0;
    if (ErrorNumber refused = transferOnce(function, handle, machine.bounce, want, piece)) return refused;
    if (function == kRead && piece > 0) __builtin_memcpy(at + moved, machine.bounce, piece);
    moved = static_cast<uint16_t>(moved + piece);
    if (piece < want) break;
  }
  return 0;
}

}  // namespace

ErrorNumber openExisting(const uint8_t* name, Handle& handle) {
  Registers r;
  ErrorNumber refused = onName(kOpen, 0x00, name, r);
  if (!refused) handle = r.ax;
  return finished(refused);
}

ErrorNumber createFile(const uint8_t* name, Handle& handle) { return finished(startReplacement(name, handle)); }

ErrorNumber readBlock(Handle handle, uint8_t* into, uint16_t capacity, uint16_t& delivered) {
  return finished(transferBlock(kRead, handle, into, capacity, delivered));
}

ErrorNumber writeBlock(Handle handle, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
  ErrorNumber error = transferBlock(kWrite, handle, const_cast<uint8_t*>(bytes), count, taken);
  if (Replacement* r = openReplacement(handle); r && (error != 0 || taken < count)) r->damaged = true;
  return finished(error);
}

ErrorNumber closeHandle(Handle handle) {
  if (Replacement* r = openReplacement(handle)) return finished(finishReplacement(*r));
  return finished(onHandle(kClose, handle));
}

bool isCharacterDevice(Handle handle) {
  Registers r = withFunction(kDeviceControl, 0x00);
  r.bx = handle;
  return call(r) == 0 && (r.dx & kDeviceBit) != 0;
}

void abandonReplacements() {
  for (Replacement& r : replacements) abandon(r);
}

}  // namespace platform::dos
