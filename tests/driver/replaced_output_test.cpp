// An output file replaced by a run (append 0): the new text whole, or the
// old file whole, wherever it stands; its owner, group and mode kept.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace replaced_output {

namespace fs = std::filesystem;

// Per sample north, south, east: K 3, 2, 1; H 5/6, 2/3, 0; Pi 6/6, 2/3, 0
// (worked out by hand beside the full line in project_run_test.cpp).
const std::string kLine = "3\t2\t1\t0.833333\t0.666667\t0\t1\t0.666667\t0\t\n";
const std::string kStats = "POP_LEVEL\nALL_K\nALL_H\nALL_PI\n";

// A folder to run the three coves in, owned by `uid`:`gid` when given.
void make_run_folder(const fs::path& dir, int uid = -1, int gid = -1) {
  fs::create_directories(dir);
  fs::copy_file(kRuns / "coves.vlp", dir / "coves.vlp");
  fs::copy_file(kRuns / "vel_run.vls", dir / "vel_run.vls");
  write_text((dir / "ssdefs.txt").string(), kStats);
  if (uid < 0) return;
  for (const fs::path& p : {dir, dir / "coves.vlp", dir / "vel_run.vls", dir / "ssdefs.txt"})
    EXPECT_EQ(::chown(p.c_str(), uid, gid), 0) << p;
}

// Mounts of this test process stay its own and go with it: false where it
// may make none (not root, or no mount namespace of its own).
bool own_mounts() {
  static const bool own = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}

class Mount {
public:
  Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags,
        const char* options = nullptr)
      : target_(target), made_(::mount(source.c_str(), target.c_str(), type, flags, options) == 0) {
    EXPECT_TRUE(made_) << target;
  }
  ~Mount() {
    if (made_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

private:
  std::string target_;
  bool made_;
};

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Nothing of the run's own beside the files of the test: no new file left
// beside the output file.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> left;
  for (const std::string& name : entries(dir))
    if (name.starts_with(".")) left.push_back(name);
  return left;
}

class ReplacedOutput : public ::testing::Test {
protected:
  void SetUp() override { make_run_folder(dir_.path()); }
  Outcome run(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    return run_velsumstat(dir_.path(), args, setup);
  }
  std::string file(const std::string& name) const { return read_text(dir_.file(name)); }

  TempDir dir_;
};

// The new text goes to a name of fixed length beside the output file: a
// name near the longest a folder takes is replaced as a short one is. From
// 244 bytes on, the name of the new file passed that limit and the run
// failed.
TEST_F(ReplacedOutput, NameNearTheLongestIsReplaced) {
  for (const std::size_t length : {240u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'o') + ".txt";
    write_text(dir_.file(name), "earlier\n");
    Outcome o = run({"coves.vlp", name, "0"});
    EXPECT_EQ(o.status, 0) << length << o.err;
    EXPECT_EQ(file(name), kLine) << length;
    o = run({"coves.vlp", name, "1"});
    EXPECT_EQ(o.status, 0) << length << o.err;
    EXPECT_EQ(file(name), kLine + kLine) << length;
    EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{}) << length;
    fs::remove(dir_ / name);
  }
}

