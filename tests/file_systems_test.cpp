// Where CONTROL.ALT lands, on the real thing: a FAT file system through FUSE,
// a former file of another group, a sticky folder of another user.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/test_support.h"

namespace {

using testing_support::kBanner;
using testing_support::kFormer;
using testing_support::kProtectedMode;
using testing_support::kRealMode;
using testing_support::listDirectory;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

using testing_support::haveCommand;
using testing_support::kSourceDir;
using testing_support::putSamplePacket;
using testing_support::succeeds;

const std::string kConverted = readFile(kSourceDir + "/tests/sample_CONTROL.ALT");

// ---- FAT through FUSE: no owners, no modes (fchmod answers ENOSYS).

// Declared after the folder, so that it is unmounted before the folder goes.
struct FuseFatMount {
  explicit FuseFatMount(const TempDir& dir) : image(dir.path("fat.img")), folder(dir.path("mnt")) {
    mkdir(folder.c_str(), 0755);
    mounted = succeeds("truncate -s 4M '" + image + "' && mkfs.fat '" + image + "' && fusefat -o rw+ '" + image +
                       "' '" + folder + "'");
  }
  ~FuseFatMount() {
    if (mounted) succeeds("fusermount -u '" + folder + "'");
  }
  std::string image, folder;
  bool mounted;
};

TEST(FileSystems, FatThroughFuseTakesAFinishedConversion) {
  if (access("/dev/fuse", R_OK | W_OK) != 0 || !haveCommand("fusefat") || !haveCommand("mkfs.fat"))
    GTEST_SKIP() << "FUSE FAT not tried: it needs /dev/fuse and the packages fusefat and dosfstools";
  TempDir dir;
  FuseFatMount fat(dir);
  if (!fat.mounted) GTEST_SKIP() << "FUSE FAT not tried: fusefat could not mount an image here";
  for (const std::string& program : {kRealMode, kProtectedMode}) {
    SCOPED_TRACE(program);
    putSamplePacket(fat.folder);
    auto result = testing_support::runProgram(program, {"CONFS.LST"}, fat.folder);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(readFile(fat.folder + "/CONTROL.ALT"), kConverted);
    EXPECT_EQ(listDirectory(fat.folder), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

// ---- Another user, made for the test and removed after it.

struct SecondUser {
  SecondUser() {
    if (geteuid() != 0 || !haveCommand("useradd") || !haveCommand("groupadd")) return;
    std::string tag = std::to_string(getpid());
    name = "nftuser" + tag;
    group = "nftgroup" + tag;
    // useradd refuses while another holds the lock on /etc/passwd: try again.
    for (int attempt = 0; attempt < 20 && !made; ++attempt) {
      made = (getgrnam(group.c_str()) || succeeds("groupadd " + group)) &&
             succeeds("useradd -M -N -s /bin/false -G " + group + " " + name);
      if (!made) usleep(100000);
    }
    if (!made) return;
    const passwd* account = getpwnam(name.c_str());
    const ::group* extra = getgrnam(group.c_str());
    made = account && extra;
    if (!made) return;
    uid = account->pw_uid;
    primaryGroup = account->pw_gid;
    extraGroup = extra->gr_gid;
  }
  ~SecondUser() {
    if (!name.empty()) succeeds("userdel " + name);
    if (!group.empty()) succeeds("groupdel " + group);
  }
  std::string name, group;
  bool made = false;
  uid_t uid = 0;
  gid_t primaryGroup = 0, extraGroup = 0;
};

const SecondUser* runner;

// In the child, just before the program starts.
void becomeTheSecondUser() {
  if (initgroups(runner->name.c_str(), runner->primaryGroup) != 0 || setgid(runner->primaryGroup) != 0 ||
      setuid(runner->uid) != 0)
    _exit(253);
}

void dropFileOwnerCapability() {
  if (prctl(PR_CAPBSET_DROP, 3 /* CAP_FOWNER */, 0, 0, 0) != 0) _exit(253);  // gone from the program it starts
}

struct OwnershipCase {
  const char* why;
  bool formerInExtraGroup;  ///< the former file's group is one the user belongs to (else root's)
  gid_t (*expected)(const SecondUser&);
};

const OwnershipCase kOwnershipCases[] = {
    {"a group the user belongs to is kept", true, [](const SecondUser& u) { return u.extraGroup; }},
    {"a group the user is not in: the file is the user's own", false, [](const SecondUser& u) { return u.primaryGroup; }},
};

// The second user may not reach the build folder (a clone inside a private
// folder): it runs a copy of the program from the case's own folder.
std::string programForTheSecondUser(const TempDir& dir) {
  std::string copy = dir.path("namefit");
  succeeds("cp '" + kProtectedMode + "' '" + copy + "'");
  chmod(copy.c_str(), 0755);
  return copy;
}

TEST(FileSystems, RunAsAnotherUserTheFormerGroupIsKeptWhereTheUserMay) {
  SecondUser user;
  if (!user.made) GTEST_SKIP() << "second user not tried: it needs root and useradd";
  runner = &user;
  TempDir dir;
  chmod(dir.root.c_str(), 0755);
  ASSERT_EQ(chown(dir.root.c_str(), user.uid, user.primaryGroup), 0);
  std::string program = programForTheSecondUser(dir);
  for (const OwnershipCase& c : kOwnershipCases) {
    SCOPED_TRACE(c.why);
    putSamplePacket(dir.root);
    std::string target = dir.path("CONTROL.ALT");
    ASSERT_EQ(chown(target.c_str(), 0, c.formerInExtraGroup ? user.extraGroup : 0), 0);
    chmod(target.c_str(), 0666);
    auto result = testing_support::runProgram(program, {"CONFS.LST"}, dir.root, becomeTheSecondUser);
    EXPECT_EQ(result.status, 0) << result.output;
    struct stat status;
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(readFile(target), kConverted);
    EXPECT_EQ(status.st_uid, user.uid) << "only root may give a file away";
    EXPECT_EQ(status.st_gid, c.expected(user));
    EXPECT_EQ(status.st_mode & 07777, 0666u);
  }
}

struct StickyCase {
  const char* why;
  bool folderIsTheUsers;  ///< else root's
  bool fileIsTheUsers;    ///< else root's
  void (*prepare)();      ///< who runs the program: the second user, or root as it is or without CAP_FOWNER
  bool replaced;
};

const StickyCase kStickyCases[] = {
    {"another's file in another's folder: refused before converting", false, false, becomeTheSecondUser, false},
    {"the user's own file", false, true, becomeTheSecondUser, true},
    {"the user's own folder", true, false, becomeTheSecondUser, true},
    {"root without CAP_FOWNER is refused too", true, true, dropFileOwnerCapability, false},
    {"root replaces anyone's file", true, true, nullptr, true},
};

// In a sticky folder (1777) only the file's or the folder's owner, or a
// process with CAP_FOWNER, may rename over a file: the rest is told at once.
TEST(FileSystems, InAStickyFolderAFileThatMayNotBeReplacedIsRefusedBeforeConverting) {
  SecondUser user;
  if (!user.made) GTEST_SKIP() << "sticky folder not tried: it needs root and useradd";
  runner = &user;
  TempDir dir;
  chmod(dir.root.c_str(), 0755);
  std::string folder = dir.path("shared");
  std::string program = programForTheSecondUser(dir);
  for (const StickyCase& c : kStickyCases) {
    SCOPED_TRACE(c.why);
    succeeds("rm -rf '" + folder + "'");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderIsTheUsers ? user.uid : 0, 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    putSamplePacket(folder);
    std::string target = folder + "/CONTROL.ALT";
    ASSERT_EQ(chown(target.c_str(), c.fileIsTheUsers ? user.uid : 0, 0), 0);
    chmod(target.c_str(), 0666);
    auto result = testing_support::runProgram(program, {"CONFS.LST"}, folder, c.prepare);
    if (c.replaced) {
      EXPECT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(readFile(target), kConverted);
    } else {
      EXPECT_EQ(result.status, 99);
      EXPECT_EQ(result.output, kBanner + " \xFE Loading CONFS.LST ...\r\n \xFE Loading CONTROL.DAT ...\r\n"
                                         " \xFE Creating CONTROL.ALT ...\r\n! Unable to create CONTROL.ALT\r\n");
      EXPECT_EQ(readFile(target), kFormer);
    }
    EXPECT_EQ(listDirectory(folder), "CONFS.LST CONTROL.ALT CONTROL.DAT");
  }
}

// ---- Folders and targets that take no rename: refused before converting.

const std::string kRefusedAtTheStart = kBanner + " \xFE Loading CONFS.LST ...\r\n \xFE Loading CONTROL.DAT ...\r\n"
                                                 " \xFE Creating CONTROL.ALT ...\r\n! Unable to create CONTROL.ALT\r\n";

struct FlagCase {
  const char* why;
  const char* flag;   ///< chattr's
  bool onFolder;      ///< else on CONTROL.ALT
  bool formerThere;
};

const FlagCase kFlagCases[] = {
    {"an append-only folder: new names, but no rename and no removal", "+a", true, true},
    {"an append-only folder and no CONTROL.ALT yet", "+a", true, false},
    {"an immutable folder", "+i", true, true},
    {"an append-only CONTROL.ALT", "+a", false, true},
};

// Each would fail only after the whole conversion (status 1, EPERM, and a
// temporary file that could not be removed), or not be made at all.
TEST(FileSystems, AFolderOrTargetThatTakesNoRenameIsRefusedAtTheStart) {
  TempDir probe;
  bool flagsWork = succeeds("chattr +a '" + probe.root + "' && chattr -a '" + probe.root + "'");
  if (geteuid() != 0 || !haveCommand("chattr") || !flagsWork)
    GTEST_SKIP() << "chattr not tried: it needs root, chattr (e2fsprogs) and a file system with its flags";
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    std::string folder = dir.path("packet");
    mkdir(folder.c_str(), 0755);
    putSamplePacket(folder);
    if (!c.formerThere) unlink((folder + "/CONTROL.ALT").c_str());
    std::string flagged = c.onFolder ? folder : folder + "/CONTROL.ALT";
    ASSERT_TRUE(succeeds("chattr " + std::string(c.flag) + " '" + flagged + "'"));
    auto result = testing_support::runProgram(kProtectedMode, {"CONFS.LST"}, folder);
    std::string files = listDirectory(folder);
    succeeds("chattr -a -i '" + flagged + "'");
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(result.output, kRefusedAtTheStart);
    EXPECT_EQ(files, c.formerThere ? "CONFS.LST CONTROL.ALT CONTROL.DAT" : "CONFS.LST CONTROL.DAT");
    if (c.formerThere) {
      EXPECT_EQ(readFile(folder + "/CONTROL.ALT"), kFormer);
    }
  }
}

// A file mounted over CONTROL.ALT (mount --bind) is a mount point: no rename
// replaces it (EBUSY), so it is refused before converting.
TEST(FileSystems, ABindMountedControlAltIsRefusedAtTheStart) {
  TempDir dir;
  putSamplePacket(dir.root);
  writeFile(dir.path("source.alt"), "the mounted file\r\n");
  std::string target = dir.path("CONTROL.ALT");
  if (geteuid() != 0 || !succeeds("mount --bind '" + dir.path("source.alt") + "' '" + target + "'"))
    GTEST_SKIP() << "bind mount not tried: it needs root and mount --bind";
  auto result = testing_support::runProgram(kProtectedMode, {"CONFS.LST"}, dir.root);
  std::string mounted = readFile(target);
  succeeds("umount '" + target + "'");
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.output, kRefusedAtTheStart);
  EXPECT_EQ(mounted, "the mounted file\r\n");
  EXPECT_EQ(readFile(target), kFormer);
  EXPECT_EQ(listDirectory(dir.root), "CONFS.LST CONTROL.ALT CONTROL.DAT source.alt");
}

}  // namespace
