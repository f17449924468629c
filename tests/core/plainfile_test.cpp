#include "core/plainfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Folders the program makes inside its result folder: a link at their name
// is replaced by a folder of its own, and a link that appears there later
// refuses the file instead of leading elsewhere.
TEST(PlainFile, OwnFoldersAreMadeAndEnteredWithoutFollowingLinks) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "res");
  fs::create_directory_symlink(dir / "outside", dir / "res" / "boot");
  ASSERT_TRUE(make_plain_folder(dir.file("res/boot/")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "res" / "boot")));
  fs::create_directory_symlink(dir / "outside", dir / "res" / "boot" / "rep_0");
  ASSERT_TRUE(make_plain_folder(dir.file("res/boot/rep_0/"), 1));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "res" / "boot" / "rep_0")));
  EXPECT_TRUE(make_plain_folder(dir.file("res/boot/rep_0"), 1)) << "an existing folder is kept";
  {
    PlainOFStream out(dir.file("res/boot/rep_0/a.obs"), std::ios::trunc, 2);
    ASSERT_TRUE(out.is_open());
    out << "a\n";
  }
  EXPECT_EQ(read_text(dir.file("res/boot/rep_0/a.obs")), "a\n");

  // Swapped for a link after it was made: nothing is written through it.
  fs::remove_all(dir / "res" / "boot" / "rep_0");
  fs::create_directory_symlink(dir / "outside", dir / "res" / "boot" / "rep_0");
  EXPECT_LT(open_plain_file(dir.file("res/boot/rep_0/b.obs").c_str(), std::ios::trunc, 2), 0);
  EXPECT_LT(open_plain_file(dir.file("res/boot/rep_0/b.obs").c_str(), std::ios::trunc, 1), 0);
  fs::remove(dir / "res" / "boot" / "rep_0");
  fs::remove(dir / "res" / "boot");
  fs::create_directory_symlink(dir / "outside", dir / "res" / "boot");
  EXPECT_FALSE(make_plain_folder(dir.file("res/boot/rep_1/"), 1));
  EXPECT_TRUE(fs::is_empty(dir / "outside"));

  // The folders before the program's own are taken as given.
  fs::create_directory_symlink(dir / "res", dir / "linked_res");
  fs::remove(dir / "res" / "boot");
  EXPECT_TRUE(make_plain_folder(dir.file("linked_res/boot")));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "res" / "boot")));

  // A file where the folder goes stays.
  write_text(dir.file("res/file"), "keep\n");
  EXPECT_FALSE(make_plain_folder(dir.file("res/file")));
  EXPECT_EQ(read_text(dir.file("res/file")), "keep\n");
}

TEST(PlainFile, MovedStreamKeepsWhatItBuffered) {
  TempDir dir;
  PlainOFStream first(dir.file("f.txt"));
  first << "before ";
  PlainOFStream second(std::move(first));
  second << "after\n";
  PlainOFStream third;
  third = std::move(second);
  third << "end\n";
  third.close();
  EXPECT_TRUE(third.good());
  EXPECT_EQ(read_text(dir.file("f.txt")), "before after\nend\n");
}

// A line reaches the file only once it is ended, however it was built and
// whenever the stream was flushed; the unended rest on closing.
TEST(LineAppend, OnlyWholeLinesReachTheFileUntilClosed) {
  TempDir dir;
  const std::string path = dir.file("batch.sum");
  write_text(path, "earlier\n");
  LineAppendStream out(path);
  ASSERT_TRUE(out.is_open());
  out << "\"p.vlp\"" << '\t' << 12 << '\t';
  out.flush();
  EXPECT_EQ(read_text(path), "earlier\n");
  out << 0.5 << "\nsecond\t" << std::string(20000, 'x');
  out.flush();
  EXPECT_EQ(read_text(path), "earlier\n\"p.vlp\"\t12\t0.5\n");
  out << "\nthird";
  out.close();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(read_text(path), "earlier\n\"p.vlp\"\t12\t0.5\nsecond\t" + std::string(20000, 'x') + "\nthird");

  // A link at the name is replaced; a FIFO is refused without waiting.
  write_text(dir.file("keep.txt"), "keep\n");
  fs::create_symlink(dir / "keep.txt", dir / "link.sum");
  ASSERT_EQ(mkfifo(dir.file("pipe.sum").c_str(), 0600), 0);
  {
    LineAppendStream linked(dir.file("link.sum"));
    linked << "line\n";
    LineAppendStream pipe(dir.file("pipe.sum"));
    EXPECT_FALSE(pipe.is_open());
    pipe << "dropped\n";
    EXPECT_TRUE(pipe.fail());
  }
  EXPECT_EQ(read_text(dir.file("keep.txt")), "keep\n");
  EXPECT_EQ(read_text(dir.file("link.sum")), "line\n");
}

}  // namespace
