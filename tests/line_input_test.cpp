// Line input: where lines end, what ends a file, number fields, and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/posix.h"
#include "platform/profile.h"
#include "tests/test_support.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_input.h"
#include "textio/line_output.h"

namespace {

using namespace textio;
using testing_support::TextLayerTest;
using testing_support::viewOf;
using testing_support::writeFile;

class LineInput : public TextLayerTest {
 protected:
  // What writeIntegerLine writes back for a number read, without its line end.
  std::string writtenBack(int32_t value, const KeptDigits& kept) {
    std::string written = dir.path("written");
    LineFile out = {};
    std::vector<uint8_t> bytes(128);
    bindFile(out, viewOf(written), bytes.data(), 128);
    openForWriting(out);
    writeIntegerLine(out, value, kept);
    closeFile(out);
    std::string line = testing_support::readFile(written);
    return line.size() >= 2 ? line.substr(0, line.size() - 2) : "(nothing written)";
  }

  // Opens `bytes` as a file through a buffer of `bufferSize` bytes.
  void open(const std::string& bytes, uint16_t bufferSize = 16385,
            LineEnds lineEnds = LineEnds::carriageReturn) {
    name = dir.path("input");  // a record refers to its name: it must live as the file does
    writeFile(name, bytes);
    buffer.assign(bufferSize, 0);
    bindFile(file, viewOf(name), buffer.data(), bufferSize, lineEnds);
    openForReading(file);
    ASSERT_EQ(IoStatus, 0);
  }

  // Runs a script: L readLine (255), 3 readLine (capacity 3), S skipLine,
  // E atEnd, I readInteger; and the pairs as one operation: R readLine (255)
  // and skipLine, T the same with capacity 3, P the same left in place, N
  // readInteger and skipLine. Returns what they gave: [line], T/F, =number.
  std::string run(const std::string& script) {
    std::string said;
    auto shown = [&said](TextView line) { said += "[" + testing_support::stringOf(line) + "]"; };
    for (char op : script) {
      if (op == 'R') {
        BoundedText<255> line;
        readAndSkipLine(file, line);
        shown(view(line));
      } else if (op == 'T') {
        BoundedText<3> line;
        readAndSkipLine(file, line);
        shown(view(line));
      } else if (op == 'P') {
        BoundedText<255> spare;
        shown(readAndSkipLineInPlace(file, spare));
      } else if (op == 'N') {
        KeptDigits kept;
        int32_t value = readIntegerAndSkipLine(file, kept);
        said += "=" + std::to_string(value);
        if (IoStatus == 0) {
          EXPECT_EQ(writtenBack(value, kept), std::to_string(value));
        }
      } else if (op == 'L') {
        BoundedText<255> line;
        readLine(file, line);
        shown(view(line));
      } else if (op == '3') {
        BoundedText<3> line;
        readLine(file, line);
        shown(view(line));
      } else if (op == 'S') {
        skipLine(file);
      } else if (op == 'E') {
        said += atEnd(file) ? "T" : "F";
      } else if (op == 'I') {
        said += "=" + std::to_string(readInteger(file));
      }
    }
    return said;
  }

