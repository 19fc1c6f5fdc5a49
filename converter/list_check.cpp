// The check. The list is loaded as a run loads it, so that where loading
// stops is where a run's stops; each conference is looked up as a run looks it
// up. What a run cannot tell is found in one pass over the loaded lines (the
// first words, and the column where descriptions begin) and, where loading
// stopped short, one pass over the lines after it; each line is looked up in
// the findings, never the findings in the lines.
#include "converter/list_check.h"

#include "converter/command_line.h"
#include "converter/control_rewrite.h"
#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/findings.h"
#include "converter/line_words.h"
#include "converter/messages.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "textio/console.h"
#include "textio/io_status.h"
#include "textio/line_input.h"
#include "textio/line_output.h"
#include "textio/memory.h"
#include "textio/run.h"

namespace converter {

using namespace textio;

namespace {

// Where a line to add has its description begin when the list does not tell:
// the column of the sample list's descriptions, after names of up to 12 bytes.
constexpr uint32_t kUsualColumn = 14;
constexpr uint32_t kColumns = 256;  // a line's bytes, and one past them

struct CheckState {
  TextView lineEnd;     ///< of the report's lines
  LoadEnd loadEnd;
  uint32_t loaded;      ///< lines loaded; the first one not loaded has this index
  uint32_t undescribed; ///< findings of that kind
  uint32_t longerWords; ///< findings of that kind
  uint32_t pitfalls;    ///< longerWord findings whose own line comes later
  uint32_t pastLoaded;  ///< undescribed findings that a line not loaded describes
  uint32_t pasteWidth;  ///< a line to add: its name and the blanks after it
  // What the lines past the loaded ones are looked up by: a prefix is looked
  // up only where some conference no loaded line describes has its length
  // and, unless it is empty, its first byte (a to z folded).
  uint16_t undescribedLengths;  ///< bit n: such a name of n bytes (0 to 14)
  uint8_t undescribedFirsts[32];  ///< bit b: such a name begins with b
};
CheckState check = {};

uint8_t folded(uint8_t byte) { return static_cast<uint8_t>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte); }

bool isWordByte(uint8_t byte) { return byte > ' '; }

uint32_t firstWordLength(TextView line) {
  uint32_t length = 0;
  while (length < line.length && isWordByte(line.bytes[length])) ++length;
  return length;
}

uint32_t lowestSetBit(LineWord word) {
  if constexpr (sizeof(LineWord) == 8) return static_cast<uint32_t>(__builtin_ctzll(word));
  return static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(word)));
}

// The same for a stored line, a machine word at a time: the bytes up to 32 of
// a word found at once. The words reach past a short line (line_words.h says
// why they may); what lies past it does not count.
uint32_t firstWordLengthOfStored(const uint8_t* stored) {
  constexpr LineWord kOnes = ~LineWord{0} / 0xFF;
  uint32_t length = stored[0];
  for (uint32_t at = 0; at < kLineWordSpan - 1 && at < length; at += kLineWordBytes) {
    LineWord word = lineWordAt(stored + 1 + at);
    LineWord blanks = (word - kOnes * (' ' + 1)) & ~word & (kOnes * 0x80);  // bytes below 33
    if (blanks != 0) {
      uint32_t found = at + lowestSetBit(blanks) / 8;
      return found < length ? found : length;
    }
  }
  return firstWordLength({stored + 1, length});  // a first word of 15 bytes or more
}

// ---- The packet.

// Where the line a name gets begins with a longer word than the name, a later
// line may begin with the name itself: the one the user meant.
bool getsLongerWord(const MatchKey& key, TextView description) {
  if (key.length == 0 || key.length >= kMatchWidth || description.length <= key.length) return false;
  return firstWordLength(description) > key.length;  // its first key.length bytes are the name's
}

// What the run's lookup found for a conference.
void noteConference(TextView name, bool found, TextView description) {
  MatchKey key = keyOf(name);
  bool added = false;
  if (!found) {
    addFinding(key, name, FindingKind::undescribed, added);
    check.undescribed += added;
    check.undescribedLengths = static_cast<uint16_t>(check.undescribedLengths | 1u << key.length);
    if (key.length > 0) {
      uint8_t first = folded(name.bytes[0]);
      check.undescribedFirsts[first / 8] = static_cast<uint8_t>(check.undescribedFirsts[first / 8] | 1u << first % 8);
    }
  } else if (getsLongerWord(key, description)) {
    Finding* finding = addFinding(key, name, FindingKind::longerWord, added);
    if (added) finding->gets = indexOfDescription(description);
    check.longerWords += added;
  }
}

