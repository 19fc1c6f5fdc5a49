// Splitting the command line into arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/command_line.h"
#include "platform/posix.h"
#include "tests/test_support.h"

namespace {

using testing_support::stringOf;

struct SplitCase {
  const char* why;
  std::vector<std::string> argv;
  std::vector<std::string> arguments;
};

const SplitCase kSplits[] = {
    {"nothing", {}, {}},
    {"blanks and controls only", {" ", "\t\x01", ""}, {}},
    {"one name", {"CONFS.LST"}, {"CONFS.LST"}},
    {"blanks and tabs around and between change nothing", {"  a\t\t", "", " b  "}, {"a", "b"}},
    {"quotes mean nothing: a quoted blank still splits", {"\"my file\""}, {"\"my", "file\""}},
    {"bytes above 127 and DEL are argument bytes", {"CONF\x81\xFE\x7F"}, {"CONF\x81\xFE\x7F"}},
    {"four and more arguments are all counted", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}},
    {"a long argument is taken whole", {std::string(300, 'x')}, {std::string(300, 'x')}},
};

TEST(CommandLine, SplitRule) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(c.why);
    std::vector<char*> argv = {const_cast<char*>("namefit")};
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    platform::posix::takeArguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(converter::argumentCount(), c.arguments.size());
    for (uint32_t n = 1; n <= c.arguments.size(); ++n) EXPECT_EQ(stringOf(converter::argumentText(n)), c.arguments[n - 1]);
    EXPECT_EQ(converter::argumentText(static_cast<uint32_t>(c.arguments.size() + 1)).length, 0u);
  }
}

}  // namespace
