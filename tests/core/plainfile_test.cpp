#include "core/plainfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(PlainFile, LinksAtTheNameAreReplacedNeverWrittenThrough) {
  TempDir dir;
  write_text(dir.file("target.txt"), "keep\n");
  fs::create_symlink(dir / "target.txt", dir / "soft.txt");
  fs::create_symlink(dir / "missing.txt", dir / "dangling.txt");
  fs::create_hard_link(dir / "target.txt", dir / "hard.txt");
  for (const char* name : {"soft.txt", "dangling.txt", "hard.txt"}) {
    PlainOFStream out(dir.file(name));
    ASSERT_TRUE(out.is_open()) << name;
    out << "new\n";
    out.close();
    EXPECT_TRUE(out.good()) << name;
    EXPECT_TRUE(is_plain_file(dir.file(name).c_str())) << name;
    EXPECT_EQ(read_text(dir.file(name)), "new\n") << name;
  }
  EXPECT_EQ(read_text(dir.file("target.txt")), "keep\n");
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
  EXPECT_EQ(fs::hard_link_count(dir / "target.txt"), 1u);
}

TEST(PlainFile, FifoAndFolderAreRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  for (const char* name : {"pipe", "folder"}) {
    PlainOFStream out(dir.file(name));
    EXPECT_FALSE(out.is_open()) << name;
    EXPECT_TRUE(out.fail()) << name;
    EXPECT_FALSE(is_plain_file(dir.file(name).c_str())) << name;
  }
}

TEST(PlainFile, ModesTruncateAppendOrKeepAndSeek) {
  TempDir dir;
  const std::string path = dir.file("f.txt");
  write_text(path, "abcdef\n");
  {
    PlainOFStream out(path, std::ios::app);
    out << "gh\n";
  }
  EXPECT_EQ(read_text(path), "abcdef\ngh\n");
  {
    PlainOFStream out(path, std::ios::in | std::ios::out);
    out.seekp(0, std::ios::end);
    EXPECT_EQ(static_cast<long>(out.tellp()), 10);
    out.seekp(2);
    out << "XY";
  }
  EXPECT_EQ(read_text(path), "abXYef\ngh\n");
  {
    PlainOFStream out(path);
    out << "z";
  }
  EXPECT_EQ(read_text(path), "z");
}

}  // namespace
