// Where CONTROL.ALT lands, on the real thing: a FAT file system through FUSE,
// an overlay of two file systems, a former file of another group, a sticky
// folder of another user, folders that take no rename, a bind mount.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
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

// ---- Another user.

using testing_support::becomeTheSecondUser;
using testing_support::programForTheSecondUser;
using testing_support::SecondUser;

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

TEST(FileSystems, RunAsAnotherUserTheFormerGroupIsKeptWhereTheUserMay) {
  SecondUser user;
  if (!user.made) GTEST_SKIP() << "second user not tried: it needs root and useradd";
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

// The folder as the line on standard error names it: its path, links resolved.
std::string pathOf(const std::string& folder) {
  char resolved[PATH_MAX];
  return realpath(folder.c_str(), resolved) ? resolved : folder;
}

struct FlagCase {
  const char* why;
  const char* flag;   ///< chattr's
  bool onFolder;      ///< else on CONTROL.ALT
  bool formerThere;
  bool made;          ///< else refused at the start
  bool folderNamed;   ///< the refusal's line names the folder, else CONTROL.ALT
};

const FlagCase kFlagCases[] = {
    {"an append-only folder: new names, but no rename and no removal", "+a", true, true, false, true},
    {"an append-only folder and no CONTROL.ALT yet: linked there, nothing to rename", "+a", true, false, true, false},
    {"an immutable folder", "+i", true, true, false, true},
    {"an immutable folder and no CONTROL.ALT yet", "+i", true, false, false, true},
    {"an append-only CONTROL.ALT", "+a", false, true, false, false},
};

// Each refused one would fail only after the whole conversion (status 1,
// EPERM, and a temporary file that could not be removed), or not be made at all.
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
    auto result = testing_support::runProgramWithErrors(kProtectedMode, {"CONFS.LST"}, folder);
    std::string files = listDirectory(folder);
    succeeds("chattr -a -i '" + flagged + "'");
    if (c.made) {
      EXPECT_EQ(result.status, 0) << result.errors;
      EXPECT_EQ(readFile(folder + "/CONTROL.ALT"), kConverted);
      EXPECT_EQ(files, "CONFS.LST CONTROL.ALT CONTROL.DAT");
      continue;
    }
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(result.output, kRefusedAtTheStart);
    EXPECT_EQ(result.errors, "namefit: " + (c.folderNamed ? pathOf(folder) : "CONTROL.ALT") +
                                 ": Operation not permitted\n");
    EXPECT_EQ(files, c.formerThere ? "CONFS.LST CONTROL.ALT CONTROL.DAT" : "CONFS.LST CONTROL.DAT");
    if (c.formerThere) {
      EXPECT_EQ(readFile(folder + "/CONTROL.ALT"), kFormer);
    }
  }
}

// ---- An overlay whose layers are two file systems, as containers build them:
// a tmpfs below, an ext4 image above (mke2fs, a loop device). Its files report
// their layer's device, not their folder's; only a bind mount is a mount point.

// Declared after the folder, so that it is unmounted before the folder goes.
// The lower layer gets the packet before the overlay is mounted over it.
struct TwoLayerOverlay {
  explicit TwoLayerOverlay(const TempDir& dir)
      : lower(dir.path("lower")), image(dir.path("upper.img")), upper(dir.path("upper")), merged(dir.path("merged")) {
    for (const std::string* folder : {&lower, &upper, &merged}) mkdir(folder->c_str(), 0755);
    lowerMounted = succeeds("mount -t tmpfs tmpfs '" + lower + "'");
    if (lowerMounted) putSamplePacket(lower);
    upperMounted = lowerMounted && succeeds("truncate -s 8M '" + image + "' && mke2fs -q -t ext4 '" + image +
                                            "' && mount -o loop '" + image + "' '" + upper + "'");
    std::string layers = "lowerdir=" + lower + ",upperdir=" + upper + "/files,workdir=" + upper + "/work";
    mounted = upperMounted && succeeds("mkdir '" + upper + "/files' '" + upper + "/work'") &&
              (succeeds("mount -t overlay overlay -o xino=off," + layers + " '" + merged + "'") ||
               succeeds("mount -t overlay overlay -o " + layers + " '" + merged + "'"));
  }
  ~TwoLayerOverlay() {
    if (mounted) succeeds("umount '" + merged + "'");
    if (upperMounted) succeeds("umount '" + upper + "'");
    if (lowerMounted) succeeds("umount '" + lower + "'");
  }
  std::string lower, image, upper, merged;
  bool lowerMounted = false, upperMounted = false, mounted = false;
};

struct OverlayCase {
  const char* why;
  bool copiedUp;  ///< CONTROL.ALT was written through the overlay before: it lives in the upper layer
};

const OverlayCase kOverlayCases[] = {
    {"the former in the lower layer (tmpfs)", false},
    {"the former copied up to the upper layer (ext4)", true},
};

TEST(FileSystems, AnOverlayOfTwoFileSystemsTakesAFinishedConversion) {
  if (geteuid() != 0 || !haveCommand("mke2fs"))
    GTEST_SKIP() << "overlay of tmpfs and ext4 not tried: it needs root, mke2fs (e2fsprogs) and mount";
  for (const OverlayCase& c : kOverlayCases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    TwoLayerOverlay overlay(dir);
    if (!overlay.mounted) GTEST_SKIP() << "overlay of tmpfs and ext4 not tried: the mounts were refused here";
    if (c.copiedUp) writeFile(overlay.merged + "/CONTROL.ALT", kFormer);
    auto result = testing_support::runProgramWithErrors(kProtectedMode, {"CONFS.LST"}, overlay.merged);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readFile(overlay.merged + "/CONTROL.ALT"), kConverted);
    EXPECT_EQ(listDirectory(overlay.merged), "CONFS.LST CONTROL.ALT CONTROL.DAT");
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
