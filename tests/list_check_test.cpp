// --check: the report on lists and packets of each kind, the lines it gives
// to add making a list on which a second check finds nothing to add, the
// failures a run would have, and no file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "converter/file_buffer.h"
#include "converter/findings.h"
#include "platform/heap.h"
#include "platform/index_memory.h"
#include "tests/test_support.h"

namespace {

using testing_support::kFormer;
using testing_support::kProtectedMode;
using testing_support::kRealMode;
using testing_support::listDirectory;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// The end follows every line, the last one too, so results can be joined directly; no lines give
// an empty string.
std::string lines(const std::vector<std::string>& all, const std::string& end = "\r\n") {
  std::string joined;
  for (const std::string& line : all) joined += line + end;
  return joined;
}

// A CONTROL.DAT of these conference names, numbered from 1.
std::string packet(const std::vector<std::string>& names) {
  // The eleventh line holds the highest index, not the count: two names give 1, and an empty
  // packet gives -1.
  std::string control = lines({"BBS", "City", "Phone", "Sysop", "1,BBS", "01-01-2026,00:00:00", "USER", "", "0", "0",
                               std::to_string(static_cast<int>(names.size()) - 1)});
  for (size_t i = 0; i < names.size(); ++i) control += lines({std::to_string(i + 1), names[i]});
  return control + lines({"HELLO", "GOODBYE"});
}

const std::string kSampleList = testing_support::readFile(testing_support::kSourceDir + "/examples/CONFS.LST");

// Lines of 40 bytes, L1000000 on: the real-mode heap holds 6,254 of them.
std::string fortyByteLines(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += "L" + std::to_string(1000000 + i) + std::string(32, ' ') + "\r\n";
  return list;
}

std::string numberedLines(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "D%06d", i);
    list += std::string(tag) + " description\r\n";
  }
  return list;
}

// In these cases status 0 goes with a report that leaves nothing to do, and 250 with one that has
// a "To do:" line. The program defaults to the protected-mode one, so a case names it only to run
// in real mode.
struct CheckCase {
  const char* why;
  std::string list;
  std::vector<std::string> names;
  int status;
  std::string report;  ///< LF line ends, as on Linux
  const std::string* program = &kProtectedMode;
};

// The description starts after 13 bytes, the width to which the reports pad a shorter name when
// the list sets no other column.
const std::string kOneLine = "MAIN         Main board\r\n";  // its description in the usual column
const std::string kNothing = "Nothing to do: CONFS.LST describes every conference of CONTROL.DAT.\n";
const std::string kAdd = "Add to CONFS.LST, each with its description after the name:\n";
const std::string kMove = "Move up in CONFS.LST: these get the line of a longer name first.\n";