// A file bind-mounted at the output file's name, as a container is given
// one, cannot be renamed over: it is written over in place, whole. The run
// failed there, where append 1 worked.
TEST_F(ReplacedOutput, BindMountedFileIsWrittenOverInPlace) {
  if (!own_mounts()) GTEST_SKIP() << "needs root and a mount namespace of its own";
  fs::create_directories(dir_ / "host");
  const std::string host = dir_.file("host/given.txt");
  std::string earlier;
  for (int i = 0; i < 500; ++i) earlier += "earlier line " + std::to_string(i) + "\n";
  write_text(host, earlier);
  write_text(dir_.file("out.txt"), "");
  {
    const Mount bound(host, dir_.file("out.txt"), nullptr, MS_BIND);
    Outcome o = run({"coves.vlp", "out.txt", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_text(host), kLine);
    o = run({"coves.vlp", "out.txt", "1", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_text(host), kLine + kLine);
    EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
  }
}

// On a full disk the new file beside the output file cannot be written: the
// old file is written over in place where its blocks hold the new text, and
// is left byte for byte where they do not (a sparse file, whose holes would
// need room), with status 1 and the file named in the log.
TEST_F(ReplacedOutput, OutputFileOnAFullDiskIsReplacedWholeOrKept) {
  if (!own_mounts()) GTEST_SKIP() << "needs root and a mount namespace of its own";
  fs::create_directories(dir_ / "disk");
  const Mount disk("tmpfs", dir_.file("disk"), "tmpfs", 0, "size=64k");
  const std::string out = dir_.file("disk/out.txt");
  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse);
    fs::remove(dir_ / "disk" / "filler");
    std::string lines;
    for (int i = 0; i < 600; ++i) lines += "earlier " + std::to_string(i) + "\n";
    // Sparse: a hole of 1 MB, then the lines.
    const std::string old = (sparse ? std::string(1 << 20, '\0') : std::string()) + lines;
    write_text(out, "");
    ASSERT_EQ(::truncate(out.c_str(), sparse ? 1 << 20 : 0), 0);
    {
      std::ofstream append(out, std::ios::app | std::ios::binary);
      append << lines;
    }
    {
      const int filler = ::open(dir_.file("disk/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const std::string block(4096, 'f');
      while (::write(filler, block.data(), block.size()) > 0) {
      }
      ::close(filler);
    }
    const ino_t inode = stat_of(out).st_ino;
    const Outcome o = run({"coves.vlp", "disk/out.txt", "0"});
    if (sparse) {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, "velsumstat: cannot write the output file \"disk/out.txt\" (see coves.res/Velmora_log.txt)\n");
      EXPECT_TRUE(read_text(out) == old);
      EXPECT_TRUE(vs_test::has(file("coves.res/Velmora_log.txt"),
                               "\tThe file \"disk/out.txt\" cannot be written (No space left on device): it is left "
                               "as it was\n"))
          << file("coves.res/Velmora_log.txt");
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(read_text(out), kLine);
    }
    EXPECT_EQ(stat_of(out).st_ino, inode);
    EXPECT_EQ(leftovers(dir_ / "disk"), std::vector<std::string>{});
  }
}

// A file of another user, replaced by root or by a member of its group in
// a group folder (no set-group-ID), keeps its owner, group and permissions,
// so that its owner's next run may append to it. It became the runner's
// (root:root 644, or the member's), and set-ID bits went with it to the
// runner's file. Root gives the new file the owner's; a member, who cannot,
// writes the file over in place, where the system clears its set-ID bits.
TEST_F(ReplacedOutput, FileOfAnotherKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  constexpr int kOwner = 4001, kMember = 4002, kGroup = 4100;
  const fs::path shared = dir_ / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
  make_run_folder(dir_ / "owner", kOwner, kOwner);
  make_run_folder(dir_ / "member", kMember, kMember);
  make_run_folder(dir_ / "root");
  const std::string out = (shared / "out.txt").string();
  struct Case {
    const char* runner;
    mode_t mode;
  };
  const Case cases[] = {{"root", 0640}, {"root", 04755}, {"member", 0664}, {"member", 04775}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.runner) + " over mode " + std::to_string(c.mode);
    write_text(out, "earlier\n");
    ASSERT_EQ(::chown(out.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
    ChildSetup runner;
    if (std::string(c.runner) == "member") {
      runner.asUser = kMember;
      runner.asGroup = kMember;
      runner.groups = {kMember, kGroup};
    }
    Outcome o = run_velsumstat(dir_ / c.runner, {"coves.vlp", "../shared/out.txt", "0"}, runner);
    EXPECT_EQ(o.status, 0) << what << o.err;
    EXPECT_EQ(read_text(out), kLine) << what;
    const struct stat st = stat_of(out);
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(kOwner)) << what;
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(kGroup)) << what;
    EXPECT_EQ(st.st_mode & 0777, c.mode & 0777) << what;
    if (std::string(c.runner) == "root") {
      EXPECT_EQ(st.st_mode & 07777, c.mode) << what;
    }
    EXPECT_EQ(leftovers(shared), std::vector<std::string>{}) << what;

    ChildSetup owner;
    owner.asUser = kOwner;
    owner.asGroup = kOwner;
    owner.groups = {kOwner, kGroup};
    o = run_velsumstat(dir_ / "owner", {"coves.vlp", "../shared/out.txt", "1"}, owner);
    EXPECT_EQ(o.status, 0) << what << o.err;
    EXPECT_EQ(read_text(out), kLine + kLine) << what;
  }
}

}  // namespace replaced_output
