// Conversions through the run-wide project: foreign files read into project
// text that the project readers take, prepared projects written as foreign
// files, round trips, failures that leave the output alone, and the private
// temporary files of a conversion.
#include "driver/translate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "config/names.h"
#include "core/stop_removal.h"
#include "driver/driver_support.h"
#include "driver/program_run.h"
#include "driver/runfile.h"
#include "driver/translation_support.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using vs_test::kDiploid;
using vs_test::kHaploid;
using vs_test::kMicrosat;
using vs_test::Translating;

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Translating, GenePopFilesBecomeProjectsTheReadersTake) {
  write_file("diploid.gen",
             "Two populations\nLoc1\nLoc2, Loc3\nPop\nind, 0101 0202 0000\nind , 0102 0203\n  0304\n"
             "ind,0101 0000 0202\nPOP\n b1, 001002 003004 100101\n");
  write_file("haploid.gen", "One\nL1\nL2\npop\nx}1, 01 0100\ny\"2, 03 005000\n");
  ASSERT_EQ(convert("Genepop", "diploid.gen", "Velmora", "diploid.vlp", 1), 1) << log_text();
  ASSERT_EQ(convert("Genepop", "haploid.gen", "Velmora", "haploid.vlp", 0), 1) << log_text();

  ASSERT_EQ(read_back("diploid.vlp"), 1) << log_text();
  EXPECT_EQ(read().profile.Title.str(), "Two populations");
  EXPECT_EQ(genotypes(false), "sample 0\nind_1: 1/1 2/2 ?/?\nind_2: 1/2 2/3 3/4\nind_3: 1/1 ?/? 2/2\n"
                              "sample 1\nb1_1: 1/2 3/4 100/101\n");
  ASSERT_EQ(read_back("haploid.vlp"), 1) << log_text();
  EXPECT_EQ(read().profile.Title.str(), "One");
  EXPECT_EQ(genotypes(false), "sample 0\nx_1_1: 1 1\ny_2_2: 3 5\n");
}

