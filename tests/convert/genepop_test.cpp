// GenePop files read into project text: hand-written files and the project
// text expected of each, line by line.
#include "convert/genepop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convert/imp_exp.h"
#include "support/log_fixture.h"

namespace {

// Individual labels end at column 29: 24 blanks before "ind_1", 26 before "x_1". The "   1  "
// after the label takes six more columns, so the second allele line of a diploid starts after 35
// blanks.
std::string pad(int blanks) { return std::string(static_cast<std::size_t>(blanks), ' '); }

// Ends with the heading of the locus list, so the "# ..." locus lines of a case must follow
// directly.
const std::string kProfileTail =
    "\t GameticPhase=0\n\t DataType=STANDARD\n\t LocusSeparator=WHITESPACE\n\t MissingData=\"?\"\n"
    "# The names of the loci taken from the GenePop file are listed below as comments\n";
// Expected even when the file has no population; kEnd then closes an empty sample.
const std::string kFirstSample =
    "\n\n[Data]\n\t [[Samples]]\n\t\t SampleName= \"Population1\"\n"
    "\t\t SampleSize=100  #Wrong on purpose,  but it does not matter here \n\t\t SampleData={\n";
// Closes the sample before it and opens sample n, so a project is kFirstSample, individuals,
// next_sample(2), individuals, kEnd. Its size comment has one blank after the comma where
// kFirstSample has two; the comparison is exact, so the two texts cannot be merged.
std::string next_sample(int n) {
  return "     }\n\n\t\t SampleName= \"Population" + std::to_string(n) +
         "\"\n\t\t SampleSize=100  #Wrong on purpose, but it does not matter here\n\t\t SampleData={\n";
}
const std::string kEnd = "     }\n\n";

// One conversion: `what` labels a failure, `diploid` is the ploidy passed to the reader, `file`
// the input and `project` the complete expected output.
struct Case {
  const char* what;
  bool diploid;
  std::string file;
  std::string project;
};

// A diploid token is split in half: 0102 gives 1 and 2, 100101 gives 100 and 101, and a code of
// zeros becomes "?". In haploid data 0100 and 123000 give 1 and 123, as their second half is zero,
// while 0203 is rejected for carrying two alleles. A rejected token becomes "?" and its error
// comment stands before the individual's line. The number added to a name restarts in each sample,
// and NbSamples leaves out populations without individuals.
TEST(GenePopReader, FilesGiveTheirProjectText) {
  const Case cases[] = {
      {"diploid: loci on several lines, continuation, 0000, tokens of 4 and 6, ind_3", true,
       "Test data \"one\"\nLoc1\nLoc2, Loc3\nPop\nind, 0101 0202 0000\nind , 0102 0203\n  0304\n"
       "ind,0101 0000 0202\nPOP\n b1, 001002 003004 100101\n",
       "[Profile]\n\n\t Title=\"Test data  one \"\n\t NbSamples=2\n\t GenotypicData=1\n" + kProfileTail +
           "# Loc1\n# Loc2, Loc3\n" + kFirstSample +
           pad(24) + "ind_1   1  1 2 ? \n" + pad(35) + "1 2 ? \n" +
           pad(24) + "ind_2   1  1 2 3 \n" + pad(35) + "2 3 4 \n" +
           pad(24) + "ind_3   1  1 ? 2 \n" + pad(35) + "1 ? 2 \n" + next_sample(2) +
           pad(25) + "b1_1   1  1 3 100 \n" + pad(35) + "2 4 101 \n" + kEnd},
      {"haploid: codes of two digits and written with a missing second allele; rejected tokens (a letter, 9 "
       "characters, two alleles); CRLF, pop at the end",
       false,
       "Haploid title\r\nL1, L2, L3\r\npop\r\nx, 01 0100 0101,0202\r\ny, 0a01 0203 123000\r\npop\r\n",
       "[Profile]\n\n\t Title=\"Haploid title\"\n\t NbSamples=1\n\t GenotypicData=0\n" + kProfileTail +
           "# L1, L2, L3\n" + kFirstSample + "# error in definition of allele 0101,0202\n" + pad(26) +
           "x_1   1  1 1 ? \n" + "# error in definition of allele 0a01\n# error in definition of allele 0203\n" +
           pad(26) + "y_2   1  ? ? 123 \n" + kEnd},
      {"separators: only a line without a comma opening with the word pop; empty samples dropped;"
       " a comma at the end of a line; unsafe characters in names",
       false,
       "T{1}#x\nPopgen2\nPop\na}b, 01 02 ,\npop1_07, 03 04\nPop\npop\n\nc\"d, 05 06\n",
       "[Profile]\n\n\t Title=\"T_1__x\"\n\t NbSamples=2\n\t GenotypicData=0\n" + kProfileTail +
           "# Popgen2\n" + kFirstSample +
           pad(24) + "a_b_1   1  1 2 \n" + pad(20) + "pop1_07_2   1  3 4 \n" + next_sample(2) +
           pad(24) + "c_d_1   1  5 6 \n" + kEnd},
      {"individuals whose genotypes begin on the next line", true,
       "t\nA\nB\nPOP\nfirst,\n 0102\n 0304\nsecond,\n0506 0708\n",
       "[Profile]\n\n\t Title=\"t\"\n\t NbSamples=1\n\t GenotypicData=1\n" + kProfileTail + "# A\n# B\n" +
           kFirstSample + pad(22) + "first_1   1  1 3 \n" + pad(35) + "2 4 \n" + pad(21) +
           "second_2   1  5 7 \n" + pad(35) + "6 8 \n" + kEnd},
      {"diploid: a single code is rejected, zeros included", true, "t\nl1, l2\npop\na, 00 0102\n",
       "[Profile]\n\n\t Title=\"t\"\n\t NbSamples=1\n\t GenotypicData=1\n" + kProfileTail + "# l1, l2\n" +
           kFirstSample + "# error in definition of allele 00\n" + pad(26) + "a_1   1  ? 1 \n" + pad(35) + "? 2 \n" +
           kEnd},
      {"no population at all", false, "only a title\nLocus\n",
       "[Profile]\n\n\t Title=\"only a title\"\n\t NbSamples=0\n\t GenotypicData=0\n" + kProfileTail +
           "# Locus\n" + kFirstSample + kEnd},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the trace tells which case
  // failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.file);
    std::ostringstream out;
    genepop_to_project(in, out, c.diploid);
    EXPECT_EQ(out.str(), c.project);
  }
}

TEST(GenePopReader, SeparatorLines) {
  // Blanks before the word, any letter case and further text after a blank are accepted.
  for (const char* line : {"Pop", "POP", "pop", "  pOp  ", "\tPop\tsecond sample", "Pop 2"})
    EXPECT_TRUE(is_genepop_separator(line)) << line;
  // The word must open the line and stand alone, and a comma marks an individual: "pop1_07, 0101"
  // and "Pop," are therefore not separators.
  for (const char* line : {"", "Popgen2", "pop1_07, 0101", "Pop,", "Population", "the pop", "po"})
    EXPECT_FALSE(is_genepop_separator(line)) << line;
}

TEST(GenePopReader, LongLinesAndManyLociAreReadWhole) {
  // 12,000 loci on one line, with a long name: nothing is cut or split.
  std::string line = std::string(5000, 'n') + ",";
  std::string expected;
  // Each " 07" is one haploid code that loses its leading zero, so the input line grows to 41,001
  // characters and must still yield 12,000 alleles on one output line.
  for (int l = 0; l < 12000; ++l) {
    line += " 07";
    expected += "7 ";
  }
  std::istringstream in("title\nlocus\npop\n" + line + "\n");
  std::ostringstream out;
  genepop_to_project(in, out, false);
  // The search starts within the name, so the blanks before it are not checked here.
  EXPECT_NE(out.str().find(std::string(5000, 'n') + "_1   1  " + expected + "\n"), std::string::npos);
}

class GenePopMember : public vs_test::LogFixture {};

TEST_F(GenePopMember, UnreadableInputIsReported) {
  imp_exp conversion;
  std::ostringstream out;
  conversion.out = &out;
  conversion.input_name = (dir_ / "missing.gen").string();
  // The empty output shows that no part of the profile is written when the input cannot be opened.
  EXPECT_EQ(conversion.read_gen_pop(), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(logged("imp_exp::read_gen_pop()", 103)) << log_text();
}

TEST_F(GenePopMember, ReadsTheFileNamedAsInput) {
  imp_exp conversion;
  std::ostringstream out;
  conversion.out = &out;
  // The member takes the ploidy from this field: with 1, the token 0102 is spread over two allele
  // lines.
  conversion.diploid = 1;
  conversion.input_name = write_file("in.gen", "t\nl\npop\na, 0102\n").string();
  EXPECT_EQ(conversion.read_gen_pop(), 1);
  EXPECT_NE(out.str().find("\t NbSamples=1\n\t GenotypicData=1\n"), std::string::npos);
  EXPECT_NE(out.str().find(pad(26) + "a_1   1  1 \n" + pad(35) + "2 \n"), std::string::npos);
}

}  // namespace