const CheckCase kChecks[] = {
    {"every conference has its line: status 0", kSampleList, {"main", "General", "DOSUTIL"}, 0, kNothing},
    {"an empty packet needs nothing", kSampleList, {}, 0, kNothing},
    {"one of each kind that a whole list can have, as the sample packet has them", kSampleList,
     {"MAIN", "DOS", "FOR_SALE", "HUMOR"}, 250,
     kAdd + "FOR_SALE     \n\n" + kMove + "DOS          gets line 5 (DOSUTIL): move line 6 above it\n\n"
            "To do: 1 to add, 1 to move up.\n"},
    {"a conference CONTROL.DAT lists again, in another case, is listed once, as first written",
     kOneLine, {"for_sale", "MAIN", "FOR_SALE", "For_Sale"}, 250,
     kAdd + "for_sale     \n\nTo do: 1 to add.\n"},
    {"names longer than 14 bytes are one if their first 14 are, and get one blank", kOneLine,
     {"ABCDEFGHIJKLMNOP", "abcdefghijklmnXY"}, 250, kAdd + "ABCDEFGHIJKLMNOP \n\nTo do: 1 to add.\n"},
    {"a line of those 14 bytes describes them both", lines({"abcdefghijklmn  Long names"}),
     {"ABCDEFGHIJKLMNOP", "abcdefghijklmnXY"}, 0, kNothing},
    {"a name comes before every longer name it begins, so that the lines added match their own",
     kOneLine, {"DOSUTIL", "dos", "DO", "D"}, 250,
     kAdd + "D            \nDO           \ndos          \nDOSUTIL      \n\nTo do: 4 to add.\n"},
    {"a longer word's line with no line of the name's own is the only one there is", lines({"DOSUTIL  Utilities"}),
     {"DOS"}, 0, kNothing},
    {"the name's own line counts by its first word: not a longer word that follows a blank",
     lines({"GENERAL MESSAGES  All of them", "GENERAL  General chat"}), {"General", "general messages"}, 0, kNothing},
    {"LF line ends", "MAIN  Main\nDOSUTIL  Utilities\nDOS  Questions\n", {"dos", "FOR"}, 250,
     "Add to CONFS.LST, each with its description after the name:\nFOR          \n\n" + kMove +
         "dos          gets line 2 (DOSUTIL): move line 3 above it\n\nTo do: 1 to add, 1 to move up.\n"},
    {"lone CR line ends", "MAIN  Main\rDOSUTIL  Utilities\rDOS  Questions\r", {"dos", "FOR"}, 250,
     "Add to CONFS.LST, each with its description after the name:\nFOR          \n\n" + kMove +
         "dos          gets line 2 (DOSUTIL): move line 3 above it\n\nTo do: 1 to add, 1 to move up.\n"},
    {"code page 437 bytes compare as they are: only a to z fold", lines({"\x8E" "PFEL        Apples (\x8E)"}),
     {"\x84pfel", "\x8Epfel", "\x8E" "PFELBAUM"}, 250,
     kAdd + "\x84pfel        \n\x8E" "PFELBAUM    \n\nTo do: 2 to add.\n"},
    {"descriptions aligned in one column: the lines to add reach it",
     lines({"FSX_GEN              General", "FSX_BBS              BBS support", "FSX_NET  Admin"}), {"FSX_ADS"}, 250,
     kAdd + "FSX_ADS              \n\nTo do: 1 to add.\n"},
    {"an empty list: every conference, at the usual column", "", {"MAIN", "Sysop"}, 250,
     kAdd + "MAIN         \nSysop        \n\nTo do: 2 to add.\n"},
    {"real mode: the memory guard stops loading where a run stops, and later lines are read for the rest",
     fortyByteLines(10000), {"L1000005", "L1009000", "NOWHERE", "l1009999"}, 250,
     "Add to CONFS.LST above line 6255, each with its description after the name:\nNOWHERE      \n\n"
     "Not loaded: CONFS.LST from line 6255 on, for want of memory: a run stops there.\n"
     "Described only there: move these lines above line 6255:\n"
     "L1009000     line 9001\nl1009999     line 10000\n\n"
     "To do: 1 to add, 2 to move above line 6255.\n",
     &kRealMode},
    {"protected mode holds the same list whole", fortyByteLines(10000), {"L1000005", "L1009000", "NOWHERE", "l1009999"},
     250, kAdd + "NOWHERE      \n\nTo do: 1 to add.\n"},
    {"past the 64,081 lines a run uses, each name looked for by its length and first byte",
     numberedLines(64090), {"D064080", "D064081", "d064089", "D064085 descr", "E064082"}, 250,
     "Add to CONFS.LST above line 64082, each with its description after the name:\nE064082 \n\n"
     "Not loaded: CONFS.LST from line 64082 on: a run uses the first 64,081 lines.\n"
     "Described only there: move these lines above line 64082:\n"
     "D064081      line 64082\nD064085 descr line 64086\nd064089      line 64090\n\n"
     "To do: 1 to add, 3 to move above line 64082.\n"},
    {"lines not loaded that no conference needs are still said", numberedLines(64082), {"D000001"}, 250,
     "Not loaded: CONFS.LST from line 64082 on: a run uses the first 64,081 lines.\n\n"
     "To do: lines not loaded from line 64082.\n"},
};

