// The Windows platform's rules that need no Windows: the command line split as
// CommandLineToArgvW splits it, names between UTF-16 and UTF-8, the form of a
// full path without a length limit, and the byte search behind memchr.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/characters.h"
#include "platform/windows/arguments.h"
#include "platform/windows/byte_search.h"
#include "platform/windows/long_paths.h"

namespace {

// Taken by value because the splitter is given writable bytes, while the table's lines are const.
// The program name is not among the results. One slot more than the line has bytes is room enough,
// since an argument takes at least one byte of the line, and an empty line still gets a slot.
std::vector<std::string> split(std::string line) {
  std::vector<platform::RawText> arguments(line.size() + 1);
  uint32_t count = platform::windows::splitCommandLine(reinterpret_cast<uint8_t*>(line.data()),
                                                       static_cast<uint32_t>(line.size()), arguments.data(),
                                                       static_cast<uint32_t>(arguments.size()));
  std::vector<std::string> out;
  // Copied by length into strings of their own, so an empty argument stays as an empty string and
  // nothing returned depends on the local line or array.
  for (uint32_t i = 0; i < count; ++i)
    out.emplace_back(reinterpret_cast<const char*>(arguments[i].bytes), arguments[i].length);
  return out;
}

struct SplitCase {
  const char* why;
  std::string line;
  std::vector<std::string> arguments;
};

// Expected lists leave out the program name. Raw strings show backslashes as the splitter gets
// them: three before a quote give one backslash and a literal quote, four give two and the quote
// opens. In "a""b c" the doubled quote gives one quote and also ends the quoted part, so the blank
// after b separates.
const SplitCase kSplits[] = {
    {"blanks and tabs separate", "namefit a \t b", {"a", "b"}},
    {"nothing after the name", "namefit   ", {}},
    {"no name at all", "", {}},
    {"a quoted program name keeps its blanks and backslashes", R"("C:\Program Files\namefit.exe" CONFS.LST)",
     {"CONFS.LST"}},
    {"quotes join blanks into one name", R"(namefit "MY CONFS.LST" CONTROL.DAT)", {"MY CONFS.LST", "CONTROL.DAT"}},
    {"quotes inside a word", R"(namefit d"e f"g h)", {"de fg", "h"}},
    {"an empty argument stays one", R"(namefit "" CONTROL.DAT)", {"", "CONTROL.DAT"}},
    {"two empty arguments", R"(namefit "" "")", {"", ""}},
    {"backslashes before no quote are themselves", R"(namefit a\\\b C:\DIR\)", {R"(a\\\b)", R"(C:\DIR\)"}},
    {"an odd run before a quote: half, and a literal quote", R"(namefit a\\\"b c)", {R"(a\"b)", "c"}},
    {"an even run before a quote: half, and the quote opens", R"(namefit a\\\\"b c" d)", {R"(a\\b c)", "d"}},
    {"a quoted folder ending in a backslash", R"(namefit "C:\DIR\\" x)", {R"(C:\DIR\)", "x"}},
    {"a trailing backslash before the quote escapes it", R"(namefit "ab\"c" "\\" d)", {R"(ab"c)", R"(\)", "d"}},
    {"inside quotes two quotes give one", R"(namefit "a""b c")", {R"(a"b)", "c"}},
    {"four quotes are one quote", R"(namefit """")", {R"(")"}},
    {"an unclosed quote runs to the end", R"(namefit "a b)", {"a b"}},
    {"UTF-8 passes whole", "namefit \"\xC3\x9C" "ber sicht.lst\" \xD0\xBA", {"\xC3\x9C" "ber sicht.lst", "\xD0\xBA"}},
};

TEST(WindowsCommandLine, SplitsAsCommandLineToArgvW) {
  for (const SplitCase& c : kSplits) EXPECT_EQ(split(c.line), c.arguments) << c.why;
}

// Three arguments follow the name but only two slots exist: the count returned is that of the
// slots filled, so a caller may loop up to it.
TEST(WindowsCommandLine, KeepsOnlyAsManyAsThereIsRoomFor) {
  std::string line = "namefit a b c";
  platform::RawText arguments[2];
  EXPECT_EQ(platform::windows::splitCommandLine(reinterpret_cast<uint8_t*>(line.data()),
                                                static_cast<uint32_t>(line.size()), arguments, 2),
            2u);
}

// Three bytes a unit is the worst case: a single unit takes at most three, and a surrogate pair's
// two units take four together. The string is then cut to the length reported.
std::string toUtf8(const std::u16string& units) {
  std::string out(units.size() * 3, '\0');
  size_t length = platform::utf16ToUtf8(reinterpret_cast<const uint16_t*>(units.data()), units.size(),
                                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(length);
  return out;
}

std::u16string toUtf16(const std::string& name, size_t capacity = 64) {
  std::vector<uint16_t> out(capacity);
  if (!platform::utf8ToUtf16(reinterpret_cast<const uint8_t*>(name.data()), name.size(), out.data(), capacity))
    return u"<too long>";
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()));
}

struct NameCase {
  const char* why;
  std::u16string wide;
  std::string utf8;
};

// Literals are split where the next letter would be read as a further hex digit, as the b after
// \x9C or \xD800.
const NameCase kNames[] = {
    {"ASCII", u"CONTROL.ALT", "CONTROL.ALT"},
    {"two and three bytes", u"\u00DCber\u20AC", "\xC3\x9C" "ber\xE2\x82\xAC"},
    {"a surrogate pair is one four-byte character", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"a lone surrogate keeps its three bytes, so the name comes back", u"a\xD800" "b", "a\xED\xA0\x80" "b"},
};

TEST(WindowsNames, GoBetweenUtf16AndUtf8BothWays) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(toUtf8(c.wide), c.utf8) << c.why;
    EXPECT_EQ(toUtf16(c.utf8), c.wide) << c.why;
  }
}

// FE can start no sequence, and the final C3 has no continuation byte after it; each becomes one
// character by itself, and the A between them is untouched.
TEST(WindowsNames, ByteThatStartsNoSequenceIsItsCodePage437Character) {
  EXPECT_EQ(toUtf16("\xFE" "A\xC3"), u"\u25A0A\u251C");
}

// Room is counted in UTF-16 units with the zero: ABC needs 3 + 1 = 4 and fits. The four-byte
// character takes two units, so with A before it 1 + 2 + 1 = 4 fits, and with AB it needs 5.
TEST(WindowsNames, RefusesANameBeyondTheRoomGiven) {
  EXPECT_EQ(toUtf16("ABC", 4), u"ABC");
  EXPECT_EQ(toUtf16("ABCD", 4), u"<too long>");
  EXPECT_EQ(toUtf16("A\xF0\x9F\x98\x80", 4), u"A\U0001F600");
  EXPECT_EQ(toUtf16("AB\xF0\x9F\x98\x80", 4), u"<too long>");
}

std::u16string verbatim(const std::u16string& full, size_t capacity = 64) {
  std::vector<uint16_t> out(capacity);
  if (!platform::windows::verbatimPath(reinterpret_cast<const uint16_t*>(full.c_str()), out.data(), capacity))
    return u"<too long>";
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()));
}

struct PathCase {
  const char* why;
  std::u16string full;
  std::u16string verbatim;
};

// A drive's path gets the prefix in front; a share's two leading backslashes give way to the
// longer UNC prefix. The last two rows must come back unchanged.
const PathCase kPaths[] = {
    {"a drive's path", uR"(C:\QWK\CONTROL.ALT)", uR"(\\?\C:\QWK\CONTROL.ALT)"},
    {"a share's path", uR"(\\server\share\CONTROL.ALT)", uR"(\\?\UNC\server\share\CONTROL.ALT)"},
    {"already verbatim", uR"(\\?\C:\x)", uR"(\\?\C:\x)"},
    {"a device keeps its own name", uR"(\\.\NUL)", uR"(\\.\NUL)"},
};

TEST(WindowsLongPaths, FullPathsTakeTheFormWithoutALengthLimit) {
  for (const PathCase& c : kPaths) EXPECT_EQ(verbatim(c.full), c.verbatim) << c.why;
}

// The room includes the prefix and the zero. C:\ab has 5 units, so 4 + 5 + 1 = 10 just fits. \\s\t
// loses 2 units and gains 8, so 5 - 2 + 8 + 1 = 12, and 11 is too few.
TEST(WindowsLongPaths, RefusesAPathBeyondTheRoomGiven) {
  EXPECT_EQ(verbatim(u"C:\\ab", 10), u"\\\\?\\C:\\ab");
  EXPECT_EQ(verbatim(u"C:\\abc", 10), u"<too long>");
  EXPECT_EQ(verbatim(u"\\\\s\\t", 12), u"\\\\?\\UNC\\s\\t");
  EXPECT_EQ(verbatim(u"\\\\s\\t", 11), u"<too long>");
}

TEST(WindowsLongPaths, TheFolderRunsToTheLastSeparator) {
  auto folder = [](const std::u16string& path) {
    return platform::windows::folderLength(reinterpret_cast<const uint16_t*>(path.c_str()));
  };
  EXPECT_EQ(folder(uR"(\\?\C:\QWK\CONTROL.ALT)"), 11u);
  EXPECT_EQ(folder(u"CONTROL.ALT"), 0u);
  EXPECT_EQ(folder(u"C:CONTROL.ALT"), 2u);
}

// Every start within a block, every length across three blocks, the byte
// nowhere, once, or twice; and bytes equal to it just outside the range,
// which must not count.
TEST(WindowsByteSearch, FindsTheFirstByteInTheRangeAndNothingOutsideIt) {
  alignas(16) uint8_t bytes[80];
  for (size_t start = 0; start < 16; ++start)
    for (size_t count = 0; start + count + 1 < sizeof bytes && count <= 50; ++count)
      for (size_t at = 0; at <= count + 1; ++at) {
        std::fill(std::begin(bytes), std::end(bytes), uint8_t{0x1A});
        std::fill(bytes + start, bytes + start + count, uint8_t{'a'});
        if (at < count) bytes[start + at] = 0x1A;
        if (at + 3 < count) bytes[start + at + 3] = 0x1A;
        const void* found = platform::windows::searchByte(bytes + start, 0x1A, count);
        const void* expected = at < count ? bytes + start + at : nullptr;
        ASSERT_EQ(found, expected) << "start " << start << ", count " << count << ", at " << at;
      }
  EXPECT_EQ(platform::windows::searchByte(nullptr, 0, 0), nullptr);
}

}  // namespace
