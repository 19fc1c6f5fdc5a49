// Loading the description list and matching conference names against it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/profile.h"
#include "tests/test_support.h"
#include "textio/line_output.h"

namespace {

using testing_support::stringOf;
using testing_support::viewOf;

// Writes description lists to a temporary directory, loads them and looks names up in them. The
// loaded list and the chosen lookup path are shared state outside the fixture: each load replaces
// the list, and a path holds until another is chosen. The matching tests therefore repeat their
// cases for both paths and choose one before each search. Near misses are placed ahead of the
// right line, so that a compare that is too lax returns the wrong line instead of passing.
class DescriptionList : public testing_support::DescriptionListTest {
 protected:
  // The heap is set up again before each load, so one test can load many lists in turn without
  // their storage adding up.
  void load(const std::string& bytes) {
    platform::setUpHeap();
    std::string name = dir.path("CONFS.LST");
    testing_support::writeFile(name, bytes);
    // Static, so one buffer serves each load and outlives the call.
    static uint8_t buffer[converter::kFileBufferSize];
    converter::loadDescriptions(viewOf(name), buffer);
  }

  // Copies each entry by its stored length, so empty entries stay in the result and keep their
  // positions.
  std::vector<std::string> stored() {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < converter::descriptionCount(); ++i) lines.push_back(stringOf(converter::descriptionAt(i)));
    return lines;
  }
};

// Every matching case holds on both ways to the answer.
constexpr converter::LookupPath kPaths[] = {converter::LookupPath::indexWhereItFits, converter::LookupPath::scanOnly};

const char* nameOf(converter::LookupPath path) {
  return path == converter::LookupPath::scanOnly ? "the scan" : "the index";
}

struct LoadCase {
  const char* why;
  std::string bytes;
  std::vector<std::string> lines;
};

// The 300-byte line keeps 255 bytes and loses the other 45; they do not become an entry of their
// own. In the last case the literal is split after \x1A because C is a hexadecimal digit and would
// be read as part of the escape.
const LoadCase kLoads[] = {
    {"an empty file stores nothing", "", {}},
    {"a line end alone is one empty entry", "\r\n", {""}},
    {"empty lines are entries; a last line needs no line end", "A\r\n\r\nB", {"A", "", "B"}},
    {"CR LF, a lone CR and a lone LF all end lines", "A one\nB two\r\nC three\rD four\n", {"A one", "B two", "C three", "D four"}},
    {"a line is cut at 255 bytes", std::string(300, 'x') + "\nnext", {std::string(255, 'x'), "next"}},
    {"SUB ends the file", "A\r\nB\x1A" "C\r\n", {"A", "B"}},
};

TEST_F(DescriptionList, LoadsLinesInFileOrder) {
  for (const LoadCase& c : kLoads) {
    SCOPED_TRACE(c.why);
    load(c.bytes);
    // Comparing the whole list also shows that nothing is left of the case before: four lines are
    // followed by a case with two.
    EXPECT_EQ(stored(), c.lines);
  }
}

// As an empty found stands for no match, a case here cannot expect an empty line as its answer.
struct MatchCase {
  const char* why;
  std::vector<std::string> lines;
  std::string name;
  std::string found;  // empty: none
};