// CONTROL.DAT as a run reads it, through the run's own code: the header, every
// entry its count announces, each looked up as the run looks it up, the trailer.
void readPacket(TextView name, uint8_t* buffer) {
  bindFile(controlInput, name, buffer, kFileBufferSize, LineEnds::carriageReturnOrLineFeed);
  IoCheck();
  openOrStop(controlInput, openForReading, text("! Unable to open "), name);
  readControlHeader();
  conferenceSeen = noteConference;
  rewriteConferences();
  conferenceSeen = nullptr;
  closeFile(controlInput);
  IoCheck();
}

// ---- The list.

// A line's first word names a conference that gets a longer word's line.
void noteOwnLine(TextView line, uint32_t word, uint32_t index) {
  if (word == 0 || word >= kMatchWidth) return;
  Finding* finding = findingOf(keyOf({line.bytes, word}));
  if (!finding || finding->kind != FindingKind::longerWord || finding->elsewhere != kNoLine) return;
  finding->elsewhere = index;
  ++check.pitfalls;
}

// The first byte from `at` on that is no blank, a word at a time, or the
// line's length; as the first word's search, it may read past a stored line.
uint32_t firstNonBlank(TextView line, uint32_t at) {
  constexpr LineWord kOnes = ~LineWord{0} / 0xFF;
  constexpr LineWord kLow = kOnes * 0x7F;
  for (; at < line.length; at += kLineWordBytes) {
    LineWord other = lineWordAt(line.bytes + at) ^ (kOnes * ' ');
    LineWord found = (((other & kLow) + kLow) | other) & ~kLow;  // the top bit of each byte not a blank
    if (found != 0) {
      at += lowestSetBit(found) / 8;
      break;
    }
  }
  return at < line.length ? at : line.length;
}

// The byte where a stored line's description begins after blanks that follow
// its first word, or 0 for a line without one.
uint32_t descriptionStart(TextView line, uint32_t word) {
  if (word == 0) return 0;
  uint32_t at = firstNonBlank(line, word);
  return at > word && at < line.length && isWordByte(line.bytes[at]) ? at : 0;
}

// The column most descriptions begin at, where at least half of those that
// follow blanks begin there; else the usual one.
uint32_t pasteWidthOf(const uint16_t* columns) {
  uint32_t counted = 0, best = 0;
  for (uint32_t at = 1; at < kColumns; ++at) {
    counted += columns[at];
    if (columns[at] > (best > 0 ? columns[best] : 0)) best = at;
  }
  return best > 0 && 2u * columns[best] >= counted ? best : kUsualColumn - 1;
}

// The loaded lines in order, as the scan walks them.
void lookAtLoadedLines() {
  uint16_t* columns = check.undescribed > 0 ? reinterpret_cast<uint16_t*>(findingsMemory(kColumns * 2)) : nullptr;
  if (columns) fillBytes(reinterpret_cast<uint8_t*>(columns), 0, kColumns * 2);
  const uint8_t* heapStart = platform::heapAddressOf(0);
  uint32_t index = 0;
  for (uint32_t block = 0; block < kBlockCount; ++block) {
    SlotRun run = filledSlots(block);
    for (const uint8_t* slot = run.first; slot != run.end; slot += kSlotBytes, ++index) {
      const uint8_t* stored = storedLineFrom(heapStart, slot);
      TextView line = {stored + 1, stored[0]};
      uint32_t word = firstWordLengthOfStored(stored);
      if (check.longerWords > 0) noteOwnLine(line, word, index);
      if (columns) ++columns[descriptionStart(line, word)];
    }
  }
  check.pasteWidth = columns ? pasteWidthOf(columns) : kUsualColumn - 1;
}