  LineFile file = {};
  std::string name;
  std::vector<uint8_t> buffer;
};

// `said` holds the results without separators, and S adds nothing to it: on "ABC\r\nDEF" the
// script LSLSE gives "[ABC]", "[DEF]" and "T", so "[ABC][DEF]T".
struct ScriptCase {
  const char* why;
  std::string bytes;
  uint16_t bufferSize;
  LineEnds lineEnds;
  const char* script;
  std::string said;
};

const std::string kLong300 = std::string(300, 'a');
const LineEnds kCr = LineEnds::carriageReturn;
const LineEnds kCrOrLf = LineEnds::carriageReturnOrLineFeed;

// Where a hexadecimal digit follows \x1A the literal is split in two, since the escape would
// otherwise take the digit in: "\x1A" "5" is SUB and then '5'.
const ScriptCase kScripts[] = {
    {"CR LF divides two lines; then the end", "ABC\r\nDEF", 16385, kCr, "LSLSE", "[ABC][DEF]T"},
    {"a last line without a line end is read whole", "ABC", 16385, kCr, "LSE", "[ABC]T"},
    {"CR LF SUB at the end adds no line", "ABC\r\n\x1A", 16385, kCr, "LSE", "[ABC]T"},
    {"CR CR LF: a lone CR, then CR LF, an empty line between", "\r\r\nX", 16385, kCr, "LSLSL", "[][][X]"},
    {"a lone LF is an ordinary byte", "A\nB\nC\rD", 16385, kCr, "LSL", "[A\nB\nC][D]"},
    {"LF-only lines: skipLine passes over everything up to the first CR", "A\nB\nC\rD", 16385, kCr, "3SL",
     "[A\nB][D]"},
    {"a 300-byte line gives 255, skipLine eats the rest", kLong300 + "\r\nX", 16385, kCr, "LSL",
     "[" + std::string(255, 'a') + "][X]"},
    {"a line of exactly the capacity leaves only its line end", "abc\r\nd", 16385, kCr, "3SL", "[abc][d]"},
    {"SUB in a line ends the file though bytes follow", "AB\x1A" "CD\r\nEF", 16385, kCr, "LSLSE", "[AB][]T"},
    {"at the end: empty text, 0, true, no failure", "", 16385, kCr, "LIES", "[]=0T"},
    {"atEnd is false at a CR", "\r", 16385, kCr, "ESE", "FT"},
    {"CR as last byte of a buffer, LF first of the next: one line end", "ABC\r\nDEF", 4, kCr, "LSLSE",
     "[ABC][DEF]T"},
    {"a line across several refills", "ABCDEFG\r\nH", 2, kCr, "LSLSE", "[ABCDEFG][H]T"},
    {"SUB first in a later buffer", "AB\r\n\x1AZZ", 4, kCr, "LSEL", "[AB]T[]"},
    {"readInteger leaves the rest of its line for skipLine", "  42  abc\r\nX", 16385, kCr, "ISL", "=42[X]"},
    {"readInteger crosses empty lines", "\r\n\r\n7 rest\r\nX", 16385, kCr, "ISL", "=7[X]"},
    {"a field of 33 bytes: 32 are taken, the 33rd stays", std::string(32, '0') + "5\r\nX", 16385, kCr, "ILSL",
     "=0[5][X]"},
    {"SUB before a field: the field is empty", "  \x1A" "5", 16385, kCr, "IE", "=0T"},
    {"a field across a refill", "  12345\r\n", 3, kCr, "ISE", "=12345T"},
    {"a field of 32 bytes that fills the buffer: the 33rd stays", std::string(32, '0') + "5\r\nX", 32, kCr, "ILSL",
     "=0[5][X]"},
    {"a field that ends the file", "  42", 16385, kCr, "IE", "=42T"},
    {"lone LF ends a line when asked for", "A\nB\r\nC\rD\n", 16385, kCrOrLf, "LSLSLSLSE", "[A][B][C][D]T"},
    {"LF CR is two line ends when LF ends lines", "A\n\rB", 16385, kCrOrLf, "LSLSL", "[A][][B]"},
    {"LF ending a line across a refill", "ABC\nDEF\n", 4, kCrOrLf, "LSLSE", "[ABC][DEF]T"},
};

TEST_F(LineInput, ScriptsGiveTheirLines) {
  for (const ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.why);
    open(c.bytes, c.bufferSize, c.lineEnds);
    EXPECT_EQ(run(c.script), c.said);
    EXPECT_EQ(IoStatus, 0);
    closeFile(file);
  }
}

// The script with each readLine or readInteger and the skipLine after it made
// one operation: `inPlace` takes P for the line of 255 bytes, else R.
std::string fused(const std::string& script, bool inPlace) {
  std::string made;
  for (size_t i = 0; i < script.size(); ++i) {
    char op = script[i];
    // The bound is tested first, so a last letter is never paired; an S after E, as in ESE, stays
    // an operation of its own.
    bool pair = i + 1 < script.size() && script[i + 1] == 'S' && (op == 'L' || op == '3' || op == 'I');
    if (!pair) {
      made += op;
      continue;
    }
    made += op == 'L' ? (inPlace ? 'P' : 'R') : op == '3' ? 'T' : 'N';
    ++i;
  }
  return made;
}

// Every script, and what is left after it, read by the pairs and by the single
// operations; a line read in place across a refill is copied, never lost.
TEST_F(LineInput, EachPairAsOneOperationGivesWhatThePairGives) {
  for (const ScriptCase& c : kScripts) {
    // The added LSE shows where the script left the file: equal results so far could still hide a
    // line end that only one of the two ways consumed.
    std::string script = std::string(c.script) + "LSE";
    open(c.bytes, c.bufferSize, c.lineEnds);
    std::string byPairs = run(script);
    closeFile(file);
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + ": " + fused(script, inPlace));
      open(c.bytes, c.bufferSize, c.lineEnds);
      EXPECT_EQ(run(fused(script, inPlace)), byPairs);
      EXPECT_EQ(IoStatus, 0);
      closeFile(file);
    }
  }
}

