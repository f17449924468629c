// Biosys files read into project text: the three data layouts from
// hand-written files, and the format-line parser.
#include "convert/biosys.h"

#include "convert/imp_exp.h"
#include "support/log_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string head(const std::string& title, int samples) {
  return "[Profile]\n\t Title= \" " + title + " \"\n\t NbSamples=" + std::to_string(samples) +
         "\n\t GenotypicData=1\n\t GameticPhase=0\n\t DataType=STANDARD\n\t MissingData=\"?\"\n"
         "\t LocusSeparator=WHITESPACE\n\n";
}
const std::string kData = "\n\n[Data]\n\t [[Samples]]\n";
const std::string kSizeComment = "\t\t SampleSize= 100  #Wrong on purpose,  but it does not matter here \n";

// `count` individuals from `from` on, each with its two allele texts.
std::string individuals(int from, int count, const std::string& first, const std::string& second) {
  std::string text;
  for (int i = from; i < from + count; ++i)
    text += "ind" + std::to_string(i) + "   1   " + first + "\n" + std::string(13, ' ') + second + "\n";
  return text;
}

std::string convert(const std::string& file) {
  std::istringstream in(file);
  std::ostringstream out;
  biosys_to_project(in, out);
  return out.str();
}

TEST(BiosysReader, IndividualGenotypes) {
  // The layout the writer makes: the first allele of the first locus at
  // position 11.
  const std::string file =
      "My title\nNOTU=2, NLOC=2, NALL=4, CRT;\n(2(1X,A7))\nLOCI00 LOCI01 \n\nSTEP DATA:\nDATYP=1,ALPHA\n"
      "(A7,3X,2(1X,A1,A1))\n0   north           \ni1         AC BB\ni2         CC B?\nNEXT\n"
      "1   south           \ni3         AA DD\nNEXT\nEND;\n";
  EXPECT_EQ(convert(file),
            head("My title", 2) + "#(2(1X,A7))\n#LOCI00 LOCI01 \n#\n#STEP DATA:\n#\n#\n#Number of lines=1\n"
                                  "#Name field has length 7 followed by 3 blanks\n#There are 2 loci, \n"
                                  "#\tformat of line number 0 : 2 loci, (1X, A1, A1)\n"
                                  "#The given number of loci is compatible with the actual number of loci\n" +
                kData + "\t\t SampleName=\"0   north           \"\n" + kSizeComment +
                "\t\t SampleData={\ni1      1 A B \n\t\t C B \ni2      1 C B \n\t\t C ? \n}\n"
                "\t\t SampleName=\"1   south           \"\n" +
                kSizeComment + "\t\t SampleData={\ni3      1 A D \n\t\t A D \n}\n");
}

TEST(BiosysReader, RecordOfTwoLinesAndWidthsBeyondTheLine) {
  // The second line of a record starts at its first column; a width of ten
  // digits takes what the line holds.
  const std::string file =
      "t\nNOTU=1,NLOC=3\nSTEP DATA\nDATYP=1\n(A3, 1X, 1(1X,A1,A1) / 1(0X,A1,A9999999999))\ns\nab   XY\nZlong\n";
  EXPECT_EQ(convert(file),
            head("t", 1) + "#STEP DATA\n#\n#\n#Number of lines=2\n#Name field has length 3 followed by 1 blanks\n"
                           "#There are 3 loci, \n#\tformat of line number 0 : 1 loci, (1X, A1, A1)\n"
                           "#\tformat of line number 1 : 1 loci, (0X, A1, A9999999999)\n"
                           "#!!!#The given number of loci is not compatible with the actual number of loci!!!\n" +
                kData + "\t\t SampleName=\"s\"\n" + kSizeComment + "\t\t SampleData={\nab  1 X Z \n\t\t Y long \n");
}

TEST(BiosysReader, RecordsOfAnyLength) {
  // 5,000 loci of six characters: allele texts of 30,000 characters.
  std::string record = "n";
  for (int l = 0; l < 5000; ++l) record += "abcdeB";
  const std::string project = convert("t\nNOTU=1, NLOC=5000\nSTEP DATA\nDATYP=1\n(A1,0X,5000(0X,A5,A1))\ns\n" + record +
                                      "\nNEXT\n");
  std::string first;
  std::string second;
  for (int l = 0; l < 5000; ++l) {
    first += "abcde ";
    second += "B ";
  }
  EXPECT_NE(project.find("\t\t SampleData={\nn 1 " + first + "\n\t\t " + second + "\n}\n"), std::string::npos);
}

