// Writing a replacing file in whole pages.
//
// A write of whole pages reaches no further than the plain write of the same
// buffer, so it never meets a full disk sooner; it would meet it later where
// the disk fills inside the part held back. So that is held back only while
// the volume, asked for its room, has room for the whole buffer and a margin
// to spare: the plain write would have taken it all. A volume that fills from
// elsewhere meanwhile fills as it could have just after that write.
#include "platform/windows/whole_pages.h"

#include <cstring>

#include "platform/windows/long_paths.h"
#include "platform/windows/win32.h"

namespace platform::windows {
namespace {

constexpr uint32_t kPageBytes = 4096;
constexpr size_t kStagedBytes = kPageBytes + 0xFFFF;  // a partial page and the largest write
// Room the file system may take beside the bytes (allocation units, the file's
// own records): 1 MiB and a 64th of the room, far more than any keeps.
constexpr uint64_t kRoomMarginBytes = 1u << 20;
constexpr uint64_t kRoomMarginShare = 64;

uint8_t* stagingArea() {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, kStagedBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// Asked of the file's folder (its name cut after the last separator for the
// call) once the file's end passes what was known: usually once a file. A
// volume that cannot say, or that has too little room, has the rest of the
// file as it comes. Outside inSystem, so that no way out is taken while the
// name is cut.
bool roomFor(WholePages& pages, uint64_t end, wchar_t* name) {
  if (end <= pages.roomEnd) return true;
  ULARGE_INTEGER free = {};
  size_t folderUnits = folderLength(reinterpret_cast<const uint16_t*>(name));
  wchar_t cut = name[folderUnits];
  name[folderUnits] = 0;
  bool known = systemCalls.getDiskFreeSpaceEx(name, &free, nullptr, nullptr);
  name[folderUnits] = cut;
  uint64_t margin = kRoomMarginBytes + free.QuadPart / kRoomMarginShare;
  pages.roomEnd = known && free.QuadPart > margin ? pages.written + (free.QuadPart - margin) : 0;
  pages.plain = end > pages.roomEnd;
  return !pages.plain;
}

}  // namespace

void startWholePages(WholePages& pages) {
  pages.written = 0;
  pages.roomEnd = 0;
  pages.fullSize = 0;
  pages.held = 0;
  pages.plain = false;
}

ErrorNumber writeWholePages(WholePages& pages, HANDLE file, wchar_t* name, const uint8_t* bytes, uint16_t count,
                            uint16_t& taken) {
  uint32_t pending = pages.held + count;
  bool full = !pages.plain && pages.fullSize != 0 && count == pages.fullSize && count >= kPageBytes;
  if (pages.fullSize == 0) pages.fullSize = count;
  if (full && !pages.staged) pages.staged = stagingArea();
  full = full && pages.staged && roomFor(pages, pages.written + pending, name);

  uint32_t now = pending;
  if (full) now -= static_cast<uint32_t>((pages.written + pending) % kPageBytes);
  const uint8_t* from = bytes;
  if (pages.held > 0) {
    std::memcpy(pages.staged + pages.held, bytes, count);
    from = pages.staged;
  }
  DWORD put = 0;
  BOOL written = inSystem([&] { return systemCalls.writeFile(file, from, now, &put, nullptr); });
  taken = 0;
  if (!written) return lastError();
  if (put < now) return 0;  // the disk is full
  pages.written += now;
  pages.held = pending - now;
  if (pages.held > 0) std::memmove(pages.staged, from + now, pages.held);
  taken = count;
  return 0;
}

ErrorNumber writeHeldPage(WholePages& pages, HANDLE file) {
  if (pages.held == 0) return 0;
  DWORD put = 0;
  BOOL written = inSystem([&] { return systemCalls.writeFile(file, pages.staged, pages.held, &put, nullptr); });
  ErrorNumber error = written ? 0 : lastError();
  if (meansDiskFull(error) || (written && put < pages.held)) return kShortWriteStatus;
  if (error != 0) return error;
  pages.written += pages.held;
  pages.held = 0;
  return 0;
}

}  // namespace platform::windows
