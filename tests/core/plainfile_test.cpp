#include "core/plainfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "numerics_support.h"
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
// Lines wait in memory: the whole ones reach the file together at
// write_waiting(), or as soon as more than a burst waits; the unended rest at
// closing.
TEST(LineAppend, LinesWaitAndReachTheFileTogether) {
  TempDir dir;
  const std::string path = dir.file("batch.sum");
  write_text(path, "earlier\n");
  LineAppendStream out(path);
  ASSERT_TRUE(out.is_open());
  out << "\"p.vlp\"" << '\t' << 12 << '\t' << 0.5 << "\nsecond\t";
  out.flush();
  EXPECT_EQ(read_text(path), "earlier\n");
  out << "x\nthird";
  out.write_waiting();
  std::string expected = "earlier\n\"p.vlp\"\t12\t0.5\nsecond\tx\n";
  EXPECT_EQ(read_text(path), expected);

  const std::string line = std::string(99, 'y') + "\n";
  std::string burst;
  while (burst.size() <= LineAppendBuf::kBurst) burst += line;
  out << "\n" << burst << "rest";
  expected += "third\n" + burst;
  EXPECT_EQ(read_text(path), expected);
  out.close();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(read_text(path), expected + "rest");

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

// Runs `body` in a child process whose files may not pass `limit` bytes, as
// on a full disk; the child's exit status (body's result), or -1.
template <class Body>
int with_file_size_limit(long limit, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit l{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    _exit(setrlimit(RLIMIT_FSIZE, &l) == 0 ? body() : 126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Past a file-size limit an append is cut back to where it began, whether
// one line, a burst of lines or the unended rest written on closing, and
// nothing more is written; the file is noted, and the next append starts on
// a line of its own.
TEST(LineAppend, FailedAppendIsCutBackToWhereItBegan) {
  struct Case {
    const char* name;
    std::vector<std::string> bursts;
  };
  // "earlier\n" (8) and "first\n" (6) fit in 18 bytes; each case's next
  // burst would pass them.
  const Case cases[] = {
      {"whole line", {"first\n", "second line\n", "third\n"}},
      {"burst of lines", {"first\n", "2nd\n3rd\n", "4th\n"}},
      {"unended rest", {"first\n", "unended rest"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("batch.sum");
    const std::string side = dir.file("side.txt");
    write_text(path, "earlier\n");
    const int status = with_file_size_limit(18, [&] {
      LineAppendStream out(path);
      for (const std::string& burst : c.bursts) {
        out << burst;
        out.write_waiting();
      }
      out.close();
      // A plain stream past the limit is noted as well.
      PlainOFStream plain(side);
      plain << std::string(100, 'x');
      plain.close();
      const std::vector<std::string> noted = unwritten_files();
      const bool once = std::count(noted.begin(), noted.end(), path) == 1 &&
                        std::count(noted.begin(), noted.end(), side) == 1;
      return out.fail() && plain.fail() && once ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(read_text(path), "earlier\nfirst\n") << c.name;
    {
      LineAppendStream next(path);
      next << "next\n";
    }
    EXPECT_TRUE(read_text(path).ends_with("\nnext\n")) << c.name;
  }
}

// A file that cannot be opened is named once, however often it is tried;
// while no log takes reports, it waits for one.
TEST(PlainFile, FileThatCannotBeOpenedIsNamedOnceWhenALogTakesIt) {
  TempDir dir;
  fs::create_directories(dir / "taken");
  const std::string path = dir.file("taken");
  numtest::RecordedReports reports;
  reports.logs = false;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(PlainOFStream(path).is_open());
  EXPECT_EQ(reports.log.str().find(path), std::string::npos);
  // Files that earlier tests of this program noted are named as well.
  const std::size_t before = reports.entries.size();
  reports.logs = true;
  report_unwritten_files();
  EXPECT_FALSE(LineAppendStream(path).is_open());
  const std::string text = reports.log.str();
  EXPECT_NE(text.find("\tThe file \"" + path +
                      "\" cannot be opened for writing (a folder stands at its name): nothing is written to it\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(path), text.rfind(path)) << text;
  ASSERT_GT(reports.entries.size(), before);
  for (const numtest::RecordedReports::Entry& e : reports.entries) {
    EXPECT_EQ(e.severity, WARNING);
    EXPECT_EQ(e.msgNo, 9);
  }
  std::size_t noted = 0;
  for (const std::string& f : unwritten_files()) noted += f == path;
  EXPECT_EQ(noted, 1u);
}

}  // namespace