TEST(BiosysReader, GenotypeCounts) {
  // Count 3 makes three individuals, count 0 none; "NEXT" left over before a
  // sample name is passed over; counts beyond the individuals made at the
  // first locus are dropped with a comment.
  const std::string file =
      "Counts\nNOTU=2, NLOC=2\nSTEP DATA\nDATYP=2\n(2X,2(1X,A1,A1,1X,I2))\nfirst\n   AB  3 CC  0\n"
      "   AA  1 BB  3\nNEXT\nsecond\n   AB  1\n   AB  2\n";
  EXPECT_EQ(convert(file),
            head("Counts", 2) + "#STEP DATA\n#\n#\n#Number of lines=1\n#Name field has length 0 then 2 blanks\n"
                                "#We have 2 loci, \n#\tformat of line number 0 : 2 loci, (1X, A1, A1, 1X, I2)\n"
                                "#Nb of Loci is compatible\n" +
                kData + "\t\t SampleName=\"first\"\n# ***** ERROR *****\n\t\t SampleSize=3\n\t\t SampleData={\n" +
                individuals(1, 1, "A A", "B A") + individuals(2, 2, "A B", "B B") + "}\n\n" +
                "\t\t SampleName=\"second\"\n# ***** ERROR *****\n\t\t SampleSize=1\n\t\t SampleData={\n" +
                individuals(1, 1, "A A", "B B") + "}\n\n");
}

TEST(BiosysReader, GenotypeFrequencies) {
  // N = 20; " 250" in a field of four reads 0.250: five individuals.
  const std::string file =
      "Freq\nNOTU=1, NLOC=1\nSTEP DATA\nDATYP=3\n(1X,1(1X,A1,A1,1X,F4.3))\nNEXT\npop\n        20\n"
      "  AB  250 CC  750\n";
  EXPECT_EQ(convert(file),
            head("Freq", 1) + "#STEP DATA\n#\n#\n#Number of lines=1\n#Name field has lenght 0 then 1 blanks\n"
                              "#We have 1 loci, \n#\tformat of line number 0 : 1 loci, (1X, A1, A1, 1X, I4)\n"
                              "#Nb of Loci are compatible\n" +
                kData + "\t\t SampleName=\"pop\"\n\t\t SampleSize=20\n\t\t SampleData={\n" +
                individuals(1, 5, "A", "B") + individuals(6, 15, "C", "C") + "}\n\n");
}

TEST(BiosysReader, SampleCountBeyondTheFileWritesNoMoreSamples) {
  // The largest count: the text ends with the samples the file holds.
  for (const char* kind : {"1", "2", "3"}) {
    SCOPED_TRACE(kind);
    const std::string format = kind == std::string("1") ? "(A1,1X,1(1X,A1,A1))" : "(1X,1(1X,A1,A1,1X,I1))";
    const std::string project =
        convert(std::string("t\nNOTU=2147483647, NLOC=1\nSTEP DATA\nDATYP=") + kind + "\n" + format + "\nonly\n");
    EXPECT_NE(project.find("\t\t SampleName=\"only\"\n"), std::string::npos);
    EXPECT_EQ(project.find("SampleName", project.find("SampleName") + 1), std::string::npos);
  }
}

class BiosysLimits : public vs_test::LogFixture {};

TEST_F(BiosysLimits, CountsMakeNoMoreIndividualsThanTheLimitPerFile) {
  // A limit of 15 for the file: the first sample makes its 10, the second 5
  // of its 10, the third none.
  std::istringstream in("t\nNOTU=3, NLOC=1\nSTEP DATA\nDATYP=2\n(0X,1(0X,A1,A1,1X,I2))\none\nAB 10\ntwo\nCC 10\n"
                        "three\nAA 99\n");
  std::ostringstream out;
  biosys_to_project(in, out, 15);
  const std::string project = out.str();
  EXPECT_NE(project.find("\t\t SampleName=\"one\"\n\t\t SampleSize=10\n"), std::string::npos);
  EXPECT_NE(project.find("\t\t SampleName=\"two\"\n# ***** ERROR *****\n\t\t SampleSize=5\n\t\t SampleData={\n" +
                         individuals(1, 5, "C", "C") + "}\n"),
            std::string::npos);
  EXPECT_NE(project.find("\t\t SampleName=\"three\"\n# ***** ERROR *****\n\t\t SampleSize=0\n"), std::string::npos);
  EXPECT_TRUE(log_has("\tThe Biosys file is given more than 15 individuals from sample 2 on; the others are "
                      "left out.\n"));
  EXPECT_TRUE(logged("imp_exp::read_biosys()", 179));
}

