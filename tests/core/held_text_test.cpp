#include "core/held_text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>

#include "support/tempdir.h"

namespace {

// Writes single characters, short and long pieces (past a block of 1 MB)
// and texts held by reference into `os`; the text expected back.
std::string write_mixture(std::ostream& os) {
  static const std::string longPiece(3u << 20, 'L');
  static const std::string sequence = "ACGT?ACGT";
  static const std::string filler(700000, 'f');
  std::string expected;
  os << 'a' << "bc" << 12;
  expected += "abc12";
  write_lasting(os, sequence);
  expected += sequence;
  os << '\n';
  expected += '\n';
  for (int i = 0; i < 3; ++i) {  // crosses block ends
    os << filler;
    expected += filler;
  }
  os << longPiece;
  expected += longPiece;
  write_lasting(os, sequence);
  write_lasting(os, sequence);
  expected += sequence + sequence;
  os << "end";
  expected += "end";
  return expected;
}

bool folder_is_empty(const std::filesystem::path& folder) { return std::filesystem::is_empty(folder); }

// Everything written comes out in the order written, each piece whole:
// held in memory where no file can be made, and past the memory bound in a
// file that leaves no name in its folder, with no more than the bound (and
// the pieces' list) in memory.
TEST(HeldText, EverythingWrittenComesOutInOrder) {
  TempDir dir;
  const std::string missingFolder = (dir.path() / "gone").string();
  for (const std::string& folder : {std::string(), missingFolder, dir.path().string()}) {
    SCOPED_TRACE("spool folder '" + folder + "'");
    HeldText held(folder);
    std::ostream os(&held);
    const std::string expected = write_mixture(os);
    const bool spooled = folder == dir.path().string();
    EXPECT_EQ(held.spooled(), spooled);
    if (spooled) {
      EXPECT_LE(held.bytes_in_memory(), HeldText::kMemoryBound);
      EXPECT_TRUE(folder_is_empty(dir.path()));
    }
    std::ostringstream out;
    held.write_to(out);
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.str().size(), expected.size());
    EXPECT_TRUE(out.str() == expected);
    // Written once: nothing is held after.
    EXPECT_EQ(held.bytes_in_memory(), 0u);
    std::ostringstream again;
    held.write_to(again);
    EXPECT_EQ(again.str(), "");
  }
  EXPECT_TRUE(folder_is_empty(dir.path()));
}

// A text below the bound stays in memory: no file is made for the few lines
// most runs hold.
TEST(HeldText, SmallTextMakesNoFile) {
  TempDir dir;
  HeldText held(dir.path().string());
  std::ostream os(&held);
  for (int i = 0; i < 1000; ++i) os << "line " << i << "\n";
  EXPECT_FALSE(held.spooled());
  std::ostringstream out;
  held.write_to(out);
  EXPECT_EQ(out.str().substr(0, 14), "line 0\nline 1\n");
}

// Texts held by reference count as pieces: past the list's bound they go to
// the file too (one short sequence per definition of a large data set).
TEST(HeldText, ManyTextsHeldByReference) {
  TempDir dir;
  const std::string sequence = "ACGTTAGCCTGA";
  HeldText held(dir.path().string());
  std::ostream os(&held);
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    os << "   h" << i << "   ";
    write_lasting(os, sequence);
    os << "\n";
    expected += "   h" + std::to_string(i) + "   " + sequence + "\n";
  }
  EXPECT_TRUE(held.spooled());
  std::ostringstream out;
  held.write_to(out);
  EXPECT_TRUE(out.str() == expected);
}

// Holds 5 MB under a file-size limit of 2 MB: exits with 0 when the text
// went to the file and the target was left bad.
[[noreturn]] void hold_past_file_size_limit(const std::string& folder) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{2u << 20, 2u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  HeldText held(folder);
  std::ostream os(&held);
  os << std::string(5u << 20, 'x');
  const bool spooled = held.spooled();
  std::ostringstream out;
  held.write_to(out);
  std::_Exit(spooled && out.bad() ? 0 : 1);
}

// Text the file cannot take (a file-size limit, as a full disk) leaves the
// stream it is written to bad: the document is known to lack it.
TEST(HeldTextDeathTest, TextLostToTheFileLeavesTheTargetBad) {
  TempDir dir;
  EXPECT_EXIT(hold_past_file_size_limit(dir.path().string()), ::testing::ExitedWithCode(0), "");
}

// A stream that does not hold its text back gets the text itself.
TEST(HeldText, PlainStreamGetsTheTextItself) {
  std::string sequence = "ACGT";
  std::ostringstream out;
  write_lasting(out, sequence);
  sequence[0] = 'T';
  EXPECT_EQ(out.str(), "ACGT");
}

// The held text is written in the format its target had when the holding
// began, and what the target writes after it in the format the held text
// left: as if it had been written in place. Fixed 5 decimals on the target;
// the held text sets 3 decimals, '*' fill and left alignment.
TEST(HeldStream, NumberFormatAsIfWrittenInPlace) {
  std::ostringstream target;
  target << std::fixed << std::setprecision(5);
  HeldStream held(target, "");
  held << 0.25 << " " << std::setprecision(3) << std::setfill('*') << std::left;
  target << "before ";
  held.release();
  target << "|" << std::setw(7) << 0.5 << "|";
  EXPECT_EQ(target.str(), "before 0.25000 |0.500**|");
}

}  // namespace
