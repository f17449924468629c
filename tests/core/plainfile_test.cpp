#include "core/plainfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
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

// A run's block waits, however it was built and whenever the stream was
// flushed, and reaches the file whole at write_block(), an unended record
// too; a block larger than what waits in memory as well, even while another
// writer appends to the same file.
TEST(LineAppend, BlockReachesTheFileWholeAtItsEnd) {
  TempDir dir;
  const std::string path = dir.file("batch.sum");
  write_text(path, "earlier\n");
  LineAppendStream out(path);
  ASSERT_TRUE(out.is_open());
  out << "\"p.vlp\"" << '\t' << 12 << '\t' << 0.5 << "\nsecond\t";
  out.flush();
  EXPECT_EQ(read_text(path), "earlier\n");
  out << "x\nthird";
  out.write_block();
  std::string expected = "earlier\n\"p.vlp\"\t12\t0.5\nsecond\tx\nthird";
  EXPECT_EQ(read_text(path), expected);

  // Three and a half times what waits in memory, in lines of 100 bytes;
  // another writer's block goes out in the middle of it.
  std::string large;
  for (int i = 0; large.size() < 7 * LineAppendBuf::kBurst / 2; ++i) {
    std::string line = "line " + std::to_string(i) + "\t";
    large += line + std::string(99 - line.size(), 'y') + "\n";
  }
  out << "\n" << large.substr(0, large.size() / 2);
  {
    LineAppendStream other(path);
    other << "other\n";
  }
  out << large.substr(large.size() / 2) << "rest";
  expected += "other\n";
  EXPECT_EQ(read_text(path), expected);
  out.close();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(read_text(path), expected + "\n" + large + "rest");
  // Nothing of the block is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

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

// Past a file-size limit a block is cut back to where it began, whether one
// line, several, an unended record or a block larger than what waits in
// memory, and nothing more is written; the file is noted, and the next
// block starts on a line of its own.
TEST(LineAppend, FailedBlockIsCutBackToWhereItBegan) {
  struct Case {
    const char* name;
    long limit;
    std::vector<std::string> blocks;
  };
  // "earlier\n" (8) and "first\n" (6) fit in 18 bytes; each case's next
  // block would pass them. The large block passes its limit after the part
  // of it set aside has been copied.
  constexpr long kLarge = 18 + 3 * static_cast<long>(LineAppendBuf::kBurst) / 2;
  const Case cases[] = {
      {"whole line", 18, {"first\n", "second line\n", "third\n"}},
      {"lines", 18, {"first\n", "2nd\n3rd\n", "4th\n"}},
      {"unended record", 18, {"first\n", "unended rest"}},
      {"large block", kLarge, {"first\n", std::string(3 * LineAppendBuf::kBurst, 'z') + "\n", "last\n"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("batch.sum");
    const std::string side = dir.file("side.txt");
    write_text(path, "earlier\n");
    const int status = with_file_size_limit(c.limit, [&] {
      LineAppendStream out(path);
      // Each block in pieces, as records are written.
      for (const std::string& block : c.blocks) {
        for (std::size_t at = 0; at < block.size(); at += 100) out << block.substr(at, 100);
        out.write_block();
      }
      out.close();
      // A plain stream past the limit is noted as well.
      PlainOFStream plain(side);
      plain << std::string(static_cast<std::size_t>(c.limit) + 1, 'x');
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

// Parts for several files go out all or none: past a file-size limit at
// the last file, the parts before it are cut back and a file made for them
// removed; a file named twice is locked once, and every lock is let go
// afterwards.
TEST(AppendTogether, PartsOfSeveralFilesGoOutAllOrNone) {
  for (const bool fits : {true, false}) {
    TempDir dir;
    const std::string a = dir.file("a.sum"), made = dir.file("made.sum"), last = dir.file("last.sum");
    write_text(a, "earlier\n");
    write_text(last, std::string(43, 'x') + "\n");
    // a.sum takes 37 bytes to 45, last.sum 5 to 49.
    const std::string aside = std::string(20, 's') + "\n";
    const int status = with_file_size_limit(fits ? 100 : 46, [&] {
      // A part of a.sum with some of its text set aside in another file.
      const int asideFd = open_unnamed_file_in(dir.path().string());
      if (asideFd < 0 || !write_all(asideFd, aside.data(), aside.size())) return 2;
      AppendPart p1{a, "head\n", asideFd, aside.size(), "tail\n"};
      AppendPart p2{made, "", -1, 0, "new\n"};
      AppendPart p3{a, "", -1, 0, "again\n"};
      AppendPart p4{last, "", -1, 0, "line\n"};
      AppendTogether files;
      if (!files.lock({p1, p2, p3, p4})) return 3;
      const bool appended = files.append();
      if (!appended && files.failed_path() != last) return 4;
      return appended ? 0 : 1;
    });
    EXPECT_EQ(status, fits ? 0 : 1);
    EXPECT_EQ(read_text(a), fits ? "earlier\nhead\n" + aside + "tail\nagain\n" : "earlier\n") << fits;
    EXPECT_EQ(fs::exists(made), fits) << fits;
    if (fits) {
      EXPECT_EQ(read_text(made), "new\n");
    }
    EXPECT_EQ(read_text(last), std::string(43, 'x') + (fits ? "\nline\n" : "\n")) << fits;
    for (const std::string& f : {a, last}) {
      const int other = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << f;
      ::close(other);
    }
  }
}

// The text that replaces an output file's bytes goes to a new file beside
// it, renamed over it with the old file's permissions: past a file-size
// limit the old bytes stay. A FIFO is written as it stands.
TEST(OutputText, ReplacingTextTakesTheOldFilesPlaceOrLeavesIt) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  const std::string old = std::string(5000, 'o') + "\n";
  struct Case {
    long limit;
    std::size_t size;
    bool fits;
  };
  // Below both texts, between them, above both.
  for (const Case& c : {Case{3000, 4000, false}, Case{3000, 2000, true}, Case{100000, 8000, true}}) {
    write_text(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string text(c.size, 'n');
    const int status = with_file_size_limit(c.limit, [&] {
      OutputText out;
      return out.prepare(path, text, false) && out.replace() ? 0 : 1;
    });
    EXPECT_EQ(status, c.fits ? 0 : 1) << c.size;
    EXPECT_EQ(read_text(path), c.fits ? text : old) << c.size;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << c.size;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.size;
  }

  // A FIFO takes the text as its reader reads it, without a new file.
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string heard;
  std::thread reader([&] { heard = read_text(pipe); });
  OutputText out;
  EXPECT_TRUE(out.prepare(pipe, "line\n", false));
  EXPECT_TRUE(out.sent());
  EXPECT_TRUE(out.part().path.empty());
  reader.join();
  EXPECT_EQ(heard, "line\n");
}

// Where no new file can be made beside the output file (a folder the user
// may not write in), the old file is written over in place, and as whole:
// under a file-size limit below the new text nothing of it is written,
// where the bytes up to the limit were new and the rest old. Run as a user
// of no rights in a child, so that root meets the folder as others do.
TEST(OutputText, FileInAFolderThatTakesNoNewFileIsWrittenInPlaceWhole) {
  TempDir dir;
  const fs::path folder = dir / "closed";
  fs::create_directories(folder);
  const std::string path = (folder / "out.txt").string();
  const bool root = ::geteuid() == 0;
  std::string old;
  for (int i = 10000; i < 13000; ++i) old += "old " + std::to_string(i) + "\n";  // 30,000 bytes
  struct Case {
    long limit;
    std::size_t size;
    bool fits;
  };
  const Case cases[] = {
      {10000, 12000, false},   // below both texts
      {10000, 40000, false},   // below both, the new text longer
      {35000, 40000, false},   // between, the new text past it
      {20000, 12000, true},    // between, the old text past it
      {100000, 40000, true},   // above both
      {100000, 0, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    write_text(path, old);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    if (!root) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string text = c.size ? std::string(c.size - 1, 'n') + "\n" : std::string();
    const int status = with_file_size_limit(c.limit, [&] {
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 77;
      OutputText out;
      return out.prepare(path, text, false) && out.replace() ? 0 : 1;
    });
    EXPECT_EQ(status, c.fits ? 0 : 1) << c.limit << " " << c.size;
    EXPECT_TRUE(read_text(path) == (c.fits ? text : old)) << c.limit << " " << c.size;
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

// Runs `body` in a child with a file system of its own, 256 kB at `disk`,
// and gives its exit status; 77 where the child may mount none.
template <typename Body>
int on_small_disk(const std::string& disk, Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
      _exit(77);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the rest of the disk at `folder`.
void fill_disk(const std::string& folder) {
  const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, 'f');
  while (write_all(filler, block.data(), block.size())) {
  }
  ::close(filler);
}

// From now on fallocate fails as on a file system that has none.
bool refuse_fallocate() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// On a full disk the new file cannot be written and the old one is written
// over in place: where the old file is sparse, its holes would need room
// that is not there, and every old byte stays; where its blocks hold the new
// text, that is written whole. The same where the file system reserves no
// room (fallocate refused): a write that fails midway puts back the bytes it
// wrote over.
TEST(OutputText, FullDiskLeavesTheOldFileOrTheNewTextWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  TempDir dir;
  const std::string disk = dir.file("disk");
  fs::create_directories(disk);
  struct Case {
    bool sparse;
    std::size_t size;
    bool reserves;
  };
  const Case cases[] = {{true, 100000, true}, {true, 100000, false}, {false, 3000, true}, {false, 3000, false}};
  for (const Case& c : cases) {
    const int status = on_small_disk(disk, [&] {
      const std::string path = disk + "/out.txt";
      std::string old;
      for (int i = 0; i < 800; ++i) old += "old line " + std::to_string(i) + "\n";
      write_text(path, old);
      if (c.sparse) {
        if (::truncate(path.c_str(), 1 << 20) != 0) return 2;
        old.resize(1 << 20, '\0');
      }
      fill_disk(disk);
      if (!c.reserves && !refuse_fallocate()) return 3;
      const std::string text(c.size, 'n');
      OutputText out;
      const bool replaced = out.prepare(path, text, false) && out.replace();
      if (replaced == c.sparse) return 4;
      if (read_text(path) != (replaced ? text : old)) return 5;
      return std::distance(fs::directory_iterator(disk), fs::directory_iterator()) == 2 ? 0 : 6;
    });
    if (status == 77) GTEST_SKIP() << "no file system of its own could be mounted";
    EXPECT_EQ(status, 0) << c.sparse << " " << c.size << " " << c.reserves;
  }
}

// A file its user may write but not read, in a folder that takes no new
// file, is written over in place as it always was: its old bytes cannot be
// kept aside, so only where its room is taken first; where the file system
// reserves none, it stays as it was.
TEST(OutputText, WriteOnlyFileIsWrittenInPlaceOnlyInRoomTakenFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path folder = dir / "closed";
  fs::create_directories(folder);
  const std::string path = (folder / "out.txt").string();
  const std::string old(3000, 'o'), text = std::string(5000, 'n') + "\n";
  for (const bool reserves : {true, false}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    write_text(path, old);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(77);
      if (!reserves && !refuse_fallocate()) _exit(3);
      OutputText out;
      _exit(out.prepare(path, text, false) && out.replace() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 77) << "cannot act as another user";
    EXPECT_EQ(WEXITSTATUS(status), reserves ? 0 : 1);
    EXPECT_TRUE(read_text(path) == (reserves ? text : old)) << reserves;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

// A link at the output file's name is followed, through a chain of
// relative links into another folder: the text replaces or extends the
// file it leads to, and the links stay.
TEST(OutputText, LinkAtTheNameIsFollowed) {
  TempDir dir;
  fs::create_directories(dir / "real");
  const std::string target = dir.file("real/target.txt");
  fs::create_symlink("real/target.txt", dir / "out.txt");
  fs::create_symlink("out.txt", dir / "chain.txt");
  write_text(target, "old\n");
  for (const bool append : {false, true}) {
    OutputText out;
    ASSERT_TRUE(out.prepare(dir.file("chain.txt"), "new\n", append)) << append;
    AppendTogether file;
    const AppendPart part = out.part();
    EXPECT_TRUE(part.path.empty() || (file.lock({part}) && file.append())) << append;
    EXPECT_TRUE(out.replace()) << append;
  }
  EXPECT_EQ(read_text(target), "new\nnew\n");
  EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "chain.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

// In a folder where anyone may make a link (sticky and writable by all, as
// /tmp), a link of another user is not followed, lest the run write over a
// file of its own that the link leads to: the output file fails and the
// file stays. A link of the runner's own, or of the folder's owner, is.
TEST(OutputText, AnothersLinkInAFolderOpenToAllIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user";
  TempDir dir;
  const std::string shared = dir.file("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string target = dir.file("target.txt");
  struct Case {
    uid_t linkOwner;
    bool append;
    bool followed;
  };
  const Case cases[] = {{65534, false, false}, {65534, true, false}, {0, false, true}, {0, true, true}};
  for (const Case& c : cases) {
    write_text(target, "kept\n");
    const std::string link = shared + "/out.txt";
    fs::remove(link);
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    OutputText out;
    bool written = out.prepare(link, "new\n", c.append);
    if (written) {
      AppendTogether file;
      const AppendPart part = out.part();
      written = (part.path.empty() || (file.lock({part}) && file.append())) && out.replace();
    }
    EXPECT_EQ(written, c.followed) << c.linkOwner << " " << c.append;
    EXPECT_EQ(read_text(target), !c.followed ? "kept\n" : c.append ? "kept\nnew\n" : "new\n")
        << c.linkOwner << " " << c.append;
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// In a folder where only a file's owner may replace it (sticky, as /tmp),
// a file of another's that we may write to is written over in place, as
// it always was: no new file can take its name there. Run by a user of no
// rights in a child; the file stays its owner's.
TEST(OutputText, FileOfAnothersInAStickyFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string shared = dir.file("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string path = shared + "/out.txt";
  write_text(path, std::string(50, 'o') + "\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  const std::string text = "new\n";
  const pid_t pid = fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(77);
    bool replaced = false;
    {
      OutputText out;
      replaced = out.prepare(path, text, false) && out.replace();
    }
    _exit(replaced ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 77) << "cannot act as another user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_text(path), text);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// New files of one folder share one pattern of names (as do runs of one
// process id in containers that share the folder): a new file stays held
// until it is renamed, so that no other takes it for a leftover, removes it
// and renames its own text over the wrong file.
TEST(FileReplacement, NewFilesOfOneFolderKeepTheirOwnText) {
  TempDir dir;
  const std::string first = dir.file("first.txt"), second = dir.file("second.txt");
  write_text(first, "old first\n");
  FileReplacement a, b;
  ASSERT_TRUE(a.write(first, "new first\n", false));
  ASSERT_TRUE(b.write(second, "new second\n", false));
  EXPECT_TRUE(a.rename_over());
  EXPECT_TRUE(b.rename_over());
  EXPECT_EQ(read_text(first), "new first\n");
  EXPECT_EQ(read_text(second), "new second\n");
  // One left unrenamed goes, and nothing else with it.
  FileReplacement c;
  ASSERT_TRUE(c.write(first, "dropped\n", false));
  c.discard();
  EXPECT_EQ(read_text(first), "new first\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// A text that replaces a file's bytes in place either replaces them whole
// or, past a file-size limit, leaves them as they were.
TEST(PlainFile, OverwriteReplacesWholeOrLeavesTheFileAsItWas) {
  struct Case {
    long limit;
    std::string text;
    bool fits;
  };
  // "earlier\n" is 8 bytes.
  const Case cases[] = {
      {12, std::string(20, 'n') + "\n", false},
      {12, std::string(11, 'n') + "\n", true},
      {6, "new\n", true},
      {100, "", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("out.txt");
    write_text(path, "earlier\n");
    const int status = with_file_size_limit(c.limit, [&] {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      const bool written = overwrite_whole(fd, c.text.data(), c.text.size());
      ::close(fd);
      return written ? 0 : 1;
    });
    EXPECT_EQ(status, c.fits ? 0 : 1) << c.text;
    EXPECT_EQ(read_text(path), c.fits ? c.text : "earlier\n") << c.text;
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
