// Phylip and MEGA conversions through the run-wide project: files read back,
// prepared projects written, round trips of sequences.
#include <gtest/gtest.h>

#include <string>

#include "driver/translation_support.h"

namespace {

using vs_test::kDiploid;
using vs_test::kHaploid;
using vs_test::Translating;

// DNA sequences over two samples, without a locus separator.
const std::string kDna =
    "[Profile]\n  Title=\"Sequences\"\n  NbSamples=2\n  GenotypicData=0\n  DataType=DNA\n  LocusSeparator=NONE\n"
    "  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"first\"\n    SampleSize=3\n    SampleData={\n"
    "      hapA 2 ACGTA\n      hapB 1 ACGTT\n    }\n    SampleName=\"second\"\n    SampleSize=1\n    SampleData={\n"
    "      hapC 1 TCGTT\n    }\n";

// Standard data of one character per locus.
const std::string kLetters =
    "[Profile]\n  Title=\"Letters\"\n  NbSamples=1\n  GenotypicData=0\n  DataType=STANDARD\n  LocusSeparator=NONE\n"
    "  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"one\"\n    SampleSize=3\n    SampleData={\n"
    "      x1 2 ABA\n      x2 1 BB?\n    }\n";

const std::string kMergeNote = "  As it is not possible to convert files containing more than one population\n";

TEST_F(Translating, PhylipAndMegaFilesBecomeProjectsTheReadersTake) {
  write_file("joined.phy", "3 4\nseq1      ACGT\nseq2      ACGA\nseq3      TCGA\n");
  write_file("loci.phy", "2 2\na         A C\nb         C A\n");
  write_file("data.meg", "#mega\nTitle: My data\nfree text\n\n#one ACG\"x\"T\n#two ACGA\n#one GG\n#two TT\n\n0.5\n");
  ASSERT_EQ(convert("Phylip", "joined.phy", "Velmora", "joined.vlp"), 1) << log_text();
  ASSERT_EQ(convert("Phylip", "loci.phy", "Velmora", "loci.vlp"), 1) << log_text();
  ASSERT_EQ(convert("Mega", "data.meg", "Velmora", "data.vlp"), 1) << log_text();
  ASSERT_EQ(read_back("joined.vlp"), 1) << log_text();
  EXPECT_EQ(sequences(), "ACGT\nACGA\nTCGA\n");
  ASSERT_EQ(read_back("loci.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\na: A C\nb: C A\n");
  ASSERT_EQ(read_back("data.vlp"), 1) << log_text();
  EXPECT_EQ(sequences(), "ACGTGG\nACGATT\n");
}

TEST_F(Translating, ProjectsWrittenAsPhylip) {
  write_file("dna.vlp", kDna);
  write_file("diploid.vlp", kDiploid);
  ASSERT_EQ(convert("Velmora", "dna.vlp", "Phylip", "dna.phy"), 1) << log_text();
  // Both samples in one set; the note goes to the log. The expected file,
  // tests/data/driver/translate/dna.phy, was read once by an independent
  // reader, Biopython 1.80 (Debian python3-biopython):
  //   AlignIO.read("dna.phy", "phylip") -> 4 records of length 5:
  //   hapA0 ACGTA, hapA1 ACGTA, hapB0 ACGTT, hapC0 TCGTT
  EXPECT_EQ(text("dna.phy"), "4     5\nhapA0     ACGTA\nhapA1     ACGTA\nhapB0     ACGTT\nhapC0     TCGTT\n");
  EXPECT_EQ(text("dna.phy"), read_text(std::string(VS_TEST_DATA_DIR) + "/driver/translate/dna.phy"));
  EXPECT_TRUE(log_has(kMergeNote + "  into PHYLIP format, original population samples have been merged into \n"
                                   "  a single population.\n"));
  // Two sequences per individual, named with the suffixes 0 and 1; loci of
  // one character each become sites.
  ASSERT_EQ(convert("Velmora", "diploid.vlp", "Phylip", "diploid.phy"), 1) << log_text();
  EXPECT_EQ(text("diploid.phy"), "6     2\ni100      AB\ni101      CB\ni110      AB\ni111      CB\n"
                                 "i200      C?\ni201      AD\n");
  EXPECT_TRUE(log_has("  The original data was of genotypic type and PHYLIP accepts only\n"
                      "  haplotypic data. We have therefore made two dummy haplotypes with each\n  genotype.\n"));
}

TEST_F(Translating, ProjectsWrittenAsMega) {
  write_file("dna.vlp", kDna);
  ASSERT_EQ(convert("Velmora", "dna.vlp", "Mega", "dna.meg"), 1) << log_text();
  EXPECT_EQ(text("dna.meg"), "#mega\nTITLE:Sequences\n" + kMergeNote +
                                 "  into MEGA format, original population samples have been merged into \n"
                                 "  a single population.\n\n#hapA0  ACGTA\n#hapA1  ACGTA\n#hapB0  ACGTT\n"
                                 "#hapC0  TCGTT\n\n\n");
  // The distance matrix after the sequences: the lower triangle without
  // the diagonal, "%5.3f" and two blanks per value.
  const std::string dnaWithMatrix =
      kDna.substr(0, kDna.find("  [[Samples]]")) +
      "  [[DistanceMatrix]]\n    MatrixSize=3\n    MatrixData={\n      hapA hapB hapC\n      0\n      1 0\n"
      "      2 0.25 0\n    }\n" +
      kDna.substr(kDna.find("  [[Samples]]"));
  write_file("matrix.vlp", dnaWithMatrix);
  ASSERT_EQ(convert("Velmora", "matrix.vlp", "Mega", "matrix.meg"), 1) << log_text();
  const std::string mega = text("matrix.meg");
  EXPECT_EQ(mega.substr(mega.find("#hapC0  TCGTT\n")), "#hapC0  TCGTT\n\n\n\n1.000  \n2.000  0.250  \n");
}

TEST_F(Translating, LabelsStayUniqueWithinTheFormatsLimits) {
  write_file("shared.vlp", vs_test::kSharedDna);
  ASSERT_EQ(convert("Velmora", "shared.vlp", "Phylip", "shared.phy"), 1) << log_text();
  // Copies of a haplotype are counted over the whole file; a name is cut to
  // leave room for its copy number within ten characters.
  EXPECT_EQ(text("shared.phy"), "5     5\nsample_A0 ACGTA\nsample_A1 ACGTA\nsample_B0 ACGTT\nsample_A2 ACGTA\n"
                                "sample_C0 TCGTT\n");
  ASSERT_EQ(convert("Velmora", "shared.vlp", "Mega", "shared.meg"), 1) << log_text();
  const std::string mega = text("shared.meg");
  EXPECT_EQ(mega.substr(mega.find("\n#")), "\n#sample_A0  ACGTA\n#sample_A1  ACGTA\n#sample_B0  ACGTT\n"
                                             "#sample_A2  ACGTA\n#sample_C0  TCGTT\n\n\n");
  // Long names that agree in their first nine letters; a label already
  // given takes a running number.
  write_file("long.vlp", "[Profile]\n  Title=\"t\"\n  NbSamples=1\n  GenotypicData=0\n  DataType=DNA\n"
                         "  LocusSeparator=NONE\n[Data]\n  [[Samples]]\n    SampleName=\"s\"\n    SampleSize=3\n"
                         "    SampleData={\n      population_1 1 AC\n      population_2 1 AG\n      populati0 1 AT\n    }\n");
  ASSERT_EQ(convert("Velmora", "long.vlp", "Phylip", "long.phy"), 1) << log_text();
  EXPECT_EQ(text("long.phy"), "3     2\npopulatio0AC\npopulati_1AG\npopulati00AT\n");
}

TEST_F(Translating, RepeatAllelesAreNoPhylipSites) {
  write_file("microsat.vlp", vs_test::kMicrosat);
  write_file("out.phy", "kept\n");
  EXPECT_EQ(convert("Velmora", "microsat.vlp", "Phylip", "out.phy"), 0);
  EXPECT_EQ(text("out.phy"), "kept\n");
  EXPECT_TRUE(log_has("  Impossible to write this data into PHYLIP format: the allele \"120\" of \"m100\" is not a "
                      "single character. No file is written.\n"))
      << log_text();
}

TEST_F(Translating, SequencesRoundTripThroughPhylipAndMega) {
  struct Trip {
    const char* name;
    const std::string& project;
    const char* format;
  };
  // The bundled example: haplotypes A1 and B1 in several lakes.
  const std::string example = read_text(std::string(VS_TEST_DATA_DIR) + "/../../examples/example.vlp");
  const Trip trips[] = {{"dna", kDna, "Phylip"},         {"letters", kLetters, "Phylip"},
                        {"loci", kHaploid, "Phylip"},    {"shared", vs_test::kSharedDna, "Phylip"},
                        {"example", example, "Phylip"},  {"dna", kDna, "Mega"},
                        {"letters", kLetters, "Mega"},   {"shared", vs_test::kSharedDna, "Mega"},
                        {"example", example, "Mega"}};
  for (const Trip& t : trips) {
    SCOPED_TRACE(std::string(t.name) + " " + t.format);
    const std::string name = t.name;
    write_file(name + ".vlp", t.project);
    ASSERT_EQ(read_back(name + ".vlp"), 1) << log_text();
    // Separated loci of one character come back as sites.
    std::string before = sequences();
    std::erase(before, ' ');
    ASSERT_EQ(convert("Velmora", name + ".vlp", t.format, name + ".txt"), 1) << log_text();
    ASSERT_EQ(convert(t.format, name + ".txt", "Velmora", name + "_back.vlp"), 1) << log_text();
    ASSERT_EQ(read_back(name + "_back.vlp"), 1) << log_text();
    EXPECT_EQ(sequences(), before);
  }
}

}  // namespace