TEST_F(BiosysLimits, FrequencyFieldsBeyondEveryNumber) {
  // "9e999" reads as "9.e999", an infinite frequency: the limit holds. "-5"
  // reads as -0.5: no individual.
  std::istringstream in("t\nNOTU=2, NLOC=1\nSTEP DATA\nDATYP=3\n(0X,1(0X,A1,A1,1X,F5.3))\none\n        20\nAB 9e999\n"
                        "two\n        20\nAB -5\n");
  std::ostringstream out;
  biosys_to_project(in, out, 3);
  EXPECT_NE(out.str().find("\t\t SampleName=\"one\"\n# ***** ERROR *****\n\t\t SampleSize=20\n\t\t SampleData={\n" +
                           individuals(1, 3, "A", "B") + "}\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\t\t SampleName=\"two\"\n\t\t SampleSize=20\n\t\t SampleData={\n}\n"), std::string::npos);
}

TEST(BiosysReader, FormatWithoutDataLinesAndTheLargestLocusCount) {
  // No data line in the record: each sample is read as empty at once, not
  // once per locus of the header's two billion.
  const std::string project =
      convert("t\nNOTU=2, NLOC=2147483647\nSTEP DATA\nDATYP=2\n(2)\nfirst\n   AB  4\nsecond\n");
  EXPECT_NE(project.find("\t\t SampleName=\"first\"\n\t\t SampleSize=0\n\t\t SampleData={\n}\n\n"
                         "\t\t SampleName=\"   AB  4\"\n\t\t SampleSize=0\n"),
            std::string::npos)
      << project;
}

TEST(BiosysReader, FrequencyFieldWiderThanMemory) {
  // A width of ten digits reads what the line holds: " 25" is 0.25 of 8
  // individuals, and the width is never made into text.
  const std::string project =
      convert("t\nNOTU=1, NLOC=1\nSTEP DATA\nDATYP=3\n(0X,1(0X,A1,A1,1X,F9999999999.3))\none\n        8\nAB  25\n");
  EXPECT_NE(project.find("\t\t SampleName=\"one\"\n\t\t SampleSize=8\n\t\t SampleData={\n" +
                         individuals(1, 2, "A", "B") + "}\n"),
            std::string::npos)
      << project;
}

TEST(BiosysReader, DataKindNotOpeningItsLineEndsTheText) {
  for (const char* kind : {" DATYP=1", "ALPHA=1,DATYP=1", "DATYP=4"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(convert(std::string("t\nNOTU=1\nSTEP DATA\n") + kind + "\n(A3,1X,1(1X,A1,A1))\ns\nabc  AB\nNEXT\n"),
              head("t", 1) + "#STEP DATA\n#\n#\n");
  }
}

TEST(BiosysFormatLine, ValuesAndRefusals) {
  BiosysFormat f = parse_biosys_format("A12,4X,3(2X,A3,A4)/5(1X,A1,A2)", 1);
  EXPECT_FALSE(f.failed);
  EXPECT_EQ(f.n, 12);
  EXPECT_EQ(f.k, 4);
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[1].r, 5);
  EXPECT_EQ(f.lines[0].a, 3);
  EXPECT_EQ(f.lines[0].b, 4);

  f = parse_biosys_format("(3X,2(1X,A2,A2,1X,I3)/1(0X,A1,A1,1X,I12345))", 2);
  EXPECT_FALSE(f.failed);
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[0].q, 3);
  EXPECT_EQ(f.lines[1].q, 12345);

  // Not "A" first (individual genotypes), not "1X" before the count, ten lines.
  EXPECT_TRUE(parse_biosys_format("(7X,1(1X,A1,A1))", 1).failed);
  f = parse_biosys_format("(3X,1(1X,A2,A2,2X,I3))", 2);
  EXPECT_TRUE(f.failed);
  EXPECT_EQ(f.lines.size(), 1u);
  std::string ten = "(A1,1X";
  for (int i = 0; i < 10; ++i) ten += std::string(i ? "/" : ",") + "1(1X,A1,A1)";
  f = parse_biosys_format(ten + ")", 1);
  EXPECT_TRUE(f.failed);
  EXPECT_EQ(f.lines.size(), 9u);
}

TEST(BiosysFormatLine, MembersWriteTheErrorLine) {
  imp_exp conversion;
  std::ostringstream out;
  conversion.out = &out;
  BiosysFormat f;
  EXPECT_EQ(conversion.read_format1("(A7,3X,2(1X,A1,A1))", f), 1);
  EXPECT_EQ(f.n, 7);
  EXPECT_EQ(conversion.read_format2("(2X,1(1X,A1,A1,1X,I2))", f), 1);
  EXPECT_EQ(f.lines[0].q, 2);
  EXPECT_EQ(conversion.read_format3("(2X,1(1X,A1,A1,1X,F4.3))", f), 1);
  EXPECT_EQ(f.lines[0].q, 4);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(conversion.read_format2("(2X,1(1X,A1,A1,I2))", f), 0);
  EXPECT_EQ(out.str(), " ***** ERROR *****\n");
}

}  // namespace
