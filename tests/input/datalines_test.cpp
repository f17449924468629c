#include "input/datalines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CleanProjectLine, BlanksCommentsSeparatorsAndKeptSpans) {
  struct Case {
    const char* line;
    char separator;
    int idColumns;
    KeptSpan kept;
    const char* cleaned;
  };
  const Case cases[] = {
      {"  a\tb  \t c # note", '\0', 0, {}, " a b c"},  // a leading run stays as one blank
      {"abc\r", '\0', 0, {}, "abc"},
      {"#only a comment", '\0', 0, {}, ""},
      {"id1 A;C;G", ';', 1, {}, "id1 A C G"},     // separators fold once the label column is done
      {"a;b c;d", ';', 1, {}, "a;b c d"},         // not inside the label column
      {"a;b c;d", ';', 2, {}, "a;b c;d"},
      {"a;b c;d", ';', -1, {}, "a;b c;d"},        // never without label columns
      {"id A#C#G", '#', 1, {}, "id A C G"},       // a '#' separator between loci is a blank
      {"#x id A#C", '#', 1, {}, ""},              // but a comment in the label column
      {"x 'a  b#' y", '\0', 0, {2, 9}, "x 'a  b#' y"},  // a kept span is copied as it stands
      {"ab'c d'ef g", '\0', 0, {2, 7}, "ab'c d'ef g"},  // runs on both sides of a kept span
      {"s1 AC;;GT", ';', 1, {}, "s1 AC GT"},      // folded separators make one blank
      // Long runs, read eight characters at a time: each character that ends
      // a run is found wherever it falls in a word.
      {"s ACGTACGTACGTACGTAC\tGT", '\0', 0, {}, "s ACGTACGTACGTACGTAC GT"},
      {"s ACGTACGTACGTACG#TACGT", '\0', 0, {}, "s ACGTACGTACGTACG"},
      {"s ACGTACGTACGTACGTACGTA\r", '\0', 0, {}, "s ACGTACGTACGTACGTACGTA"},
      {"s ACGTACGTACGTACGTACGTA CG", '\0', 0, {}, "s ACGTACGTACGTACGTACGTA CG"},
      {"s ACGTACGTAC;GTACGTACGTA;CG", ';', 1, {}, "s ACGTACGTAC GTACGTACGTA CG"},
      {"s ACGTACGTAC;GTACGTACGTA;CG", ';', 2, {}, "s ACGTACGTAC;GTACGTACGTA;CG"},
      {"ACGTACGTACGTACGT'ACGT ACGT'AC", '\0', 0, {17, 26}, "ACGTACGTACGTACGT'ACGT ACGT'AC"},
      // Runs of several blocks of sixteen: the end is found in the first or
      // the second half of a block, or in the tail after the last block.
      {"s ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACG TT", '\0', 0, {},
       "s ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACG TT"},
      {"s ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT#x", '\0', 0, {},
       "s ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT"},
      {"s ACGTACGTACGTACGTA;CGTACGTACGTACGTACGTACGTACGTAC;GTACGTACG;T", ';', 1, {},
       "s ACGTACGTACGTACGTA CGTACGTACGTACGTACGTACGTACGTAC GTACGTACG T"},
      {"s ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT\t\t A", '\0', 0, {},
       "s ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT A"},
      // Bytes above 0x7F and characters below the blank are plain ones.
      {"s AC\xC3\xA9GTACGTACGTACGTACGTACG\x01TACGTACGTACGTACGTACGTACGTACGT\r", '\0', 0, {},
       "s AC\xC3\xA9GTACGTACGTACGTACGTACG\x01TACGTACGTACGTACGTACGTACGTACGT"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clean_project_line(c.line, c.separator, c.idColumns, c.kept), c.cleaned) << c.line;
}

}  // namespace