// A name counts up to 14 bytes and the line must have at least as many as count: MAINBOARD needs
// 9, so MAIN with 4 is passed over, while a 20-byte name is content with a line of 14. The pairs @
// and `, [ and { differ only by 0x20, just as A and a do, so a fold that ignored that bit
// everywhere would join them. 0xC1 and 0xE1 are A and a with the top bit set, which a compare of
// seven bits would mistake for letters.
const MatchCase kMatches[] = {
    {"letter case does not count", {"MAIN Main board"}, "main", "MAIN Main board"},
    {"the line keeps its own case", {"mAiN"}, "MAIN", "mAiN"},
    {"a prefix matches, and file order decides", {"MAINTENANCE and repairs", "MAIN Main board"}, "MAIN",
     "MAINTENANCE and repairs"},
    {"only 14 bytes count", {"abcdefghijklmn"}, "ABCDEFGHIJKLMNOP", "abcdefghijklmn"},
    {"only 14 bytes count, another tail", {"x", "ABCDEFGHIJKLMN rest"}, "ABCDEFGHIJKLMNXY", "ABCDEFGHIJKLMN rest"},
    {"a line shorter than the key never matches", {"MAIN", "mainboard x"}, "MAINBOARD", "mainboard x"},
    {"blanks are compared as they are", {"MAIN", "MAINX", "MAIN x"}, "MAIN ", "MAIN x"},
    {"a leading blank matches only a leading blank", {"X", " x y"}, " X", " x y"},
    {"the empty name matches the first line", {" first", "second"}, "", " first"},
    {"no line matches", {"GENERAL", "SYSOP"}, "MAIN", ""},
    {"an empty list matches nothing", {}, "", ""},
    {"bytes above 0x7F compare exactly", {"\x8E upper", "\x84 lower"}, "\x84", "\x84 lower"},
    {"an accented capital is not folded", {"CAF\x90"}, "caf\x82", ""},
    {"only a to z fold: @ and ` stay apart", {"`"}, "@", ""},
    // Word compares: names ending at and across the edges of 4- and 8-byte words.
    {"a 1-byte name", {"b", "A rest"}, "a", "A rest"},
    {"a 4-byte name: its last byte counts", {"ABCE", "abcd x"}, "ABCD", "abcd x"},
    {"a 7-byte name", {"ABCDEFH", "ABCDEF", "abcdefg"}, "ABCDEFG", "abcdefg"},
    {"an 8-byte name", {"ABCDEFGI", "abcdefgh rest"}, "ABCDEFGH", "abcdefgh rest"},
    {"a 13-byte name", {"ABCDEFGHIJKLN", "ABCDEFGHIJKL", "ABCDEFGHIJKLMN"}, "abcdefghijklm", "ABCDEFGHIJKLMN"},
    {"a 14-byte name: its 14th byte counts", {"ABCDEFGHIJKLMO", "abcdefghijklmn"}, "ABCDEFGHIJKLMN", "abcdefghijklmn"},
    {"a 15-byte name: a line whose 15th byte differs matches", {"ABCDEFGHIJKLMN!"}, "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMN!"},
    {"a 20-byte name needs only 14 bytes of the line", {"ABCDEFGHIJKLM", "abcdefghijklmn"}, "ABCDEFGHIJKLMNOPQRST",
     "abcdefghijklmn"},
    {"a line one byte shorter than a 14-byte name", {"ABCDEFGHIJKLM", "ABCDEFGHIJKLMNZ"}, "ABCDEFGHIJKLMN",
     "ABCDEFGHIJKLMNZ"},
    // The fold's edges: only a to z take the case bit.
    {"[ and { stay apart", {"{", "["}, "[", "["},
    {"{ and [ stay apart", {"[", "{"}, "{", "{"},
    {"` and @ stay apart", {"@", "`"}, "`", "`"},
    {"z and Z meet", {"Z"}, "z", "Z"},
    {"0xC1 and 0xE1 stay apart", {"\xE1", "\xC1"}, "\xC1", "\xC1"},
    {"0xFA and 0xDA stay apart", {"\xDA", "\xFA"}, "\xFA", "\xFA"},
    {"0xC1 and 0xE1 are not A", {"\xC1", "\xE1", "a"}, "A", "a"},
    {"a byte that differs from a non-letter by the case bit stays apart", {"\x01", "\x10", "!0"}, "!0", "!0"},
    {"the edges in every word", {"A`{@[Z\xE1\xC1 no", "a@[`{z\xC1\xE1 yes"}, "A@[`{Z\xC1\xE1", "a@[`{z\xC1\xE1 yes"},
};

TEST_F(DescriptionList, FindsTheFirstLineThatBeginsWithTheName) {
  for (converter::LookupPath path : kPaths)
  for (const MatchCase& c : kMatches) {
    SCOPED_TRACE(std::string(c.why) + ", through " + nameOf(path));
    converter::chooseLookupPath(path);
    std::string list;
    // Each line gets its own line end, so a case without lines loads an empty file and not one
    // empty entry.
    for (const std::string& line : c.lines) list += line + "\r\n";
    load(list);
    textio::TextView found = {nullptr, 0};
    bool any = converter::findDescription(viewOf(c.name), found);
    EXPECT_EQ(any, !c.found.empty());
    // The view is read only after a match; what it holds after a miss is not tested.
    if (any) {
      EXPECT_EQ(stringOf(found), c.found);
    }
  }
}

// The heap is used again from its start, so the empty line's storage still
// holds the bytes of the line stored there before: they must not count.
TEST_F(DescriptionList, AnEmptyLineMatchesNoNameWhateverItsStorageHeldBefore) {
  for (converter::LookupPath path : kPaths) {
    SCOPED_TRACE(nameOf(path));
    converter::chooseLookupPath(path);
    load("MAIN\r\n");
    // Entry 0 now has length 0 where MAIN was stored. If those old bytes counted, the search for
    // "m" would return the empty entry 0 instead of entry 1.
    load("\r\nMAIN board\r\n");
    textio::TextView found = {nullptr, 0};
    ASSERT_TRUE(converter::findDescription(viewOf("m"), found));
    EXPECT_EQ(stringOf(found), "MAIN board");
  }
}

