// Names as DOS saw them: a name that does not exist as typed finds the one
// entry of its directory that differs from it in ASCII letter case only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/posix/names.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

struct NameCase {
  const char* why;
  std::vector<std::string> files;  // made in the directory first; a trailing '/' makes a folder
  std::string typed;
  std::string used;  // what the lookup gives
};

const NameCase kNames[] = {
    {"it exists as typed", {"CONTROL.DAT", "control.dat"}, "CONTROL.DAT", "CONTROL.DAT"},
    {"one entry in another case", {"control.dat"}, "CONTROL.DAT", "control.dat"},
    {"mixed case both ways", {"Confs.Lst"}, "cONFS.lST", "Confs.Lst"},
    {"two entries in other cases: as typed", {"control.dat", "Control.Dat"}, "CONTROL.DAT", "CONTROL.DAT"},
    {"no entry at all: as typed", {"other"}, "CONTROL.DAT", "CONTROL.DAT"},
    {"only the last component is matched", {"qwk/", "qwk/control.dat"}, "QWK/CONTROL.DAT", "QWK/CONTROL.DAT"},
    {"in a directory typed right", {"qwk/", "qwk/control.dat"}, "qwk/CONTROL.DAT", "qwk/control.dat"},
    {"letters beyond ASCII are not folded", {"\xC3\xA9t\xC3\xA9.lst"}, "\xC3\x89T\xC3\x89.LST",
     "\xC3\x89T\xC3\x89.LST"},
    {"a directory matches too (the open then refuses it)", {"confs.lst/"}, "CONFS.LST", "confs.lst"},
    {"a name ending in a slash has no last component", {"qwk/"}, "QWK/", "QWK/"},
};

TEST(NamesAsDosSawThem, Lookup) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    for (const std::string& f : c.files) {
      if (f.back() == '/') ASSERT_EQ(mkdir(dir.path(f).c_str(), 0755), 0);
      else writeFile(dir.path(f), "x");
    }
    std::string typed = dir.path(c.typed);
    char found[PATH_MAX];
    platform::posix::Alike alike;
    EXPECT_EQ(std::string(platform::posix::nameAsDosSawIt(typed.c_str(), found, alike)), dir.path(c.used));
  }
}

const std::string kControl =
    "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\nA6\r\nA7\r\nA8\r\nA9\r\nA10\r\n0\r\n1\r\nmain\r\nT\r\n";
const std::string kAlt =
    "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\nA6\r\nA7\r\nA80\r\n0\r\n\r\n0\r\n1\r\nMAIN  Main board\r\nT\r\n";

// A packet unpacked in lower case: the defaults find control.dat, and the
// former control.alt is replaced, not joined by a CONTROL.ALT; the messages
// show the names as typed.
TEST(NamesAsDosSawThem, ALowerCasePacketConvertsInPlace) {
  TempDir dir;
  writeFile(dir.path("confs.lst"), "MAIN  Main board\r\n");
  writeFile(dir.path("control.dat"), kControl);
  writeFile(dir.path("control.alt"), "former\r\n");
  auto result = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find(" \xFE Loading CONFS.LST ...\r\n \xFE Loading CONTROL.DAT ...\r\n"
                               " \xFE Creating CONTROL.ALT ....done.\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(dir.path("control.alt")), kAlt);
  EXPECT_EQ(testing_support::listDirectory(dir.root), "confs.lst control.alt control.dat");
}

TEST(NamesAsDosSawThem, TwoCandidatesMeanTheNameAsTyped) {
  TempDir dir;
  writeFile(dir.path("CONFS.LST"), "MAIN  Main board\r\n");
  writeFile(dir.path("control.dat"), kControl);
  writeFile(dir.path("Control.Dat"), kControl);
  auto result = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, {"CONFS.LST"}, dir.root);
  EXPECT_EQ(result.status, 99);
  EXPECT_NE(result.output.find("! Unable to open CONTROL.DAT\r\n"), std::string::npos) << result.output;
}

}  // namespace
