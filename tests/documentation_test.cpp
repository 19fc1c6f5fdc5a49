// What the README and the manual page show of a run is what a run shows.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::readFile;

// The sample packet with its count raised from 11 to 12: the first trailer
// line, HELLO, is read as the thirteenth conference's number.
TEST(Documentation, TheReportLineShownIsTheOneProduced) {
  const std::string source = NAMEFIT_SOURCE_DIR;
  std::string control = readFile(source + "/examples/CONTROL.DAT");
  size_t count = control.find("\r\n11\r\n");
  ASSERT_NE(count, std::string::npos);
  control.replace(count, 6, "\r\n12\r\n");
  testing_support::TempDir dir;
  testing_support::writeFile(dir.path("CONTROL.DAT"), control);
  testing_support::writeFile(dir.path("CONFS.LST"), readFile(source + "/examples/CONFS.LST"));

  auto result = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(result.status, 106);
  size_t lastLine = result.output.rfind("\r\n", result.output.size() - 3) + 2;
  std::string line = result.output.substr(lastLine, result.output.size() - 2 - lastLine);
  std::string report = line.substr(line.find("Runtime error"));

  std::string shown = line;
  shown.replace(shown.find('\xFE'), 1, "\xE2\x96\xA0");  // the README shows the mark as UTF-8
  EXPECT_NE(readFile(source + "/README.md").find("\n    " + shown + "\n"), std::string::npos) << shown;
  EXPECT_NE(readFile(source + "/doc/namefit.1").find("\n" + report + "\n"), std::string::npos) << report;
}

// `namefit --version` names the build's version, which must be NEWS's newest.
TEST(Documentation, NewsNewestSectionIsTheVersion) {
  std::string news = readFile(std::string(NAMEFIT_SOURCE_DIR) + "/NEWS");
  size_t first = news.find("\n\n") + 2;
  EXPECT_EQ(news.substr(first, news.find(' ', first) - first), NAMEFIT_VERSION);
}

}  // namespace