// A refused field has status 106 and the value 0; in this table the two profiles differ only for
// hexadecimal fields wider than 32 bits.
struct FieldCase {
  const char* field;
  int32_t realMode;
  int32_t protectedMode;
  uint16_t realStatus;
  uint16_t protectedStatus;
};

// For "$100000001" real mode keeps the low 32 bits, 1, while protected mode refuses it;
// "$FFFFFFFFF" likewise keeps FFFFFFFF, which is -1 as a signed number.
const FieldCase kFields[] = {
    {"42", 42, 42, 0, 0},
    {"+42", 42, 42, 0, 0},
    {"0042", 42, 42, 0, 0},
    {"-2147483648", INT32_MIN, INT32_MIN, 0, 0},
    {"2147483647", INT32_MAX, INT32_MAX, 0, 0},
    {"2147483648", 0, 0, 106, 106},
    {"-2147483649", 0, 0, 106, 106},
    {"0", 0, 0, 0, 0},
    {"+0", 0, 0, 0, 0},
    {"-0", 0, 0, 0, 0},
    {"-000", 0, 0, 0, 0},
    {"$1F", 31, 31, 0, 0},
    {"$1f", 31, 31, 0, 0},
    {"+$1F", 31, 31, 0, 0},
    {"-$1F", -31, -31, 0, 0},
    {"$FFFFFFFF", -1, -1, 0, 0},
    {"$80000000", INT32_MIN, INT32_MIN, 0, 0},
    {"-$80000000", INT32_MIN, INT32_MIN, 0, 0},
    {"$000000001", 1, 1, 0, 0},                     // leading zeros need no bits
    {"$100000001", 1, 0, 0, 106},                   // wider than 32 bits
    {"$FFFFFFFFF", -1, 0, 0, 106},
    {"99999999999999999999999999999999", 0, 0, 106, 106},
    {"12a", 0, 0, 106, 106},
    {"1.5", 0, 0, 106, 106},
    {"1,000", 0, 0, 106, 106},
    {"--1", 0, 0, 106, 106},
    {"+-1", 0, 0, 106, 106},
    {"-", 0, 0, 106, 106},
    {"+", 0, 0, 106, 106},
    {"$", 0, 0, 106, 106},
    {"$G", 0, 0, 106, 106},
    {"$-1", 0, 0, 106, 106},
};

TEST_F(LineInput, NumberFieldsInBothProfiles) {
  for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
    platform::selectProfile(*profile);
    bool real = profile == &platform::kRealModeProfile;
    for (const FieldCase& c : kFields) {
      SCOPED_TRACE(std::string(c.field) + (real ? " (real mode)" : " (protected mode)"));
      open(std::string(c.field) + " tail\r\nnext");
      EXPECT_EQ(readInteger(file), real ? c.realMode : c.protectedMode);
      EXPECT_EQ(takeIoStatus(), real ? c.realStatus : c.protectedStatus);
      EXPECT_EQ(run("SL"), "[next]") << "the field is consumed, good or bad";
      closeFile(file);
      // Read with its line end, the value's plain decimal form comes with it:
      // the field's own digits, or the value's where it had another form.
      open(std::string(c.field) + "\r\nnext");
      KeptDigits kept;
      int32_t value = readIntegerAndSkipLine(file, kept);
      if (takeIoStatus() == 0) {
        EXPECT_EQ(writtenBack(value, kept), std::to_string(value));
      }
      closeFile(file);
    }
  }
}

TEST_F(LineInput, PendingFailureMakesEveryOperationIdle) {
  open("ABC\r\nDEF");
  IoStatus = 7;
  // Idle operations give empty text, 0 and true from atEnd, so a loop that reads until atEnd stops
  // on a failure instead of turning forever.
  EXPECT_EQ(run("LIERTPN"), "[]=0T[][][]=0");
  IoStatus = 0;
  EXPECT_EQ(run("LSL"), "[ABC][DEF]") << "nothing was consumed meanwhile";
}

