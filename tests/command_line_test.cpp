// Taking the arguments: the split rule for a raw command line (as DOS gives
// it), and an argument vector (as POSIX gives it) taken element by element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/command_line.h"
#include "platform/posix/posix.h"
#include "tests/test_support.h"

namespace {

using testing_support::stringOf;

// Checks that the count of arguments and the text of each agree, for both forms a command line can
// take. The raw-line test builds a CommandLine itself and passes it in; the vector test hands argv
// to the platform and then asks without naming a line, so it reads state that takeArguments
// replaces for each case.
struct SplitCase {
  const char* why;
  std::string line;
  std::vector<std::string> arguments;
};

// The case with the zero byte gives its length, 3, because a string built from the bare literal
// would end at "a".
const SplitCase kSplits[] = {
    {"nothing", "", {}},
    {"blanks and controls only", " \t\x01 ", {}},
    {"one name", "CONFS.LST", {"CONFS.LST"}},
    {"blanks and tabs around and between change nothing", "  a\t\t  b  ", {"a", "b"}},
    {"quotes mean nothing: a quoted blank still splits", "\"my file\"", {"\"my", "file\""}},
    {"bytes above 127 and DEL are argument bytes", "CONF\x81\xFE\x7F", {"CONF\x81\xFE\x7F"}},
    {"a zero byte separates like a blank", std::string("a\0b", 3), {"a", "b"}},
    {"four and more arguments are all counted", "a b c d e", {"a", "b", "c", "d", "e"}},
    {"the whole DOS command tail, 126 bytes", std::string(126, 'x'), {std::string(126, 'x')}},
};

TEST(CommandLine, SplitRuleOfARawLine) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.why);
    // The view borrows the bytes of c.line, and its length comes from size(), so an embedded zero
    // byte is passed on too.
    platform::CommandLine line = {false, {reinterpret_cast<const uint8_t*>(c.line.data()),
                                          static_cast<uint32_t>(c.line.size())}, nullptr, 0};
    ASSERT_EQ(converter::argumentCount(line), c.arguments.size());
    // Arguments are numbered from 1 and the expected vector from 0, hence n - 1.
    for (uint32_t n = 1; n <= c.arguments.size(); ++n)
      EXPECT_EQ(stringOf(converter::argumentText(line, n)), c.arguments[n - 1]);
    // Asking one past the last gives an empty text; for the empty line that is already argument 1.
    EXPECT_EQ(converter::argumentText(line, static_cast<uint32_t>(c.arguments.size() + 1)).length, 0u);
  }
}

struct VectorCase {
  const char* why;
  std::vector<std::string> argv;
};

const VectorCase kVectors[] = {
    {"nothing", {}},
    {"blanks, tabs and quotes are part of the name", {"QWK in/CONTROL.ALT", "a\tb", "\"q\""}},
    {"an empty element keeps its position", {"CONFS.LST", "", "OUT.ALT"}},
    {"a long argument is taken whole", {std::string(300, 'x')}},
};

TEST(CommandLine, AnArgumentVectorIsTakenElementByElement) {
  for (const VectorCase& c : kVectors) {
    SCOPED_TRACE(c.why);
    // The program's name takes element 0 and is not counted: the case with OUT.ALT passes four
    // elements and expects three arguments.
    std::vector<char*> argv = {const_cast<char*>("namefit")};
    // Taken by reference, because argv keeps pointers into these strings; a copy would be gone
    // after each step.
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    platform::posix::takeArguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(converter::argumentCount(), c.argv.size());
    for (uint32_t n = 1; n <= c.argv.size(); ++n) EXPECT_EQ(stringOf(converter::argumentText(n)), c.argv[n - 1]);
    // An empty element has length 0 as well, so only the count tells it from the end.
    EXPECT_EQ(converter::argumentText(static_cast<uint32_t>(c.argv.size() + 1)).length, 0u);
  }
}

}  // namespace