TEST_F(Translating, HaploidGenePopCodesAreReadAndUnreadableFilesRefused) {
  write_file("haploid.gen", "Haploid\nl1\nl2\nl3\npop\na, 01 02 03\nb, 003 002 001\n");
  ASSERT_EQ(convert("Genepop", "haploid.gen", "Velmora", "haploid.vlp", 0), 1) << log_text();
  ASSERT_EQ(read_back("haploid.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\na_1: 1 2 3\nb_2: 3 2 1\n");

  // No genotype can be read: letters, or haploid codes in a diploid file.
  write_file("out.vlp", "kept\n");
  write_file("letters.gen", "t\nl\npop\na, 01ab\nb, 01\n");
  EXPECT_EQ(convert("Genepop", "letters.gen", "Velmora", "out.vlp", 0), 1) << log_text();
  EXPECT_TRUE(log_has("\n\t1 genotypes of the GenePop file cannot be read and are missing; the first is at line 4, "
                      "genotype \"01ab\"\n"));
  write_file("out.vlp", "kept\n");
  write_file("none.gen", "t\nl\npop\na, 01ab\nb, 02cd\n");
  EXPECT_EQ(convert("Genepop", "none.gen", "Velmora", "out.vlp", 0), 0);
  EXPECT_EQ(convert("Genepop", "haploid.gen", "Velmora", "out.vlp", 1), 0);
  EXPECT_EQ(text("out.vlp"), "kept\n");
  EXPECT_TRUE(log_has("\tNo genotype of the GenePop file \"" + (dir_ / "none.gen").string() +
                      "\" can be read (haploid codes of two or three digits expected); the first is at line 4, "
                      "genotype \"01ab\"\n"));
  EXPECT_TRUE(log_has("(diploid codes of two or three digits expected); the first is at line 6, genotype \"01\"\n"));
  EXPECT_TRUE(logged("imp_exp::read_gen_pop()", 59));
}

// Every genotype of a haploid conversion holds one allele: a genotype of two
// is refused as a haploid code is in a diploid conversion. Every individual
// holds the loci that the locus names declare.
TEST_F(Translating, DiploidGenotypesInHaploidFilesAndUnevenLociAreRefused) {
  const std::string unreadable = "\tNo genotype of the GenePop file \"";
  const std::string uneven = "\tThe GenePop file \"";
  struct Case {
    const char* name;
    std::string file;
    int diploid;
    std::string opening;  // then the file's name
    std::string reason;
  };
  const Case cases[] = {
      {"diploid.gen", "t\nl1\nl2\npop\na1 , 101102 201202\n", 0, unreadable,
       "\" can be read (haploid codes of two or three digits expected); the first is at line 5, genotype "
       "\"101102\"\n"},
      {"fewer.gen", "t\nl1\nl2\npop\na, 01 02\nb, 01\n", 0, uneven,
       "\" names 2 loci, but the individual at line 6 holds 1 genotypes\n"},
      {"more.gen", "t\nl1, l2\npop\na, 01 02\nb, 01\n 02 03\n", 0, uneven,
       "\" names 2 loci, but the individual at line 5 holds 3 genotypes\n"},
      {"diploid_fewer.gen", "t\nl1\nl2\npop\na, 0101\n", 1, uneven,
       "\" names 2 loci, but the individual at line 5 holds 1 genotypes\n"},
      // A missing genotype tells nothing of the ploidy: the others refuse the file.
      {"diploid_missing.gen", "t\nl1\nl2\npop\na1 , 101102 000000\nb, 102102 101101\n", 0, unreadable,
       "\" can be read (haploid codes of two or three digits expected); the first is at line 5, genotype "
       "\"101102\"\n"},
      {"haploid_missing.gen", "t\nl1\nl2\npop\na, 0000 01\nb, 00 02\n", 1, unreadable,
       "\" can be read (diploid codes of two or three digits expected); the first is at line 5, genotype \"01\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.file);
    write_file("out.vlp", "kept\n");
    EXPECT_EQ(convert("Genepop", c.name, "Velmora", "out.vlp", c.diploid), 0);
    EXPECT_EQ(text("out.vlp"), "kept\n");
    EXPECT_TRUE(log_has(c.opening + (dir_ / c.name).string() + c.reason)) << log_text();
  }
  EXPECT_TRUE(logged("imp_exp::read_gen_pop()", 59));

  // Among haploid codes a token that is no genotype is missing and named;
  // one whose second allele is missing, as haploid data are written, is
  // read; missing genotypes of every width are missing.
  write_file("mixed.gen", "t\nl1, l2\npop\na, 01 01x2\nb, 02 0300\nc, 00 000\nd, 0000 000000\n");
  ASSERT_EQ(convert("Genepop", "mixed.gen", "Velmora", "mixed.vlp", 0), 1) << log_text();
  EXPECT_TRUE(log_has("\n\t1 genotypes of the GenePop file cannot be read and are missing; the first is at line 4, "
                      "genotype \"01x2\"\n"));
  EXPECT_NE(text("mixed.vlp").find("c_3   1  ? ? \n" + std::string(26, ' ') + "d_4   1  ? ? \n"), std::string::npos);
  ASSERT_EQ(read_back("mixed.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\na_1: 1 ?\nb_2: 2 3\n");
}

// A file of missing genotypes only shows no ploidy and loses nothing: it
// converts, every genotype missing, with the warning that a sample holds
// no data, as an analysis of such data gives.
TEST_F(Translating, GenePopFileOfMissingGenotypesOnlyConvertsWithAWarning) {
  write_file("none.gen", "t\nl1, l2\npop\na, 0000 000000\nb, 0000 0000\n");
  ASSERT_EQ(convert("Genepop", "none.gen", "Velmora", "none.vlp", 1), 1) << log_text();
  EXPECT_TRUE(logged("Samples::verify_data()", 68)) << log_text();
  EXPECT_NE(text("none.vlp").find("a_1   1  ? ? \n"), std::string::npos) << text("none.vlp");
}

// Two samples of one locus, each opened by a genotype whose second allele is
// missing, the others of two alleles.
const std::string kHalfMissingDiploid =
    "Half missing\nlocus1\npop\na1, 0100\na2, 0101\na3, 0102\na4, 0202\na5, 0102\na6, 0201\n"
    "pop\nb1, 0300\nb2, 0303\nb3, 0301\nb4, 0101\nb5, 0103\nb6, 0303\n";

// A genotype shows the ploidy of its file when it holds two alleles
// (diploid) or a single code (haploid). A pair of which one allele is
// missing, in either half, is a diploid genotype with a missing allele or a
// haploid one written as a pair: it shows neither. A haploid conversion of
// a file that holds genotypes of two alleles is refused wherever its pairs
// of one allele stand; a diploid conversion of a file in which no genotype
// holds two alleles is warned of.
TEST_F(Translating, GenePopPloidyIsJudgedByTheGenotypesThatShowIt) {
  const std::string maybeHaploid = "\n\tNo genotype of the GenePop file holds two alleles: the file may be haploid";
  struct Case {
    const char* name;
    std::string file;
    int diploid;
    std::string refusal;    // after the file's name; empty: converted
    std::string warning;    // empty: none
    std::string genotypes;  // read back
  };
  const Case cases[] = {
      {"half_first.gen", kHalfMissingDiploid, 0,
       "\" holds 10 genotypes of two alleles, which a haploid conversion cannot keep; the first is at line 5, "
       "genotype \"0101\"\n",
       "", ""},
      // Three digits, the first allele missing, the two alleles on a line
      // that continues the individual.
      {"continued.gen", "t\nl1\nl2\npop\na, 000101\n 000000\nb, 101000\n 101102\n", 0,
       "\" holds 1 genotypes of two alleles, which a haploid conversion cannot keep; the first is at line 8, "
       "genotype \"101102\"\n",
       "", ""},
      // A haploid file: the allele of a pair is the half that is set.
      {"haploid_pairs.gen", "t\nl1, l2, l3\npop\na, 0100 0002 03\nb, 000004 005000 0000\n", 0, "", "",
       "sample 0\na_1: 1 2 3\nb_2: 4 5 ?\n"},
      {"haploid_as_diploid.gen", "t\nl1, l2\npop\na, 0100 0200\nb, 003000 0000\n", 1, "",
       maybeHaploid + ", and its 3 genotypes of one allele are read with the other missing; the first is at "
                      "line 4, genotype \"0100\"\n",
       "sample 0\na_1: 1/? 2/?\nb_2: 3/? ?/?\n"},
      {"diploid_half.gen", "t\nl1, l2\npop\na, 0100 0102\nb, 000002 000000\n", 1, "", "",
       "sample 0\na_1: 1/? 1/2\nb_2: ?/2 ?/?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.file);
    write_file("out.vlp", "kept\n");
    const std::size_t before = log_text().size();
    const int done = convert("Genepop", c.name, "Velmora", "out.vlp", c.diploid);
    const std::string added = log_text().substr(before);
    if (!c.refusal.empty()) {
      EXPECT_EQ(done, 0);
      EXPECT_EQ(text("out.vlp"), "kept\n");
      EXPECT_NE(added.find("\tThe GenePop file \"" + (dir_ / c.name).string() + c.refusal), std::string::npos)
          << added;
      continue;
    }
    ASSERT_EQ(done, 1) << added;
    if (c.warning.empty()) {
      EXPECT_EQ(added.find("cannot be read"), std::string::npos) << added;
      EXPECT_EQ(added.find(maybeHaploid), std::string::npos) << added;
    } else {
      EXPECT_NE(added.find(c.warning), std::string::npos) << added;
    }
    ASSERT_EQ(read_back("out.vlp"), 1) << log_text();
    EXPECT_EQ(genotypes(false), c.genotypes);
  }
}

// Read as diploid, the file of half-missing genotypes keeps every allele:
// each sample holds 2 alleles over 11 gene copies with data, 6 and 5 in the
// first, gene diversity 11/10 (1 - (36 + 25)/121) = 6/11, 7 and 4 in the
// second, 11/10 (1 - (49 + 16)/121) = 28/55.
TEST_F(Translating, HalfMissingDiploidGenePopFileAnalysed) {
  write_file("half.gen", kHalfMissingDiploid);
  write_file("run/vel_run.vls", "TaskNumber=1\nXMLOutput=0\nAllowedLevelOfMissingData=0.5\n");
  write_file("run/ssdefs.txt", "POP_LEVEL\nALL_K\nALL_H\n");
  ASSERT_EQ(convert("Genepop", "half.gen", "Velmora", "run/half.vlp", 1), 1) << log_text();
  EXPECT_EQ(log_text().find("may be haploid"), std::string::npos);
  const Outcome o = run_velsumstat(dir_ / "run", {"half.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = vs_test::lines_of(text("run/out.txt"));
  ASSERT_EQ(lines.size(), 2u);
  const auto row = vs_test::by_name(lines[0], lines[1]);
  EXPECT_EQ(row.at("K_1"), "2");
  EXPECT_EQ(row.at("K_2"), "2");
  EXPECT_EQ(row.at("H_1"), "0.545455");
  EXPECT_EQ(row.at("H_2"), "0.509091");
}

// The title line may be empty and an individual's name blank: the title is
// the first line whatever it holds, and an individual without a name is
// named after its line, so that its label is no other individual's.
TEST_F(Translating, GenePopTitleMayBeEmptyAndNamesBlank) {
  write_file("untitled.gen", "\nl1\nl2\npop\na, 0101 0202\n");
  ASSERT_EQ(convert("Genepop", "untitled.gen", "Velmora", "untitled.vlp", 1), 1) << log_text();
  ASSERT_EQ(read_back("untitled.vlp"), 1) << log_text();
  EXPECT_EQ(read().profile.Title.str(), "");
  EXPECT_EQ(genotypes(false), "sample 0\na_1: 1/1 2/2\n");

  // Line 9 would be named unnamed_line9 and labelled unnamed_line9_1, as the
  // first individual of the first population is.
  write_file("unnamed.gen",
             "t\nl1\nl2\npop\nunnamed_line9, 0101 0202\n, 0102 0201\n \t, 0202 0101\npop\n,0101 0101\n"
             "b, 0101 0102\n");
  ASSERT_EQ(convert("Genepop", "unnamed.gen", "Velmora", "unnamed.vlp", 1), 1) << log_text();
  EXPECT_TRUE(log_has("\n\t3 individuals of the GenePop file have no name and are named after their line: "
                      "line 6 unnamed_line6_2, line 7 unnamed_line7_3, line 9 unnamed_line9_1_1\n"));
  ASSERT_EQ(read_back("unnamed.vlp"), 1) << log_text();
  EXPECT_EQ(genotypes(false), "sample 0\nunnamed_line9_1: 1/1 2/2\nunnamed_line6_2: 1/2 2/1\n"
                              "unnamed_line7_3: 2/2 1/1\nsample 1\nunnamed_line9_1_1: 1/1 1/1\nb_2: 1/1 1/2\n");
}

// A run counts haplotypes by label: the log says when identical data stand
// under several labels, and the project is written as it is.
TEST_F(Translating, IdenticalDataUnderSeveralLabelsAreNamedInTheLog) {
  const std::string key =
      " distinct haplotypes; velsumstat counts haplotypes by label unless "
      "InferHaplotypeDefinitionFromDistanceMatrix=1 is set in vel_run.vls\n";
  struct Case {
    const char* name;
    const char* format;
    std::string file;
    int diploid;
    const char* note;  // empty: none
  };
  const Case cases[] = {
      {"six.phy", "Phylip",
       "6 4\ns1        ACGT\ns2        ACGT\ns3        ACGA\ns4        ACGT\ns5        ACGA\ns6        TTTT\n", 0,
       "\n\t6 sequences under 6 labels hold 3"},
      // c is written in two blocks: its sequence is ACGT too.
      {"joined.meg", "Mega", "#mega\nTitle: t\n#a ACGT\n#b ACGT\n#c AC\n#c GT\n", 0,
       "\n\t3 sequences under 3 labels hold 1"},
      // a_1 opens both samples with the same data: one label.
      {"haploid.gen", "Genepop", "t\nl1, l2\npop\na, 01 02\nb, 01 02\npop\na, 01 02\nc, 02 02\n", 0,
       "\n\t4 individuals under 3 labels hold 2"},
      {"distinct.phy", "Phylip", "2 4\ns1        ACGT\ns2        ACGA\n", 0, ""},
      {"same_label.gen", "Genepop", "t\nl1\npop\na, 01\npop\na, 01\n", 0, ""},
      {"diploid.gen", "Genepop", "t\nl1\npop\na, 0102\nb, 0102\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.file);
    const std::size_t before = log_text().size();
    ASSERT_EQ(convert(c.format, c.name, "Velmora", "out.vlp", c.diploid), 1) << log_text();
    const std::string added = log_text().substr(before);
    if (*c.note)
      EXPECT_NE(added.find(c.note + key), std::string::npos) << added;
    else
      EXPECT_EQ(added.find("distinct haplotypes"), std::string::npos) << added;
  }
  // The sequences keep their labels.
  ASSERT_EQ(convert("Phylip", "six.phy", "Velmora", "six.vlp"), 1);
  EXPECT_NE(text("six.vlp").find("\ns1 1 ACGT\ns2 1 ACGT\ns3 1 ACGA\ns4 1 ACGT\ns5 1 ACGA\ns6 1 TTTT\n"),
            std::string::npos);
}

TEST_F(Translating, IndividualsWithoutDataAreNamedWhenLeftOut) {
  write_file("gaps.vlp", kDiploid.substr(0, kDiploid.rfind("    }")) + "      gap 1 ? ?\n           ? ?\n    }\n");
  ASSERT_EQ(convert("Velmora", "gaps.vlp", "Genepop", "gaps.gen"), 1) << log_text();
  EXPECT_EQ(text("gaps.gen").find("gap"), std::string::npos);
  EXPECT_TRUE(log_has("\t\t\"gap\" of sample 1 has no data at any locus and is left out of the output\n"))
      << log_text();
  EXPECT_FALSE(log_has("\"i1\" of sample"));
}

TEST_F(Translating, ProjectsWrittenAsGenePop) {
  write_file("haploid.vlp", kHaploid);
  write_file("diploid.vlp", kDiploid);
  ASSERT_EQ(convert("Velmora", "haploid.vlp", "Genepop", "haploid.gen"), 1) << log_text();
  ASSERT_EQ(convert("Velmora", "diploid.vlp", "Genepop", "diploid.gen"), 1) << log_text();
  // The preparation puts the blank allele of recessive data first in every
  // locus (code 01), then the alleles as met: locus 1 holds A, C and locus 2
  // B, D. Each haplotype copy is a line of its own, its second allele missing.
  EXPECT_EQ(text("haploid.gen"),
            "Title line:\"Haploid standard\"\nLocus_1\nLocus_2\nPOP\nh1 , 0200 0200 \nh1 , 0200 0200 \n"
            "h1 , 0200 0200 \nh2 , 0300 0200 \nPOP\nh3 , 0300 0300 \nh3 , 0300 0300 \n");
  // Locus 1 holds the blank, A, C; locus 2 the blank, B, ? (written 00), D.
  EXPECT_EQ(text("diploid.gen"),
            "Title line:\"Diploid standard\"\nLocus_1\nLocus_2\nPOP\ni1, 0203 0202 \ni1, 0203 0202 \n"
            "i2, 0302 0004 \n");
  const std::string log = log_text();
  EXPECT_NE(log.find("\tReading  " + (dir_ / "haploid.vlp").string() + " ...\tdone.\n"), std::string::npos);
  EXPECT_NE(log.find("    Writing  " + (dir_ / "haploid.gen").string() + "... done.\n"), std::string::npos);
}

TEST_F(Translating, GenePopRoundTripsKeepSamplesAndGenotypes) {
  struct Trip {
    const char* name;
    const std::string& project;
    int diploid;
  };
  const Trip trips[] = {{"haploid", kHaploid, 0},
                        {"diploid", kDiploid, 1},
                        {"microsat", kMicrosat, 1},
                        {"shared", vs_test::kSharedHaploid, 0},
                        {"commas", vs_test::kCommaNames, 1}};
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.name);
    const std::string name = t.name;
    write_file(name + ".vlp", t.project);
    ASSERT_EQ(read_back(name + ".vlp"), 1) << log_text();
    // A comma would end the name: it is written as '_'.
    std::string before = genotypes(true);
    std::replace(before.begin(), before.end(), ',', '_');
    ASSERT_EQ(convert("Velmora", name + ".vlp", "Genepop", name + ".gen"), 1) << log_text();
    ASSERT_EQ(convert("Genepop", name + ".gen", "Velmora", name + "_back.vlp", t.diploid), 1) << log_text();
    ASSERT_EQ(read_back(name + "_back.vlp"), 1) << log_text();
    EXPECT_EQ(genotypes(true, '_'), before);
  }
}

// A haploid project of one sample whose haplotypes h1 .. hn carry the
// alleles a1 .. an at the first locus and z at a second one.
std::string many_alleles(int n) {
  std::string project =
      "[Profile]\n  Title=\"Many\"\n  NbSamples=1\n  GenotypicData=0\n  DataType=STANDARD\n"
      "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"all\"\n"
      "    SampleSize=" + std::to_string(n) + "\n    SampleData={\n";
  for (int i = 1; i <= n; ++i) project += "      h" + std::to_string(i) + " 1 a" + std::to_string(i) + " z\n";
  return project + "    }\n";
}

TEST_F(Translating, ManyAllelesAreCodedWithThreeDigits) {
  // 100 alleles after the blank one at the first locus: codes up to 101,
  // and every code of the file has three digits.
  write_file("many.vlp", many_alleles(100));
  ASSERT_EQ(convert("Velmora", "many.vlp", "Genepop", "many.gen"), 1) << log_text();
  const std::string gen = text("many.gen");
  EXPECT_NE(gen.find("POP\nh1 , 002000 002000 \nh2 , 003000 002000 \n"), std::string::npos) << gen;
  EXPECT_NE(gen.find("\nh100 , 101000 002000 \n"), std::string::npos);

  // 1000 alleles need the code 1001: no file.
  write_file("many.vlp", many_alleles(1000));
  EXPECT_EQ(convert("Velmora", "many.vlp", "Genepop", "many.gen"), 0);
  EXPECT_EQ(text("many.gen"), gen);
  EXPECT_TRUE(log_has("\tThe alleles of locus 1 need codes up to 1001: GenePop codes have at most three digits. "
                      "No file is written.\n"))
      << log_text();
  EXPECT_TRUE(logged("imp_exp::write_gen_pop()", 179));
}

TEST_F(Translating, ProjectImportThenExportIsTheCleanedProjectAndOneEmptyLine) {
  const fs::path input = write_file("messy.vlp", "# a comment\n" + kDiploid + "\t\t# trailing\n");
  cleaner copies;
  ASSERT_EQ(copies.execute(' ', input.string().c_str()), 1);
  const std::string cleaned = read_text(copies.get_clean_proj());
  copies.rm_clean_files();

  TranslationFolder folder((dir_ / "program").string());
  const std::string temporary = folder.create("dum_vel.vlp");
  ASSERT_FALSE(folder.create("trans_out.txt").empty());
  ProjectTranslation project(*PPP, dir_.string() + "/");
  imp_exp conversion;
  conversion.project = &project;
  conversion.work_dir = folder.path();
  {
    std::ofstream stream(temporary);
    ASSERT_EQ(conversion.import_data(7, input.string(), temporary, &stream), 1) << log_text();
  }
  // No header comment: the temporary project is the cleaned copy.
  EXPECT_EQ(read_text(temporary), cleaned);
  std::ostringstream out;
  ASSERT_EQ(conversion.export_data(7, temporary, (dir_ / "out.vlp").string(), &out), 1) << log_text();
  EXPECT_EQ(out.str(), cleaned + "\n");
}

TEST_F(Translating, FailuresLeaveTheOutputAsItWas) {
  write_file("out.vlp", "kept\n");
  write_file("out.gen", "kept\n");
  // The input cannot be read.
  EXPECT_EQ(convert("Genepop", "missing.gen", "Velmora", "out.vlp"), 0);
  EXPECT_TRUE(logged("imp_exp::read_gen_pop()", 103));
  // A project input that cannot be cleaned.
  EXPECT_EQ(convert("Velmora", "missing.vlp", "Genepop", "out.gen"), 0);
  EXPECT_TRUE(log_has("\nAn error has occurred while cleaning-up the project...\n" + (dir_ / "missing.vlp").string()));
  EXPECT_TRUE(logged("imp_exp::read_velmora()", 126));
  // A project the reader refuses.
  write_file("broken.vlp", "[Profile]\n  NbSamples=1\n");
  EXPECT_EQ(convert("Velmora", "broken.vlp", "Genepop", "out.gen"), 0);
  EXPECT_TRUE(log_has("\t\tTranslator is unable to open the Velmora File\n")) << log_text();
  EXPECT_EQ(text("out.vlp"), "kept\n");
  EXPECT_EQ(text("out.gen"), "kept\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "program"));
}

// A conversion whose log loses a line has failed: the output stays as it
// was and nothing is left beside it.
TEST_F(Translating, ALogThatLostALineLeavesTheOutputAsItWas) {
  write_file("in.vlp", kHaploid);
  write_file("out.gen", "kept\n");
  E.log->setstate(std::ios::badbit);
  const int converted = convert("Velmora", "in.vlp", "Genepop", "out.gen");
  E.log->clear();
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(text("out.gen"), "kept\n");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Velmora_log.txt", "in.vlp", "out.gen", "program"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "program"));
}

TEST_F(Translating, InputsThatARunRefusesAreNotConverted) {
  struct Case {
    const char* name;
    const char* format;
    std::string text;
  };
  const Case cases[] = {
      {"empty.gen", "Genepop", ""},
      {"cut.gen", "Genepop", "title\nloc1\nloc2\npo"},
      {"uneven.meg", "Mega", "#mega\nTitle: t\n\n#a ACGT\n#b ACG\n"},
      {"garbage.meg", "Mega", "\x01\x02 not a file of sequences\n"},
      // Two loci, then three: the analysis refuses it.
      {"loci.vlp", "Velmora",
       "[Profile]\n  Title=\"t\"\n  NbSamples=1\n  GenotypicData=0\n  DataType=STANDARD\n"
       "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"s\"\n"
       "    SampleSize=2\n    SampleData={\n      h1 1 A B\n      h2 1 A B C\n    }\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.text);
    write_file("out.txt", "kept\n");
    const char* to = std::string(c.format) == "Genepop" ? "Velmora" : "Genepop";
    EXPECT_EQ(convert(c.format, c.name, to, "out.txt", 1), 0) << log_text();
    EXPECT_EQ(text("out.txt"), "kept\n");
  }
  EXPECT_TRUE(log_has("\t\tThe project does not pass the checks of a run: nothing is written\n"));
  EXPECT_TRUE(logged("imp_exp::export_data()", 134));
}

TEST_F(Translating, OutputsThatCannotBeReplacedSafelyAreRefused) {
  write_file("in.vlp", kHaploid);
  // The input itself, also under a second name.
  EXPECT_EQ(convert("Velmora", "in.vlp", "Genepop", "in.vlp"), 0);
  fs::create_hard_link(dir_ / "in.vlp", dir_ / "same.vlp");
  EXPECT_EQ(convert("Velmora", "in.vlp", "Genepop", "same.vlp"), 0);
  EXPECT_EQ(text("in.vlp"), kHaploid);
  EXPECT_TRUE(log_has("\tThe output \"" + (dir_ / "same.vlp").string() + "\" is the input file; nothing is written\n"));
  // A FIFO without a reader, and a folder: refused at once.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  for (const char* name : {"fifo", "folder"}) {
    EXPECT_EQ(convert("Velmora", "in.vlp", "Genepop", name), 0) << name;
    EXPECT_TRUE(log_has("\tThe output \"" + (dir_ / name).string() + "\" is not a regular file; nothing is written\n"));
  }
  EXPECT_TRUE(logged("translate()", 59));
}

TEST_F(Translating, OutputIsReplacedWholeAndALinkItself) {
  write_file("in.vlp", kHaploid);
  // The old output under a second name keeps its text: it is replaced, never
  // cut and written over.
  write_file("out.gen", "old\n");
  fs::create_hard_link(dir_ / "out.gen", dir_ / "old.gen");
  ASSERT_EQ(convert("Velmora", "in.vlp", "Genepop", "out.gen"), 1) << log_text();
  EXPECT_EQ(text("old.gen"), "old\n");
  EXPECT_EQ(text("out.gen").substr(0, 30), "Title line:\"Haploid standard\"\n");
  // A link at the output is replaced by the file; its target stays.
  write_file("target.txt", "target\n");
  fs::create_symlink(dir_ / "target.txt", dir_ / "link.gen");
  ASSERT_EQ(convert("Velmora", "in.vlp", "Genepop", "link.gen"), 1) << log_text();
  EXPECT_FALSE(fs::is_symlink(dir_ / "link.gen"));
  EXPECT_EQ(text("link.gen"), text("out.gen"));
  EXPECT_EQ(text("target.txt"), "target\n");
  // Nothing else is left beside them.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"Velmora_log.txt", "in.vlp", "link.gen", "old.gen", "out.gen",
                                                      "program", "target.txt"}));
}

// The result folder belongs to the analyses of the project: a conversion
// of the project makes nothing there and leaves what it holds alone.
TEST_F(Translating, ProjectImportsLeaveTheResultFolderAlone) {
  write_file("in.vlp", kHaploid);
  write_file("in.res/in.vlp", "an analysis's cleaned copy\n");
  ASSERT_EQ(convert("Velmora", "in.vlp", "Genepop", "out.gen"), 1) << log_text();
  EXPECT_EQ(text("in.res/in.vlp"), "an analysis's cleaned copy\n");
  EXPECT_EQ(names_in(dir_ / "in.res"), std::vector<std::string>{"in.vlp"});
}

// A conversion stopped by SIGTERM or SIGINT leaves none of its temporary
// files: the folder of the temporary project and the new output that was
// being written.
TEST_F(Translating, StopSignalsRemoveTheTemporaryFiles) {
  for (const int sig : {SIGTERM, SIGINT}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      remove_run_file_on_stop_signals();
      TranslationFolder folder((dir_ / "program").string());
      const bool made = !folder.create("dum_vel.vlp").empty();
      MadeFiles output;
      output.add((dir_ / ".out.part").string());
      std::ofstream((dir_ / ".out.part").string()) << "cut";
      if (made) ::raise(sig);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(fs::is_empty(dir_ / "program")) << sig;
    EXPECT_FALSE(fs::exists(dir_ / ".out.part")) << sig;
  }
}

TEST_F(Translating, WritersThatCannotTakeTheDataRefuseAndLeaveTheOutput) {
  write_file("loci.vlp", kHaploid);
  write_file("dip.vlp", kDiploid + "  [[Structure]]\n    NbGroups=1\n    Group={ \"only\" }\n");
  struct Case {
    const char* input;
    const char* format;
    const char* where;
    const char* reason;
  };
  const Case cases[] = {
      {"loci.vlp", "Mega", "imp_exp::write_mega()", "  character is supposed to be a single allele."},
      {"loci.vlp", "Biosys", "imp_exp::write_biosys()", "  It is not possible to translate Haplotypic data"},
      {"loci.vlp", "Quelvar", "imp_exp::write_quelvar()", "\tNo genetic structure has been defined"},
      {"dip.vlp", "Quelvar", "imp_exp::write_quelvar()", "    Quelvar accepts only Haplotypic data format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.format);
    write_file("out.txt", "kept\n");
    EXPECT_EQ(convert("Velmora", c.input, c.format, "out.txt"), 0);
    EXPECT_EQ(text("out.txt"), "kept\n");
    EXPECT_TRUE(log_has(c.reason)) << log_text();
    EXPECT_TRUE(logged(c.where, 59));
  }
}

// The run file's translate mode, with files of the fixed names of the
// temporary project and the result file in the program folder and the
// current directory (which are one folder here).
class TranslateMode : public InTempDir {
protected:
  void TearDown() override {
    E.CloseLog_file();
    PPP.reset();
    InTempDir::TearDown();
  }
};

TEST_F(TranslateMode, UnknownFormatNamesAndAMissingLogAreReported) {
  const std::string program = dir_.path().string() + "/";
  fs::create_directories(here("in"));
  write_text(here("in/data.gen"), "t\nl\npop\na, 0101\n");
  write_text(here(getVelRunString().str()),
             program + "\ntranslate\ngenepop\nVelmora\n" + here("in/data.gen") + "\n" + here("out.vlp") + "\n1\n");
  std::vector<RunProblem> problems;
  EXPECT_EQ(velstart(program.c_str(), &problems), 0);
  EXPECT_FALSE(fs::exists(here("out.vlp")));
  EXPECT_NE(read_text(here("in/Velmora_log.txt"))
                .find("\tUnknown format name \"genepop\"; the names are Genepop, Phylip, Mega, Biosys, Quelvar, "
                      "Velmora, written as here. Nothing is converted.\n"),
            std::string::npos);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].logFile, here("in/Velmora_log.txt"));

  // A log that cannot be made is named nowhere; standard error says why.
  fs::remove(here("in/Velmora_log.txt"));
  fs::create_directories(here("in/Velmora_log.txt"));
  write_text(here(getVelRunString().str()),
             program + "\ntranslate\nGenepop\nVelmora\n" + here("in/data.gen") + "\n" + here("in") + "\n1\n");
  problems.clear();
  EXPECT_EQ(velstart(program.c_str(), &problems), 0);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problem_line(problems[0]),
            "velsumstat: cannot write the log \"" + here("in/Velmora_log.txt") + "\" of the translation");
  EXPECT_EQ(problems[1].logFile, "");
}

// A log that cannot be written (a FIFO at its name) fails the conversion,
// which leaves the output as it was.
TEST_F(TranslateMode, ALogThatCannotBeWrittenLeavesTheOutputAsItWas) {
  const std::string program = dir_.path().string() + "/";
  fs::create_directories(here("in"));
  write_text(here("in/data.gen"), "t\nl\npop\na, 0101\n");
  ASSERT_EQ(::mkfifo(here("in/Velmora_log.txt").c_str(), 0600), 0);
  write_text(here("out.vlp"), "kept\n");
  write_text(here(getVelRunString().str()),
             program + "\ntranslate\nGenepop\nVelmora\n" + here("in/data.gen") + "\n" + here("out.vlp") + "\n1\n");
  std::vector<RunProblem> problems;
  EXPECT_EQ(velstart(program.c_str(), &problems), 0);
  EXPECT_EQ(read_text(here("out.vlp")), "kept\n");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problem_line(problems[1]), "velsumstat: translation of \"" + here("in/data.gen") + "\" failed");
  std::vector<std::string> expected{"in", "out.vlp", "randseed.txt", getVelRunString().str()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir_.path()), expected);
}