// Every name length from 1 to 15, against lines that differ from it at each
// compared byte in turn (in the other letter case), then the line that matches.
TEST_F(DescriptionList, EveryComparedByteCounts) {
  // Starting at Q brings Z in as the tenth letter, so longer names also test the upper edge of the
  // fold.
  const std::string letters = "QRSTUVWXYZABCDEFG";
  for (converter::LookupPath path : kPaths)
  for (uint32_t length = 1; length <= 15; ++length) {
    converter::chooseLookupPath(path);
    std::string name = letters.substr(0, length), list;
    // Stops at the match width: a line changed only in the fifteenth byte would still match and be
    // found before the intended one.
    for (uint32_t at = 0; at < length && at < converter::kMatchWidth; ++at) {
      std::string line = name;
      // For the name QRS and at = 1, R (0x52) becomes s (0x73) and the line is QsS, which differs
      // even when case is ignored.
      line[at] = static_cast<char>(line[at] + 0x21);  // the next letter, small ({ after Z)
      list += line + "\r\n";
    }
    // For 15 letters the line holds the first 14 and then a blank where the name has E, and must
    // match all the same.
    std::string match = name.substr(0, converter::kMatchWidth);
    // Setting 0x20 gives the small letter only because the name is all capitals.
    for (char& c : match) c = static_cast<char>(c | 0x20);
    // Added last, so a near miss wrongly accepted would be returned in its place.
    list += match + " found\r\n";
    SCOPED_TRACE(name + ", through " + nameOf(path));
    load(list);
    textio::TextView found = {nullptr, 0};
    ASSERT_TRUE(converter::findDescription(viewOf(name), found));
    EXPECT_EQ(stringOf(found), match + " found");
  }
}

// A short line's storage still holds the longer line stored there before: its
// length alone decides.
TEST_F(DescriptionList, ALineShorterThanTheNameMatchesNotEvenOverItsFormerBytes) {
  for (converter::LookupPath path : kPaths) {
    SCOPED_TRACE(nameOf(path));
    converter::chooseLookupPath(path);
    load("ABCDEFGHIJKLMN\r\n");
    // The first line has 13 bytes, and the N of the former line may still follow it in storage;
    // counting it would make the 14-byte name match.
    load("ABCDEFGHIJKLM\r\nABCD\r\nABC\r\n");
    textio::TextView found = {nullptr, 0};
    EXPECT_FALSE(converter::findDescription(viewOf("ABCDEFGHIJKLMN"), found));
    // The 13-byte line begins with ABCD and comes first, so it wins over the line that is exactly
    // ABCD.
    ASSERT_TRUE(converter::findDescription(viewOf("ABCD"), found));
    EXPECT_EQ(stringOf(found), "ABCDEFGHIJKLM");
  }
}

// The last line of block 1, the first of block 2 and the last of a full list,
// each one byte long, so that the compare reads past their own bytes.
TEST_F(DescriptionList, FindsTheLinesAtTheEndsOfTheBlocks) {
  // Chosen before load sets up the heap, the order the DOS entry point keeps too: profile first,
  // memory after.
  platform::selectProfile(platform::kProtectedModeProfile);
  std::string list;
  // The index starts at 0, so 16020 is the 16021st line. The filler "-" begins none of the names
  // searched for, so each search has to reach its own line.
  for (uint32_t i = 0; i < converter::kMaxDescriptionLines; ++i)
    list += i == 16020 ? "E\r\n" : i == 16021 ? "F\r\n" : i == 64080 ? "L\r\n" : "-\r\n";
  load(list);
  for (converter::LookupPath path : kPaths) {
    SCOPED_TRACE(nameOf(path));
    // Here the path changes after the load, so both ways must work on a list that is already in
    // place.
    converter::chooseLookupPath(path);
    for (const char* name : {"e", "f", "l"}) {
      textio::TextView found = {nullptr, 0};
      ASSERT_TRUE(converter::findDescription(viewOf(name), found)) << name;
      EXPECT_EQ(stringOf(found), std::string(1, static_cast<char>(name[0] - 0x20)));
    }
    textio::TextView found = {nullptr, 0};
    // The line L has one byte and the name two, so it must miss whatever lies behind that byte.
    EXPECT_FALSE(converter::findDescription(viewOf("LL"), found));
  }
}

// The fold works in place on 11 bytes, which fit the capacity of 14. ` and { are the neighbours of
// a and z, where a range wrong by one would show, and 0xE1 is an a with the top bit set, which
// must stay as it is.
TEST(UpcaseAscii, FoldsOnlyAToZ) {
  textio::BoundedText<14> t;
  textio::assign(t, viewOf("az AZ@[`{\x84\xE1"));
  converter::upcaseAscii(t);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.bytes), t.length), "AZ AZ@[`{\x84\xE1");
}

}  // namespace
