// Conversions through the run-wide project: foreign files read into project
// text that the project readers take, prepared projects written as foreign
// files, round trips, failures that leave the output alone, and the private
// temporary files of a conversion.
#include "driver/translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "config/names.h"
#include "driver/driver_support.h"
#include "driver/translation_support.h"

namespace {

namespace fs = std::filesystem;
using vs_test::kDiploid;
using vs_test::kHaploid;
using vs_test::kMicrosat;
using vs_test::Translating;

TEST_F(Translating, GenePopFilesBecomeProjectsTheReadersTake) {
  write_file("diploid.gen",
             "Two populations\nLoc1\nLoc2, Loc3\nPop\nind, 0101 0202 0000\nind , 0102 0203\n  0304\n"
             "ind,0101 0000 0202\nPOP\n b1, 001002 003004 100101\n");
  write_file("haploid.gen", "One\nL1\nL2\npop\nx}1, 01 0102\ny\"2, 0304 0506\n");
  ASSERT_EQ(convert("Genepop", "diploid.gen", "Velmora", "diploid.vlp", 1), 1) << log_text();
  ASSERT_EQ(convert("Genepop", "haploid.gen", "Velmora", "haploid.vlp", 0), 1) << log_text();

  ASSERT_EQ(read_back("diploid.vlp"), 1) << log_text();
  EXPECT_EQ(read().profile.Title.str(), "Two populations");
  EXPECT_EQ(genotypes(false), "sample 0\nind_1: 1/1 2/2 ?/?\nind_2: 1/2 2/3 3/4\nind_3: 1/1 ?/? 2/2\n"
                              "sample 1\nb1_1: 1/2 3/4 100/101\n");
  ASSERT_EQ(read_back("haploid.vlp"), 1) << log_text();
  EXPECT_EQ(read().profile.Title.str(), "One");
  EXPECT_EQ(genotypes(false), "sample 0\nx_1_1: ? 1\ny_2_2: 3 5\n");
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
  const Trip trips[] = {{"haploid", kHaploid, 0}, {"diploid", kDiploid, 1}, {"microsat", kMicrosat, 1}};
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.name);
    const std::string name = t.name;
    write_file(name + ".vlp", t.project);
    ASSERT_EQ(read_back(name + ".vlp"), 1) << log_text();
    const std::string before = genotypes(true);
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
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // Besides the files named by the run file: the run file itself and the
  // seed of the random numbers.
  std::vector<std::string> expected{"dum_vel.vlp",        "in",       std::string(150, 'o'), "randseed.txt",
                                    "trans_out.txt", "victim.txt", getVelRunString().str()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

}  // namespace