// Each line past the loaded ones, read by the same rules, against the
// conferences no loaded line describes: each of its first 0 to 14 bytes.
// Through CONTROL.DAT's record, closed by now.
void lookPastLoadedLines(TextView name, uint8_t* buffer) {
  LineFile& listAgain = controlInput;
  bindFile(listAgain, name, buffer, kFileBufferSize, LineEnds::carriageReturnOrLineFeed);
  openOrStop(listAgain, openForReading, text("Unable to open conference description file: "), name);
  BoundedText<255> line;
  for (uint32_t index = 0; check.pastLoaded < check.undescribed; ++index) {
    bool ended = atEnd(listAgain);
    IoCheck();
    if (ended) break;
    readAndSkipLine(listAgain, line);  // copied: the run's reading in place stays inlined where it was
    IoCheck();
    if (index < check.loaded) continue;
    uint8_t first = line.length > 0 ? folded(line.bytes[0]) : 0;
    bool firstMatches = line.length > 0 && (check.undescribedFirsts[first / 8] >> (first % 8) & 1) != 0;
    for (uint8_t length = line.length < kMatchWidth ? line.length : kMatchWidth;; --length) {
      bool mayMatch = (check.undescribedLengths >> length & 1) != 0 && (length == 0 || firstMatches);
      Finding* finding = mayMatch ? findingOf(keyOf({line.bytes, length})) : nullptr;
      if (finding && finding->kind == FindingKind::undescribed && finding->elsewhere == kNoLine) {
        finding->elsewhere = index;
        ++check.pastLoaded;
      }
      if (length == 0) break;
    }
  }
  closeFile(listAgain);
  IoCheck();
}

// ---- The report.

void endReportLine() {
  writeText(Console, check.lineEnd);
  endWrite(Console);
  IoCheck();
}

void writeReportLine(TextView line) {
  writeText(Console, line);
  endReportLine();
}

void writeLineNumber(uint32_t index) { writeInteger(Console, static_cast<int32_t>(index + 1)); }

// A name, then blanks up to `width`, at least one, and with `lineEnd` the
// line's end: in one piece, since a packet's every conference can have a line.
void writeName(const Finding& finding, uint32_t width, TextView lineEnd = {nullptr, 0}) {
  static constexpr char kBlanks[] = "                ";
  constexpr uint32_t kBlanksAtOnce = sizeof kBlanks - 1;
  uint8_t line[255 + kColumns + 2];
  TextView name = nameOf(finding, line);
  uint32_t length = name.length;
  if (name.bytes != line) copyBytes(line, name.bytes, length);
  uint32_t end = length < width ? width : length + 1;
  for (uint32_t at = length; at < end; at += kBlanksAtOnce) {
    uint32_t blanks = end - at < kBlanksAtOnce ? end - at : kBlanksAtOnce;
    copyLineBytes(line + at, reinterpret_cast<const uint8_t*>(kBlanks), blanks);
  }
  copyLineBytes(line + end, lineEnd.bytes, lineEnd.length);
  writeText(Console, {line, end + lineEnd.length});
}

constexpr uint32_t kNameColumn = 13;  // the names in the report's other lists

struct Sections {
  bool begun;
};

void beginSection(Sections& sections) {
  if (sections.begun) endReportLine();
  sections.begun = true;
}

TextView listName() { return runNames.descriptionFileName; }

void reportLinesToAdd(Sections& sections) {
  if (check.undescribed == check.pastLoaded) return;
  beginSection(sections);
  writeAboutFile(text("Add to "), listName());
  if (check.loadEnd != LoadEnd::wholeFile) {
    writeText(Console, text(" above line "));
    writeLineNumber(check.loaded);
  }
  writeReportLine(text(", each with its description after the name:"));
  visitFindings([](const Finding& finding) {
    if (finding.kind != FindingKind::undescribed || finding.elsewhere != kNoLine) return;
    writeName(finding, check.pasteWidth, check.lineEnd);
    endWrite(Console);
    IoCheck();
  });
}

void reportLinesToMove(Sections& sections) {
  if (check.pitfalls == 0) return;
  beginSection(sections);
  writeAboutFile(text("Move up in "), listName());
  writeReportLine(text(": these get the line of a longer name first."));
  visitFindings([](const Finding& finding) {
    if (finding.kind != FindingKind::longerWord || finding.elsewhere == kNoLine) return;
    writeName(finding, kNameColumn);
    writeText(Console, text("gets line "));
    writeLineNumber(finding.gets);
    TextView line = descriptionAt(finding.gets);
    uint32_t word = firstWordLength(line);
    writeText(Console, text(" ("));
    writeText(Console, {line.bytes, word < kMatchWidth ? word : kMatchWidth});
    writeText(Console, text("): move line "));
    writeLineNumber(finding.elsewhere);
    writeReportLine(text(" above it"));
  });
}

