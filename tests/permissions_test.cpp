// Who may reach the new CONTROL.ALT: exactly who could reach the former, ACL
// and user attributes included, and for a new one what a plain create gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::kFormer;
using testing_support::kProtectedMode;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::haveCommand;
using testing_support::modeOf;
using testing_support::shellOutput;
using testing_support::succeeds;

// getfacl's entries and mode, without the comment lines that name the file.
std::string aclOf(const std::string& path) { return shellOutput("getfacl -cpE '" + path + "' 2>&1"); }

// Each test gets its own TempDir filled with the sample inputs and runs the protected-mode program
// inside it, so the tests judge what is left on disk and not what the code reports.
class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::putSampleInputs(dir.root);
  }
  // A failed ASSERT here leaves convert() only; the calling test goes on to its own comparisons.
  void convert() {
    auto result = testing_support::runProgram(kProtectedMode, {"CONFS.LST"}, dir.root);
    ASSERT_EQ(result.status, 0) << result.output;
  }
  // Both halves are needed: the setfacl command and a file system that takes an entry for a named
  // user. The probe lies in the test's own directory, because another folder may be on another
  // file system, and it is removed before the conversion runs.
  bool aclsWork() {
    if (!haveCommand("setfacl")) return false;
    writeFile(dir.path("probe"), "");
    bool works = succeeds("setfacl -m u:4321:r '" + dir.path("probe") + "'");
    unlink(dir.path("probe").c_str());
    return works;
  }
  TempDir dir;
};

struct AclCase {
  const char* why;
  // Set before the ACL: once a file has a mask, chmod changes the mask and leaves the owning
  // group's entry alone.
  mode_t mode;
  const char* acl;  ///< setfacl -m's argument
};

// setfacl works out the mask as the union of the owning group and the named entries. In the second
// case r for the group and rw for nobody give the mask rw, so stat shows 0660 although the group
// itself may only read.
const AclCase kAcls[] = {
    {"chmod 660 and one group member denied: u:4321:---", 0660, "u:4321:---"},
    {"chmod 640 and u:nobody:rw: the mask in the group bits", 0640, "u:nobody:rw"},
    {"named group and user", 0600, "g:4343:r,u:4242:rw"},
};

TEST_F(Permissions, TheFormersAccessAclGoesOver) {
  if (!aclsWork())
    GTEST_SKIP() << "ACLs not tried: they need the Debian package acl and a file system with ACLs";
  std::string target = dir.path("CONTROL.ALT");
  for (const AclCase& c : kAcls) {
    SCOPED_TRACE(c.why);
    writeFile(target, kFormer);
    chmod(target.c_str(), c.mode);
    ASSERT_TRUE(succeeds(std::string("setfacl -m ") + c.acl + " '" + target + "'"));
    // The expected state is read back here instead of taken from the table, so the mask setfacl
    // worked out is compared too.
    std::string before = aclOf(target);
    mode_t modeBefore = modeOf(target);
    convert();
    // Shows that a conversion took place; an untouched former file would pass the two checks
    // below.
    EXPECT_NE(readFile(target), kFormer);
    EXPECT_EQ(aclOf(target), before);
    EXPECT_EQ(modeOf(target), modeBefore);
  }
}

// The folder's default ACL: a new CONTROL.ALT gets what any new file there
// gets; one that replaces a file without an ACL takes none from it.
TEST_F(Permissions, AFoldersDefaultAclIsHonouredAndNeverWidensAFormer) {
  if (!aclsWork())
    GTEST_SKIP() << "ACLs not tried: they need the Debian package acl and a file system with ACLs";
  ASSERT_TRUE(succeeds("setfacl -d -m u::rw,g::rw,o::r,u:4321:rw '" + dir.root + "'"));
  // Where a folder has a default ACL, Linux ignores the umask, so group write survives 022. The
  // mask must stay set until the conversion has run, because the program inherits it.
  mode_t mask = umask(022);
  int plain = open(dir.path("plain").c_str(), O_WRONLY | O_CREAT, 0666);
  close(plain);
  convert();
  umask(mask);
  std::string target = dir.path("CONTROL.ALT");
  EXPECT_EQ(aclOf(target), aclOf(dir.path("plain"))) << "as open(..., 0666) makes it";

  writeFile(target, kFormer);
  // Removes the entries that came from the folder; chmod follows, so that 0640 reaches the group's
  // own entry and not a mask.
  ASSERT_TRUE(succeeds("setfacl -b '" + target + "'"));
  chmod(target.c_str(), 0640);
  std::string before = aclOf(target);
  convert();
  EXPECT_EQ(aclOf(target), before) << "user 4321 may not read it now either";
  EXPECT_EQ(modeOf(target), 0640u);
}

// An empty attribute must be told from a missing one: getxattr gives 0 for the first and -1 for
// the second.
TEST_F(Permissions, UserAttributesGoOver) {
  std::string target = dir.path("CONTROL.ALT");
  writeFile(target, kFormer);
  if (setxattr(target.c_str(), "user.origin", "harbour", 7, 0) != 0)
    GTEST_SKIP() << "user attributes not tried: the file system here has none";
  ASSERT_EQ(setxattr(target.c_str(), "user.empty", "", 0, 0), 0);
  convert();
  // getxattr adds no terminator; the zeros here end the seven bytes of "harbour".
  char value[16] = {};
  EXPECT_EQ(getxattr(target.c_str(), "user.origin", value, sizeof value), 7);
  EXPECT_EQ(std::string(value), "harbour");
  EXPECT_EQ(getxattr(target.c_str(), "user.empty", value, sizeof value), 0);
}

}  // namespace
