/*
 * Checks what make_vel_run_txt writes, with which permissions, and when it must refuse. The tests
 * write the run file, then read it back under the name getVelRunString gives. The last test puts a
 * link, a dangling link and a locked file under that one name in turn, so it removes the file
 * between stages.
 */
#include "driver/runfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/names.h"
#include "driver/driver_support.h"

namespace {

namespace fs = std::filesystem;

using RunFile = InTempDir;

TEST_F(RunFile, SixLinesReadableByTheOwnerOnly) {
  ASSERT_TRUE(make_vel_run_txt("p.vlp"));
  const std::string name = getVelRunString().str();
  EXPECT_EQ(read_text(name), fs::current_path().string() + "\nuse_interf_settings\np.vlp\n0\n0\nend\n");
  struct stat st{};
  ASSERT_EQ(::lstat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(current_directory(), fs::current_path().string());
}

TEST_F(RunFile, DirectoryWithALineBreakIsWrittenAsTheEmptyLine) {
  // Written as it is, this name would fill two lines and push the five that follow down by one; an
  // empty first line keeps the count at six.
  fs::create_directories(here("odd\nname"));
  fs::current_path(here("odd\nname"));
  ASSERT_TRUE(make_vel_run_txt("p.vlp"));
  EXPECT_EQ(read_text(getVelRunString().str()), "\nuse_interf_settings\np.vlp\n0\n0\nend\n");
}

TEST_F(RunFile, NeverThroughALinkNorOverTheFileOfALiveRun) {
  const std::string name = getVelRunString().str();
  const std::string text = fs::current_path().string() + "\nuse_interf_settings\np.vlp\n0\n0\nend\n";
  write_text(here("target.txt"), "keep\n");
  fs::create_symlink(here("target.txt"), name);
  ASSERT_TRUE(make_vel_run_txt("p.vlp"));
  EXPECT_EQ(read_text(here("target.txt")), "keep\n");
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(read_text(name), text);
  remove_vel_run_txt();
  EXPECT_FALSE(fs::exists(name));

  fs::create_symlink(here("dangling.txt"), name);
  ASSERT_TRUE(make_vel_run_txt("p.vlp"));
  EXPECT_FALSE(fs::exists(here("dangling.txt")));
  remove_vel_run_txt();

  // A live run holds a lock on its run file.
  write_text(name, "someone else's\n");
  // flock ties the lock to this open file description, so it conflicts with other opens even
  // inside the same process, until the descriptor is closed.
  const int held = ::open(name.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_FALSE(make_vel_run_txt("p.vlp"));
  EXPECT_EQ(read_text(name), "someone else's\n");
  // Once that run is gone, its file is stale and taken over.
  ::close(held);
  ASSERT_TRUE(make_vel_run_txt("p.vlp"));
  EXPECT_EQ(read_text(name), text);
  remove_vel_run_txt();
}

}  // namespace