TEST_F(TranslateMode, FilesOfTheTemporaryNamesAreLeftAloneAndNothingStays) {
  const std::string program = dir_.path().string() + "/";
  write_text(here("dum_vel.vlp"), "someone's project\n");
  write_text(here("victim.txt"), "someone's file\n");
  fs::create_symlink(here("victim.txt"), here("trans_out.txt"));
  fs::create_directories(here("in"));
  write_text(here("in/data.gen"), "t\nl\npop\na, 0101\n");
  // An output name far beyond any fixed buffer.
  const std::string out = program + std::string(150, 'o') + "/" + std::string(150, 'u') + "/" +
                          std::string(150, 't') + "/out.vlp";
  fs::create_directories(fs::path(out).parent_path());
  write_text(here(getVelRunString().str()),
             program + "\ntranslate\nGenepop\nVelmora\n" + here("in/data.gen") + "\n" + out + "\n1\n");
  std::vector<RunProblem> problems;
  ASSERT_EQ(velstart(program.c_str(), &problems), 1) << read_text(here("in/Velmora_log.txt"));
  EXPECT_NE(read_text(out).find("\t\t SampleData={\n" + std::string(26, ' ') + "a_1   1  1 \n"), std::string::npos);
  EXPECT_EQ(read_text(here("dum_vel.vlp")), "someone's project\n");
  EXPECT_EQ(read_text(here("victim.txt")), "someone's file\n");
  EXPECT_TRUE(fs::is_symlink(here("trans_out.txt")));
  // Besides the files named by the run file: the run file itself and the
  // seed of the random numbers.
  std::vector<std::string> expected{"dum_vel.vlp",        "in",       std::string(150, 'o'), "randseed.txt",
                                    "trans_out.txt", "victim.txt", getVelRunString().str()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir_.path()), expected);
}

}  // namespace