// Each case as the user runs it: the list, CONTROL.DAT and a former
// CONTROL.ALT, which the check leaves as it is, beside no new file.
TEST(Check, ReportsEachKindOnceAndWritesNoFile) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    writeFile(dir.path("CONFS.LST"), c.list);
    writeFile(dir.path("CONTROL.DAT"), packet(c.names));
    writeFile(dir.path("CONTROL.ALT"), kFormer);
    // Both spellings run in the same folder, one after the other, so the second report also shows
    // that the first check left its input as it was.
    for (const char* option : {"--check", "-c"}) {
      auto result = testing_support::runProgram(*c.program, {option, "CONFS.LST"}, dir.root);
      EXPECT_EQ(result.status, c.status) << option;
      EXPECT_EQ(result.output, c.report) << option;
    }
    EXPECT_EQ(readFile(dir.path("CONTROL.ALT")), kFormer);
    EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

// "Runtime error CCC at SSSS:BLLL." with the base B of the file that found it.
std::string withoutLine(std::string output) {
  // The text ends in three line digits, a full stop, CR and LF, so the digits start six bytes from
  // the end. Masking them keeps a case valid when the code that reports the error moves within its
  // file. Output that does not begin with "Runtime error" comes back unchanged.
  if (output.rfind("Runtime error", 0) == 0) output.replace(output.size() - 6, 3, "LLL");
  return output;
}

// The output is compared with CR LF line ends, unlike the reports above, which end their lines in
// LF.
struct FailureCase {
  const char* why;
  std::vector<std::string> arguments;
  std::string control;
  int status;
  std::string output;
};

// A file that cannot be opened or read ends the check as it ends a run.
TEST(Check, FailsAsARunFails) {
  const FailureCase cases[] = {
      {"no description file", {"--check", "NOPE.LST"}, packet({"MAIN"}), 99,
       "Unable to open conference description file: NOPE.LST\r\n"},
      {"no CONTROL.DAT", {"--check", "CONFS.LST", "NONE.DAT"}, packet({"MAIN"}), 99, "! Unable to open NONE.DAT\r\n"},
      {"a number line that holds a name", {"--check", "CONFS.LST"},
       packet({"MAIN", "GENERAL"}).replace(packet({"MAIN", "GENERAL"}).find("\r\n2\r\n"), 5, "\r\nMAIN\r\n"), 106,
       "Runtime error 106 at 0001:3LLL.\r\n"},
      {"CONTROL.DAT that ends before its count", {"--check", "CONFS.LST"},
       packet({"MAIN"}).substr(0, packet({"MAIN"}).find("HELLO")).replace(packet({"MAIN"}).find("\r\n0\r\n1\r\n"), 5,
                                                                          "\r\n3\r\n"),
       100, "Runtime error 100 at 0001:3LLL.\r\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    writeFile(dir.path("CONFS.LST"), kOneLine);
    writeFile(dir.path("CONTROL.DAT"), c.control);
    auto result = testing_support::runProgram(kProtectedMode, c.arguments, dir.root);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(withoutLine(result.output), c.output);
    // The listing has no CONTROL.ALT, so a check that fails does not leave one behind either.
    EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.DAT");
  }
}

// The lines a report gives to add, each with a description typed after it.
std::string linesToAdd(const std::string& report, const std::string& end) {
  std::string added;
  // No such heading means nothing to add, and the result is empty.
  size_t at = report.find("Add to ");
  if (at == std::string::npos) return added;
  // The search for the line feed skips the rest of the heading, and the blank line after the
  // section ends the loop. A reported line already carries its padding, so "FOR_SALE     " becomes
  // "FOR_SALE     added" plus the end.
  for (at = report.find('\n', at) + 1; at < report.size() && report[at] != '\n'; at = report.find('\n', at) + 1)
    added += report.substr(at, report.find('\n', at) - at) + "added" + end;
  return added;
}

// Adding the lines the report gives makes a list on which a second check
// finds nothing to add: a name keeps its bytes, and comes before every longer
// name it begins.
void expectNothingLeftToAdd(const std::string& program, const std::string& list, const std::string& control,
                            const std::string& end) {
  // The new lines are put straight after the list's last byte, so a list that is not empty must
  // already end in a line end; otherwise the first added name would run on from the last
  // description. The lines keep the order of the report, which puts a short name ahead of the
  // longer ones it begins.
  TempDir dir;
  writeFile(dir.path("CONFS.LST"), list);
  writeFile(dir.path("CONTROL.DAT"), control);
  auto first = testing_support::runProgram(program, {"--check", "CONFS.LST"}, dir.root);
  std::string added = linesToAdd(first.output, end);
  writeFile(dir.path("CONFS.LST"), list + added);
  auto second = testing_support::runProgram(program, {"--check", "CONFS.LST"}, dir.root);
  EXPECT_EQ(second.output.find("Add to "), std::string::npos) << added << second.output;
  // Status 0 is not required, since lines to move up may remain after the additions. What must
  // hold is that the status is 0 exactly when the report has no "To do:" line.
  EXPECT_EQ(second.status == 0, second.output.find("To do:") == std::string::npos);
}

TEST(Check, TheLinesToAddLeaveNothingToAdd) {
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.why);
    if (c.report.find("Not loaded") != std::string::npos) continue;  // lines added at the end are not loaded either
    // CR LF is looked for first, because such a list also contains a lone CR as far as the second
    // search can tell. An empty list has neither and gets LF.
    std::string end = c.list.find("\r\n") != std::string::npos ? "\r\n"
                      : c.list.find('\r') != std::string::npos ? "\r"
                                                                : "\n";
    expectNothingLeftToAdd(*c.program, c.list, packet(c.names), end);
  }
}

