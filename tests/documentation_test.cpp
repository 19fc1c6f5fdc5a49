// What the README and the manual page show of a run is what a run shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::readFile;

// The sample packet with its count raised from 11 to 12: the first trailer
// line, HELLO, is read as the thirteenth conference's number. The report and
// the line on standard error are the ones shown.
TEST(Documentation, TheReportLineShownIsTheOneProduced) {
  const std::string source = NAMEFIT_SOURCE_DIR;
  std::string control = readFile(source + "/examples/CONTROL.DAT");
  size_t count = control.find("\r\n11\r\n");
  ASSERT_NE(count, std::string::npos);
  control.replace(count, 6, "\r\n12\r\n");
  testing_support::TempDir dir;
  testing_support::writeFile(dir.path("CONTROL.DAT"), control);
  testing_support::writeFile(dir.path("CONFS.LST"), readFile(source + "/examples/CONFS.LST"));

  auto result = testing_support::runProgramWithErrors(NAMEFIT_PROTECTED_MODE_PROGRAM, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(result.status, 106);
  size_t lastLine = result.output.rfind("\r\n", result.output.size() - 3) + 2;
  std::string line = result.output.substr(lastLine, result.output.size() - 2 - lastLine);
  std::string report = line.substr(line.find("Runtime error"));

  std::string shown = line;
  shown.replace(shown.find('\xFE'), 1, "\xE2\x96\xA0");  // the README shows the mark as UTF-8
  EXPECT_NE(readFile(source + "/README.md").find("\n    " + shown + "\n"), std::string::npos) << shown;
  EXPECT_NE(readFile(source + "/doc/namefit.1").find("\n" + report + "\n"), std::string::npos) << report;
  std::string reason = result.errors.substr(0, result.errors.size() - 1);
  EXPECT_NE(readFile(source + "/README.md").find("standard error says `" + reason + "`"), std::string::npos) << reason;
}

// `namefit --version` names the build's version, which must be NEWS's newest.
TEST(Documentation, NewsNewestSectionIsTheVersion) {
  std::string news = readFile(std::string(NAMEFIT_SOURCE_DIR) + "/NEWS");
  size_t first = news.find("\n\n") + 2;
  EXPECT_EQ(news.substr(first, news.find(' ', first) - first), NAMEFIT_VERSION);
}

// The README's table of what the two commands install is tests/packages.txt,
// the list the set-up reads.
TEST(Documentation, TheReadmeNamesWhatTheSetUpInstalls) {
  const std::string source = NAMEFIT_SOURCE_DIR;
  std::string demo, test;
  std::istringstream packages(readFile(source + "/tests/packages.txt"));
  for (std::string line; std::getline(packages, line);) {
    if (line.rfind("demo: ", 0) == 0) demo += (demo.empty() ? "" : " ") + line.substr(6);
    if (line.rfind("test: ", 0) == 0) test += (test.empty() ? "" : " ") + line.substr(6);
  }
  ASSERT_FALSE(demo.empty());
  ASSERT_FALSE(test.empty());
  std::string readme = readFile(source + "/README.md");
  EXPECT_NE(readme.find("\n| `make demo` | " + demo + " |\n"), std::string::npos) << demo;
  EXPECT_NE(readme.find("\n| `make test` | the same and " + test + " |\n"), std::string::npos) << test;
}

// The README's shell script, run as it stands on two packets: each gets its
// own log, and the one that lacks its CONTROL.DAT is named.
TEST(Documentation, TheReadmesScriptKeepsALogForEachPacket) {
  const std::string source = NAMEFIT_SOURCE_DIR;
  std::string readme = readFile(source + "/README.md");
  size_t start = readme.find("\n    for packet in ");
  ASSERT_NE(start, std::string::npos);
  size_t end = readme.find("\n    done\n", start);
  ASSERT_NE(end, std::string::npos);
  std::string script;
  std::istringstream lines(readme.substr(start + 1, end + 10 - start - 1));
  for (std::string line; std::getline(lines, line);) script += line.substr(4) + "\n";

  testing_support::TempDir home;
  mkdir(home.path("qwk").c_str(), 0755);
  for (const char* packet : {"HARBOUR", "EMPTY"}) mkdir(home.path(std::string("qwk/") + packet).c_str(), 0755);
  testing_support::writeFile(home.path("qwk/HARBOUR/CONTROL.DAT"), readFile(source + "/examples/CONTROL.DAT"));
  testing_support::writeFile(home.path("CONFS.LST"), readFile(source + "/examples/CONFS.LST"));
  testing_support::writeFile(home.path("script.sh"), script);
  std::string program = NAMEFIT_PROTECTED_MODE_PROGRAM;
  std::string folder = program.substr(0, program.rfind('/'));
  std::string command = "cd '" + home.root + "' && HOME='" + home.root + "' PATH='" + folder +
                        "':/usr/bin:/bin bash script.sh > said.txt 2> errors.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(home.path("qwk/HARBOUR/CONTROL.ALT")), readFile(source + "/tests/sample_CONTROL.ALT"));
  EXPECT_NE(readFile(home.path("qwk/HARBOUR/namefit.log")).find("done.\r\n"), std::string::npos);
  EXPECT_NE(readFile(home.path("qwk/EMPTY/namefit.log")).find("! Unable to open "), std::string::npos);
  std::string empty = home.path("qwk/EMPTY/");
  EXPECT_EQ(readFile(home.path("said.txt")), empty + ": a file is missing: see " + empty + "namefit.log\n");
  EXPECT_EQ(readFile(home.path("errors.txt")), "namefit: " + empty + "CONTROL.DAT: No such file or directory\n");
}

}  // namespace
