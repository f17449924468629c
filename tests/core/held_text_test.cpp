#include "core/held_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Single characters, short and long pieces (past a block of 1 MB) and texts
// held by reference come out in the order written, each whole.
TEST(HeldText, EverythingWrittenComesOutInOrder) {
  const std::string longPiece(3u << 20, 'L');
  const std::string sequence = "ACGT?ACGT";
  std::string filler(700000, 'f');

  HeldText held;
  std::ostream os(&held);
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

  std::ostringstream out;
  held.write_to(out);
  EXPECT_EQ(out.str().size(), expected.size());
  EXPECT_TRUE(out.str() == expected);
}

// A stream that does not hold its text back gets the text itself.
TEST(HeldText, PlainStreamGetsTheTextItself) {
  std::string sequence = "ACGT";
  std::ostringstream out;
  write_lasting(out, sequence);
  sequence[0] = 'T';
  EXPECT_EQ(out.str(), "ACGT");
}

}  // namespace
