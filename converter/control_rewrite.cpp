// Control file rewriting.
#include "converter/control_rewrite.h"

#include "converter/file_buffer.h"
#include "converter/messages.h"
#include "converter/name_matching.h"
#include "textio/console.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_input.h"
#include "textio/line_output.h"
#include "textio/run.h"

namespace converter {

using namespace textio;

LineFile controlInput = {};
LineFile controlOutput = {};

namespace {

constexpr int kCopiedHeaderLines = 7;  // lines 1 to 7; line 8 gets its "0"
constexpr int kDroppedHeaderLines = 2; // lines 9 and 10
struct RewriteState {
  BoundedText<255> lineText;       ///< header lines 1 to 8 and every trailer line
  BoundedText<80> conferenceName;  ///< lines 9 and 10, then each entry's name
  KeptDigits digits;               ///< the last number's, to write it back as it was
  int32_t lastIndex;               ///< entries are 0 to lastIndex; none when negative
};
RewriteState state = {};

template <uint8_t kCapacity>
void readWholeLine(BoundedText<kCapacity>& into) {
  // The line and its line end in one operation: one search finds both.
  readAndSkipLine(controlInput, into);
  IoCheck();
}

void copyLine() {
  readWholeLine(state.lineText);
  // The line and its line end in one append: one test for room.
  if (!conferenceSeen) writeLine(controlOutput, state.lineText);
  IoCheck();
}

// A count beyond the entries present must not invent any: an entry whose
// number field or name line the input no longer holds stops the run. A number
// line left empty in the middle of the file is passed over as blanks are.
void requireNameLine() {
  bool ended = atEnd(controlInput);
  IoCheck();
  if (ended) reportRunTimeError(kErrorInputEndsEarly);
}

void rewriteEntry() {
  // Each line read and each line written is one operation of the text layer.
  int32_t conferenceNumber = readIntegerAndSkipLine(controlInput, state.digits);
  IoCheck();
  requireNameLine();
  // Written back in plain decimal, whatever form its field had; the check writes nothing.
  if (!conferenceSeen) writeIntegerLine(controlOutput, conferenceNumber, state.digits);
  IoCheck();

  readWholeLine(state.conferenceName);
  if (!conferenceSeen) writeByte(Console, '.');  // on the screen before the lookup starts
  endWrite(Console);
  IoCheck();

  TextView description;
  bool found = findDescription(view(state.conferenceName), description);
  if (conferenceSeen) return conferenceSeen(view(state.conferenceName), found, description);
  writeShortLine(controlOutput, found ? description : view(state.conferenceName));  // the description, or the name
  IoCheck();
}

}  // namespace

void openControlInput(TextView name, uint8_t* buffer) {
  announceLoading(name);

  // A packet unpacked with `unzip -a` has LF line ends: they end lines here too.
  bindFile(controlInput, name, buffer, kFileBufferSize, LineEnds::carriageReturnOrLineFeed);
  IoCheck();
  openOrStop(controlInput, openForReading, text("! Unable to open "), name);
}

void writeControlHeader(TextView name, uint8_t* buffer) {
  writeAboutFile(text(" \xFE Creating "), name, text(" ..."));
  endWrite(Console);
  IoCheck();

  bindFile(controlOutput, name, buffer, kFileBufferSize);
  IoCheck();
  openOrStop(controlOutput, openForWriting, text("\r\n! Unable to create "), name);  // below the open line

  for (int i = 0; i < kCopiedHeaderLines; ++i) copyLine();

  readWholeLine(state.lineText);
  writeText(controlOutput, state.lineText);
  writeChar(controlOutput, '0');
  writeText(controlOutput, text("\r\n"));
  writeChar(controlOutput, '0');
  writeText(controlOutput, text("\r\n"));
  endLine(controlOutput);
  IoCheck();

  for (int i = 0; i < kDroppedHeaderLines; ++i) readWholeLine(state.conferenceName);

  // The last entry's index: the count of entries less one.
  state.lastIndex = readIntegerAndSkipLine(controlInput, state.digits);
  IoCheck();
  // Written back in plain decimal, whatever form its field had.
  writeIntegerLine(controlOutput, state.lastIndex, state.digits);
  IoCheck();
}

void rewriteConferences() {
  if (state.lastIndex >= 0) {
    // j is compared before it grows, so a lastIndex of 2147483647 cannot overflow.
    for (int32_t j = 0;; ++j) {
      rewriteEntry();
      if (j == state.lastIndex) break;
    }
  }

  // The trailer: at least one line, also when the input has already ended.
  for (bool ended = false; !ended;) {
    copyLine();
    ended = atEnd(controlInput);
    IoCheck();
  }
  if (conferenceSeen) return;  // the check says what it found itself
  writeText(Console, text("done."));
  endLine(Console);
  IoCheck();
}

// For the check, which reads CONTROL.DAT as a run does and writes nothing.
// Kept below the run's own code, so that its places stay where they were.

ConferenceSeen conferenceSeen = nullptr;

void readControlHeader() {
  for (int i = 0; i < kCopiedHeaderLines + 1 + kDroppedHeaderLines; ++i) readWholeLine(state.lineText);
  state.lastIndex = readIntegerAndSkipLine(controlInput, state.digits);
  IoCheck();
}

}  // namespace converter