// Every packet of the real corpus against every list there, in both programs.
TEST(Check, RealPacketsAgainstRealListsLeaveNothingToAdd) {
  // The corpus lies beside the source tree and may be absent; SOURCES.md serves as the sign that
  // it is there, and without it the test is skipped, not failed.
  const std::string corpus = testing_support::kSourceDir + "/../shared/realdata/";
  if (!testing_support::fileExists(corpus + "SOURCES.md"))
    GTEST_SKIP() << "no ../shared/realdata: the real corpus is not tried";
  const char* packets[] = {"qbbs-synchronet-vert/CONTROL.DAT", "icy_board-pcboard/CONTROL.DAT",
                           "pyqwk-maximus-benden/CONTROL.DAT", "pyqwk-maximus-benden/CONTROL.DAT.LF-as-indexed",
                           "vision3-testbbs-live/CONTROL.DAT", "vision3-generated/CONTROL.DAT"};
  const char* lists[] = {"vision3-fidonet-echolist/fidonet.na", "fsxnet-echolist/fsxnet.na",
                         "fsxnet-echolist/fsxnet-2021-10.na"};
  // Six packets, three lists and two programs make 36 combinations, each of which runs a check
  // twice.
  for (const char* packetName : packets)
    for (const char* listName : lists)
      for (const std::string* program : {&kProtectedMode, &kRealMode}) {
        SCOPED_TRACE(std::string(packetName) + " against " + listName + " in " + *program);
        std::string list = readFile(corpus + listName);
        if (!list.empty() && list.back() != '\n') list += "\n";  // the 2021 list has no last line end
        expectNothingLeftToAdd(*program, list, readFile(corpus + packetName), "\n");
      }
}

}  // namespace