void reportLinesNotLoaded(Sections& sections) {
  if (check.loadEnd == LoadEnd::wholeFile) return;
  beginSection(sections);
  writeAboutFile(text("Not loaded: "), listName(), text(" from line "));
  writeLineNumber(check.loaded);
  writeReportLine(check.loadEnd == LoadEnd::lowMemory ? text(" on, for want of memory: a run stops there.")
                                                      : text(" on: a run uses the first 64,081 lines."));
  if (check.pastLoaded == 0) return;
  writeText(Console, text("Described only there: move these lines above line "));
  writeLineNumber(check.loaded);
  writeReportLine(text(":"));
  visitFindings([](const Finding& finding) {
    if (finding.kind != FindingKind::undescribed || finding.elsewhere == kNoLine) return;
    writeName(finding, kNameColumn);
    writeText(Console, text("line "));
    writeLineNumber(finding.elsewhere);
    endReportLine();
  });
}

void writeCount(bool& first, uint32_t count, TextView what) {
  writeText(Console, first ? text("To do: ") : text(", "));
  first = false;
  writeInteger(Console, static_cast<int32_t>(count));
  writeText(Console, what);
}

// The last line: what each kind holds, or that nothing needs doing.
void reportCounts(Sections& sections) {
  bool nothing = !sections.begun;
  if (sections.begun) endReportLine();
  if (nothing) {
    writeAboutFile(text("Nothing to do: "), listName(), text(" describes every conference of "));
    writeAboutFile({nullptr, 0}, runNames.controlInputName, text("."));
    return endReportLine();
  }
  bool first = true;
  uint32_t toAdd = check.undescribed - check.pastLoaded;
  if (toAdd > 0) writeCount(first, toAdd, text(" to add"));
  if (check.pitfalls > 0) writeCount(first, check.pitfalls, text(" to move up"));
  if (check.loadEnd != LoadEnd::wholeFile && check.pastLoaded > 0) {
    writeCount(first, check.pastLoaded, text(" to move above line "));
    writeLineNumber(check.loaded);
  } else if (check.loadEnd != LoadEnd::wholeFile) {
    writeText(Console, first ? text("To do: ") : text(", "));
    writeText(Console, text("lines not loaded from line "));
    writeLineNumber(check.loaded);
  }
  writeReportLine(text("."));
}

// The report can hold a line for each conference of the packet: where the
// console is a file or a pipe, it takes the first file buffer, free by now, in
// place of its own 128 bytes, so that the report goes out 16 KiB at a time.
// Nothing waits in it yet; the way out empties it as ever.
void widenConsole(uint8_t* buffer) {
  if (Console.afterWrite || Console.position != 0) return;  // a device: each line goes out as it comes
  Console.buffer = buffer;
  Console.capacity = kFileBufferSize;
}

// True when it names anything to do.
bool writeReport() {
  Sections sections = {false};
  reportLinesToAdd(sections);
  reportLinesToMove(sections);
  reportLinesNotLoaded(sections);
  if (findingsOverflowed()) {
    beginSection(sections);
    writeReportLine(text("Memory ran out before every finding was listed: mend these, then check again."));
  }
  reportCounts(sections);
  return sections.begun;
}

}  // namespace

void runCheck(TextView lineEnd, TextView checkOption) {
  uint32_t count = argumentCount();
  if (count < 1) showCheckUsage(checkOption);
  takeNames(count);
  check = {};
  check.lineEnd = lineEnd;

  // Both buffers, as a run takes them, so that loading stops where a run's
  // does; the second, which would hold CONTROL.ALT, holds the findings.
  uint8_t* firstBuffer = acquireMemory(kFileBufferSize);
  uint8_t* secondBuffer = acquireMemory(kFileBufferSize);
  check.loadEnd = loadDescriptionsToCheck(runNames.descriptionFileName, firstBuffer);
  check.loaded = descriptionCount();
  startFindings(secondBuffer, kFileBufferSize);

  readPacket(runNames.controlInputName, firstBuffer);
  if (check.undescribed > 0 || check.longerWords > 0) lookAtLoadedLines();
  if (check.loadEnd != LoadEnd::wholeFile && check.undescribed > 0)
    lookPastLoadedLines(runNames.descriptionFileName, firstBuffer);
  widenConsole(firstBuffer);
  stopRun(writeReport() ? kExitSomethingToDo : kExitSuccess);
}

}  // namespace converter
