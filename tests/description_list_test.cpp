// Loading the description list and matching conference names against it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/posix/posix.h"
#include "tests/test_support.h"
#include "textio/console.h"
#include "textio/line_output.h"

namespace {

using testing_support::stringOf;
using testing_support::viewOf;

class DescriptionList : public testing_support::TextLayerTest {
 protected:
  void SetUp() override {
    TextLayerTest::SetUp();
    platform::posix::systemCalls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
      return fd == 1 ? static_cast<ssize_t>(count) : ::write(fd, bytes, count);  // the console is not looked at
    };
    textio::openConsole();
  }

  void load(const std::string& bytes) {
    platform::setUpHeap();
    std::string name = dir.path("CONFS.LST");
    testing_support::writeFile(name, bytes);
    static uint8_t buffer[converter::kFileBufferSize];
    converter::loadDescriptions(viewOf(name), buffer);
  }

  std::vector<std::string> stored() {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < converter::descriptionCount(); ++i) lines.push_back(stringOf(converter::descriptionAt(i)));
    return lines;
  }
};

struct LoadCase {
  const char* why;
  std::string bytes;
  std::vector<std::string> lines;
};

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
    EXPECT_EQ(stored(), c.lines);
  }
}

struct MatchCase {
  const char* why;
  std::vector<std::string> lines;
  std::string name;
  std::string found;  // empty: none
};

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
};

TEST_F(DescriptionList, FindsTheFirstLineThatBeginsWithTheName) {
  for (const MatchCase& c : kMatches) {
    SCOPED_TRACE(c.why);
    std::string list;
    for (const std::string& line : c.lines) list += line + "\r\n";
    load(list);
    textio::TextView found = {nullptr, 0};
    bool any = converter::findDescription(viewOf(c.name), found);
    EXPECT_EQ(any, !c.found.empty());
    if (any) {
      EXPECT_EQ(stringOf(found), c.found);
    }
  }
}

// The heap is used again from its start, so the empty line's storage still
// holds the bytes of the line stored there before: they must not count.
TEST_F(DescriptionList, AnEmptyLineMatchesNoNameWhateverItsStorageHeldBefore) {
  load("MAIN\r\n");
  load("\r\nMAIN board\r\n");
  textio::TextView found = {nullptr, 0};
  ASSERT_TRUE(converter::findDescription(viewOf("m"), found));
  EXPECT_EQ(stringOf(found), "MAIN board");
}

TEST(UpcaseAscii, FoldsOnlyAToZ) {
  textio::BoundedText<14> t;
  textio::assign(t, viewOf("az AZ@[`{\x84\xE1"));
  converter::upcaseAscii(t);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.bytes), t.length), "AZ AZ@[`{\x84\xE1");
}

}  // namespace