namespace {

// The findings' ordered set on its own: every order a packet can come in, the
// walk in key order with each key once, and lookups.

using testing_support::viewOf;

class Findings : public testing_support::DescriptionListTest {};

// The room is local, so the name has to be copied into a string before the function returns.
std::string keyText(const converter::Finding& finding) {
  uint8_t room[16];
  return testing_support::stringOf(converter::nameOf(finding, room));
}

TEST_F(Findings, AnyOrderWalksInKeyOrderWithEachKeyOnce) {
  std::vector<std::string> sorted;
  // 7 and 3001 have no common factor, so the 3,000 values of i give 3,000 different numbers below
  // 3001. Only 2994 is left out, which would need i = 3000.
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%05d", i * 7 % 3001);
    sorted.push_back(name);
  }
  sorted.push_back("N");  // a key before every longer one it begins
  // String order puts a prefix before the longer strings it begins, which is the order the walk is
  // expected to give.
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend()), shuffled = sorted, zigzag;
  // The fixed seed makes a failure repeatable with the same library.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(28));
  // Takes the lowest and the highest remaining key in turn: N, N03000, N00000, N02999 and so on.
  // The 3,001 keys are an odd number, so the second test of low against high keeps the middle key
  // from being added twice.
  for (size_t low = 0, high = sorted.size(); low < high;) {
    zigzag.push_back(sorted[low++]);
    if (low < high) zigzag.push_back(sorted[--high]);
  }
  for (const auto* order : {&sorted, &reversed, &shuffled, &zigzag}) {
    // Each order starts from a fresh heap and an empty set. The heap must be set up first, because
    // the buffer given to startFindings is taken from it.
    platform::setUpHeap();
    converter::startFindings(platform::heapAcquire(converter::kFileBufferSize), converter::kFileBufferSize);
    for (int pass = 0; pass < 2; ++pass)  // the second time, every key is there already
      for (const std::string& name : *order) {
        bool added = false;
        // A pointer is due on both passes; only the flag tells a new key from one that was found.
        ASSERT_NE(converter::addFinding(converter::keyOf(viewOf(name)), viewOf(name),
                                        converter::FindingKind::undescribed, added), nullptr);
        EXPECT_EQ(added, pass == 0) << name;
      }
    for (int walk = 0; walk < 2; ++walk) {  // the walk leaves the tree as it found it
      std::vector<std::string> walked;
      converter::visitFindings([&](const converter::Finding& f) { walked.push_back(keyText(f)); });
      EXPECT_EQ(walked, sorted);
    }
    // N01234 was added in upper case, so the lower-case spelling must reach it. N0123 is only the
    // beginning of keys in the set and must not be taken for one of them.
    EXPECT_NE(converter::findingOf(converter::keyOf(viewOf(std::string("n01234")))), nullptr) << "case-blind";
    EXPECT_EQ(converter::findingOf(converter::keyOf(viewOf(std::string("N0123")))), nullptr) << "exact keys only";
    EXPECT_FALSE(converter::findingsOverflowed());
  }
}

// With no memory left (none beside the heap, as on DOS without XMS, and the
// heap full), a finding is refused and said to be missing; none kept is lost.
TEST_F(Findings, NoMemoryLeftIsSaid) {
  // With the other memory limited to nothing, the heap is the only source left, and the loops
  // below use that up.
  platform::limitIndexMemory(0);
  platform::setUpHeap();
  // Large blocks take most of the heap quickly, then blocks of 8 bytes fill the gaps too small for
  // 4,096. None is released, so the heap stays full for the rest of the test.
  while (platform::heapAcquire(4096)) {}
  while (platform::heapAcquire(8)) {}
  // These 256 bytes are the room the findings get. They are static, so the storage outlasts this
  // function.
  static uint8_t spare[256];
  converter::startFindings(spare, sizeof spare);
  int kept = 0;
  for (int i = 0; i < 100; ++i) {
    std::string name = "NAME" + std::to_string(i);
    bool added = false;
    // Counts the calls that returned a finding; a refused one returns null and adds 0.
    kept += converter::addFinding(converter::keyOf(viewOf(name)), viewOf(name), converter::FindingKind::undescribed,
                                  added) != nullptr;
  }
  // The bounds leave the exact number open, as it depends on how much room a finding takes: some
  // of the 100 must fit, but not all.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 100);
  EXPECT_TRUE(converter::findingsOverflowed());
  int walked = 0;
  converter::visitFindings([&](const converter::Finding&) { ++walked; });
  // Refusals come after findings that were kept, so equal counts show that a refused one neither
  // enters the set nor cuts off others.
  EXPECT_EQ(walked, kept);
}

}  // namespace
