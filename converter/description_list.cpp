// Loading and reading the description list.
#include "converter/description_list.h"

#include "converter/file_buffer.h"
#include "converter/messages.h"
#include "converter/name_index.h"
#include "textio/console.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_input.h"
#include "textio/line_output.h"
#include "textio/memory.h"
#include "textio/run.h"

namespace converter {

using namespace textio;

namespace {

struct DescriptionList {
  int32_t lastLineIndex;           ///< zero-based index of the last line read; -1 before the first
  uint8_t* blocks[kBlockCount];    ///< kBlockSlots slots each
};
DescriptionList list = {-1, {}};

LineFile descriptionFile = {};

struct SlotPlace {
  uint32_t block;
  uint32_t slot;
};

// Block 1 holds lines 0 to 16020; blocks 2 to 4 hold 16020 lines each after it.
SlotPlace placeOf(uint32_t index) {
  constexpr uint32_t kFirstBlockLines = kBlockBounds[0] + 1;
  constexpr uint32_t kLaterBlockLines = kBlockBounds[1] - kBlockBounds[0];
  static_assert(kBlockBounds[2] - kBlockBounds[1] == kLaterBlockLines);
  static_assert(kBlockBounds[3] - kBlockBounds[2] == kLaterBlockLines);
  if (index < kFirstBlockLines) return {0, index};
  uint32_t later = index - kFirstBlockLines;
  return {1 + later / kLaterBlockLines, later % kLaterBlockLines};
}

void acquireBlocks() {
  for (uint8_t*& block : list.blocks) {
    block = acquireMemory(kBlockSlots * kSlotBytes);
    // Not filled: a slot is read only once its line is stored (filledSlots).
  }
}

void storeLine(uint32_t index, TextView line) {
  uint8_t* stored = acquireMemory(line.length + 1);
  stored[0] = static_cast<uint8_t>(line.length);
  copyStoredLine(stored + 1, line.bytes, line.length);
  uint32_t offset = platform::heapOffsetOf(stored);
  SlotPlace at = placeOf(index);
  copyBytes(list.blocks[at.block] + at.slot * kSlotBytes, reinterpret_cast<const uint8_t*>(&offset), kSlotBytes);
}

[[noreturn]] void stopForLowMemory(TextView fileName) {
  writeText(Console, text("\r\n"));
  writeAboutFile(text("Not enough RAM to process: "), fileName);
  endLine(Console);
  IoCheck();
  writeText(Console, text("Program ABORTED while loading line: "));
  writeInteger(Console, list.lastLineIndex);
  writeText(Console, text("\r\n"));
  endLine(Console);
  IoCheck();
  stopRun(kExitLowMemory);
}

}  // namespace

namespace {

// The run's loading; for the check, without the progress line, and where
// memory runs low loading stops rather than the run.
LoadEnd loadLines(TextView fileName, uint8_t* buffer, bool forCheck) {
  list.lastLineIndex = -1;
  acquireBlocks();

  // The user's own file: lines may end in LF alone, as editors here write them.
  bindFile(descriptionFile, fileName, buffer, kFileBufferSize, LineEnds::carriageReturnOrLineFeed);
  openOrStop(descriptionFile, openForReading, text("Unable to open conference description file: "), fileName);

  if (!forCheck) announceLoading(fileName);

  LoadEnd end = LoadEnd::wholeFile;
  BoundedText<255> spare;  // for a line across a refill; the others are copied once, from the buffer
  for (;;) {
    bool ended = atEnd(descriptionFile);
    IoCheck();
    if (ended || list.lastLineIndex > kLastStoredIndex) break;
    // readLine and skipLine as one operation, the line left where it lies
    TextView line = readAndSkipLineInPlace(descriptionFile, spare);
    IoCheck();
    list.lastLineIndex++;
    if (platform::totalFreeMemory() < kLowMemoryGuard) {
      if (!forCheck) stopForLowMemory(fileName);
      list.lastLineIndex--;  // the line just read is not stored
      end = LoadEnd::lowMemory;
      break;
    }
    if (list.lastLineIndex <= kLastStoredIndex) storeLine(static_cast<uint32_t>(list.lastLineIndex), line);
    // else: the one line past the limit, read and counted but not kept
  }
  if (list.lastLineIndex > kLastStoredIndex) end = LoadEnd::lineLimit;

  closeFile(descriptionFile);
  IoCheck();
  prepareNameIndex();  // from what the heap has left: where loading stopped does not move
  return end;
}

}  // namespace

void loadDescriptions(TextView fileName, uint8_t* buffer) { loadLines(fileName, buffer, false); }

LoadEnd loadDescriptionsToCheck(TextView fileName, uint8_t* buffer) { return loadLines(fileName, buffer, true); }

uint32_t descriptionCount() {
  uint32_t read = static_cast<uint32_t>(list.lastLineIndex + 1);
  return read < kMaxDescriptionLines ? read : kMaxDescriptionLines;
}

const uint8_t* storedLineOf(uint32_t i) {
  SlotPlace at = placeOf(i);
  return storedLineAt(list.blocks[at.block] + at.slot * kSlotBytes);
}

TextView descriptionAt(uint32_t i) {
  const uint8_t* stored = storedLineOf(i);
  return {stored + 1, stored[0]};
}

SlotRun filledSlots(uint32_t block) {
  uint32_t count = descriptionCount();
  uint32_t before = block == 0 ? 0 : static_cast<uint32_t>(kBlockBounds[block - 1] + 1);
  uint32_t through = static_cast<uint32_t>(kBlockBounds[block] + 1);
  uint32_t filled = count <= before ? 0 : (count < through ? count : through) - before;
  return {list.blocks[block], list.blocks[block] + filled * kSlotBytes};
}

uint32_t indexOfDescription(TextView line) {
  uint32_t wanted = platform::heapOffsetOf(line.bytes - 1);
  uint32_t low = 0, high = descriptionCount();  // stored in index order: their offsets grow
  while (high - low > 1) {
    uint32_t middle = low + (high - low) / 2;
    if (platform::heapOffsetOf(storedLineOf(middle)) <= wanted) low = middle;
    else high = middle;
  }
  return low;
}

}  // namespace converter