TEST_F(LineInput, MisuseStatuses) {
  LineFile unbound = {};
  openForReading(unbound);
  EXPECT_EQ(takeIoStatus(), kErrorNotBound);

  std::string input = dir.path("input");  // a record refers to its name: it must live
  bindFile(file, viewOf(input));
  EXPECT_TRUE(atEnd(file));
  EXPECT_EQ(takeIoStatus(), kErrorNotForInput);
  for (char op : {'R', 'P', 'N'}) {
    EXPECT_EQ(run(std::string(1, op)), op == 'N' ? "=0" : "[]");
    EXPECT_EQ(takeIoStatus(), kErrorNotForInput) << op;
  }
  closeFile(file);
  EXPECT_EQ(takeIoStatus(), kErrorNotOpen);
}

TEST_F(LineInput, RefusedOpensLeaveTheFileClosedWithTheSystemsNumber) {
  std::string missing = dir.path("missing");
  bindFile(file, viewOf(missing));
  openForReading(file);
  EXPECT_EQ(takeIoStatus(), ENOENT);
  EXPECT_EQ(file.mode, FileMode::closed);

  bindFile(file, viewOf(dir.root));
  openForReading(file);
  EXPECT_EQ(takeIoStatus(), EISDIR) << "a directory is refused like a failed open";
  EXPECT_EQ(file.mode, FileMode::closed);

  // Cut to its capacity the name would be ".../././x", a file that exists.
  writeFile(dir.path("x"), "x");
  std::string cut = dir.root + "/";
  if ((kNameCapacity - cut.size() - 1) % 2 != 0) cut += "/";
  while (cut.size() + 1 < kNameCapacity) cut += "./";
  cut += "x";
  ASSERT_EQ(cut.size(), kNameCapacity);
  std::string tooLong = cut + "/more";
  bindFile(file, viewOf(tooLong));
  openForReading(file);
  EXPECT_NE(takeIoStatus(), 0) << "a name beyond the capacity is never used cut";
}

TEST_F(LineInput, FailedReadPassesTheNumberThroughAndEndsTheScan) {
  // Five bytes hold "ABC\r\n", so the next line can only come from a new read, the one made to
  // fail.
  open("ABC\r\nDEF", 5);
  EXPECT_EQ(run("LS"), "[ABC]");  // the first buffer is used up exactly
  platform::posix::systemCalls.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(run("L"), "[]");
  EXPECT_EQ(IoStatus, EIO);
  // The buffer counts as empty after the failure, so the first line's bytes cannot be read again
  // as new ones.
  EXPECT_EQ(file.filled, 0);
  EXPECT_EQ(file.position, 0);
}

// A read that fails within a line leaves its line end unread, as a skipLine
// after it would do nothing: no second read is tried.
TEST_F(LineInput, AFailedReadInAPairLeavesTheSkipUndone) {
  // Static so that the replacement below can count its calls without capturing anything, as a
  // plain function must.
  static int reads;
  for (char op : {'R', 'P', 'N'}) {
    SCOPED_TRACE(op);
    open("ABC\r\n12", 5);
    // E fetches "12" with the real read; the operation under test then takes both digits and needs
    // another read to find the line's end, and that one fails.
    EXPECT_EQ(run("RE"), "[ABC]F");  // the first buffer is used up exactly
    reads = 0;
    platform::posix::systemCalls.read = [](int, void*, size_t) -> ssize_t {
      ++reads;
      errno = EIO;
      return -1;
    };
    run(std::string(1, op));
    EXPECT_EQ(takeIoStatus(), EIO);
    EXPECT_EQ(reads, 1);
    platform::posix::systemCalls.read = ::read;
    closeFile(file);
  }
}

TEST_F(LineInput, OneSystemReadPerBuffer) {
  static int reads;
  reads = 0;
  platform::posix::systemCalls.read = [](int fd, void* into, size_t count) -> ssize_t {
    ++reads;
    EXPECT_EQ(count, 16385u);
    return ::read(fd, into, count);
  };
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  open(lines);
  int count = 0;
  while (!atEnd(file)) {
    run("LS");
    ++count;
  }
  EXPECT_EQ(count, 1000);
  // The 1000 lines come to 9890 bytes (7 each and 2890 digits): no full buffer, one read for all
  // of them and one that returns 0, so 2.
  EXPECT_EQ(reads, static_cast<int>(lines.size() / 16385) + 2) << "full buffers, the rest, the empty read";
}

}  // namespace
