// Quelvar file sets through the run-wide project: a frequency project with a
// structure and a matrix written as a set and read back, the set's files
// kept in the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "driver/translation_support.h"

namespace {

using vs_test::kDiploid;
using vs_test::kHaploid;
using vs_test::Translating;
namespace fs = std::filesystem;

// Haplotype frequencies of three samples in two groups, with a matrix.
std::string frequencies(const std::string& firstName, const std::string& matrixName) {
  return "[Profile]\n  Title=\"Frequencies\"\n  NbSamples=3\n  DataType=FREQUENCY\n  GenotypicData=0\n"
         "  LocusSeparator=NONE\n[Data]\n  [[DistanceMatrix]]\n    MatrixName=\"" +
         matrixName +
         "\"\n    MatrixSize=3\n    MatrixData={\n      f1 f2 f3\n      0\n      1 0\n      2 3 0\n    }\n"
         "  [[Samples]]\n    SampleName=\"" +
         firstName +
         "\"\n    SampleSize=20\n    SampleData={\n      f1 10\n      f2 10\n    }\n"
         "    SampleName=\"pop2\"\n    SampleSize=10\n    SampleData={\n      f2 4\n      f3 6\n    }\n"
         "    SampleName=\"pop3\"\n    SampleSize=5\n    SampleData={\n      f1 5\n    }\n"
         "  [[Structure]]\n    StructureName=\"two\"\n    NbGroups=2\n    Group={ \"" +
         firstName + "\" \"pop2\" }\n    Group={ \"pop3\" }\n";
}

class QuelvarSet : public Translating {
protected:
  // The samples (haplotype ids and counts, size), the matrix and the groups
  // (by sample position) of the project read back.
  std::string contents() {
    Project& p = read();
    std::ostringstream o;
    for (int s = 0; s < p.samples->count(); ++s) {
      const Population& sample = *(*p.samples)[s];
      o << "sample " << s << " size " << sample.sampleSize << ":";
      for (long h = 0; h < sample.haplotypes.count(); ++h)
        o << " " << sample.haplotypes[h]->def->id << "x" << sample.haplotypes[h]->count;
      o << "\n";
    }
    o << "matrix " << p.userDistMat.MatrixSize << ":";
    for (const my_string& label : p.userDistMat.labels) o << " " << label;
    for (int i = 0; i < p.userDistMat.MatrixSize; ++i)
      for (int j = 0; j <= i; ++j) o << " " << p.userDistMat.matrix(i, j);
    o << "\ngroups " << p.structure->nbGroups << ":";
    for (int g = 0; g < p.structure->nbGroups; ++g) {
      o << " {";
      for (long m = 0; m < p.structure->group(g)->count(); ++m)
        for (int s = 0; s < p.samples->count(); ++s)
          if ((*p.samples)[s] == (*p.structure->group(g))[m]) o << " " << s;
      o << " }";
    }
    return o.str();
  }
};

TEST_F(QuelvarSet, WrittenSetReadsBackToTheSameSamplesMatrixAndStructure) {
  write_file("freq.vlp", frequencies("pop1", "dists.dis"));
  ASSERT_EQ(read_back("freq.vlp"), 1) << log_text();
  const std::string before = contents();
  EXPECT_EQ(before,
            "sample 0 size 20: f1x10 f2x10\nsample 1 size 10: f2x4 f3x6\nsample 2 size 5: f1x5\n"
            "matrix 3: f1 f2 f3 0 1 0 2 3 0\ngroups 2: { 0 1 } { 2 }");

  fs::create_directories(dir_ / "set");
  ASSERT_EQ(convert("Velmora", "freq.vlp", "Quelvar", "set/main.txt"), 1) << log_text();
  EXPECT_EQ(text("set/main.txt"), "2 Frequencies\n1 2 \n3 \n");
  // Size, a blank and the name: the size is the first token only.
  EXPECT_EQ(text("set/pop11.pop"), "20 pop1\nf1  10\nf2  10\n");
  EXPECT_EQ(text("set/pop13.pop"), "5 pop3\nf1  5\n");
  // A blank after every label: three labels, not four.
  EXPECT_EQ(text("set/dists.dis"),
            "f1 f2 f3 \n   0.00000\n   1.00000   0.00000\n   2.00000   3.00000   0.00000");

  Translation job;
  job.inCode = kQuelvar;
  job.outCode = kVelmora;
  job.inFile = (dir_ / "set" / "main.txt").string();
  job.outFile = (dir_ / "back.vlp").string();
  job.matrixFile = (dir_ / "set" / "dists.dis").string();
  job.popFilePrefix = (dir_ / "set" / "pop1").string();
  ASSERT_EQ(translate_data(job), 1) << log_text();
  ASSERT_EQ(read_back("back.vlp"), 1) << log_text();
  EXPECT_EQ(contents(), before);
}

TEST_F(QuelvarSet, FilesStayInTheOutputFolderWhateverTheNames) {
  const std::string outside = (dir_ / "outside.dis").string();
  write_file("freq.vlp", frequencies("../../evil", outside));
  fs::create_directories(dir_ / "a" / "b");
  ASSERT_EQ(convert("Velmora", "freq.vlp", "Quelvar", "a/b/main.txt"), 1) << log_text();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_ / "a" / "b")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  // The base "../.." loses its folder part; the matrix its path.
  EXPECT_EQ(files, (std::vector<std::string>{"..1.pop", "..2.pop", "..3.pop", "main.txt", "outside.dis"}));
  EXPECT_FALSE(fs::exists(dir_ / "outside.dis"));
  EXPECT_FALSE(fs::exists(dir_ / "a" / "..1.pop"));

  // A link where a file of the set goes is not written through.
  write_file("victim.txt", "kept\n");
  fs::create_directories(dir_ / "c");
  fs::create_symlink(dir_ / "victim.txt", dir_ / "c" / "pop11.pop");
  write_file("freq.vlp", frequencies("pop1", "m.dis"));
  EXPECT_EQ(convert("Velmora", "freq.vlp", "Quelvar", "c/main.txt"), 0);
  EXPECT_EQ(text("victim.txt"), "kept\n");
  EXPECT_TRUE(logged("imp_exp::write_quelvar()", 59));
}

TEST_F(QuelvarSet, FilesAlreadyThereAreNeverReplaced) {
  write_file("freq.vlp", frequencies("pop1", "dists.dis"));
  // The project's own matrix file beside the output, a population file of an
  // earlier set, and the output named like a file of the set.
  struct Case {
    const char* there;
    const char* output;
  };
  const Case cases[] = {{"set/dists.dis", "set/main.txt"}, {"set/pop12.pop", "set/main.txt"}, {"", "set/pop11.pop"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.there) + " " + c.output);
    fs::remove_all(dir_ / "set");
    fs::create_directories(dir_ / "set");
    if (*c.there) write_file(c.there, "0.123456789 # theirs\n");
    EXPECT_EQ(convert("Velmora", "freq.vlp", "Quelvar", c.output), 0);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "set")) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, *c.there ? std::vector<std::string>{fs::path(c.there).filename().string()}
                              : std::vector<std::string>{});
    if (*c.there) {
      EXPECT_EQ(text(c.there), "0.123456789 # theirs\n");
    }
  }
  EXPECT_TRUE(log_has("\tThe file \"" + (dir_ / "set/dists.dis").string() +
                      "\" of the Quelvar set is already there and is not replaced; nothing is written\n"));
  EXPECT_TRUE(log_has("\tTwo files of the Quelvar set would be named \"" + (dir_ / "set/pop11.pop").string() +
                      "\"; nothing is written\n"));
}

TEST_F(QuelvarSet, ProjectsWithoutAMatrixAreRefused) {
  std::string project = frequencies("pop1", "m.dis");
  project.erase(project.find("  [[DistanceMatrix]]"), project.find("  [[Samples]]") - project.find("  [[DistanceMatrix]]"));
  write_file("freq.vlp", project);
  fs::create_directories(dir_ / "set");
  EXPECT_EQ(convert("Velmora", "freq.vlp", "Quelvar", "set/main.txt"), 0);
  EXPECT_TRUE(fs::is_empty(dir_ / "set"));
  EXPECT_TRUE(log_has("    The project has no distance matrix between its haplotypes, and a Quelvar set\n"));
  EXPECT_TRUE(logged("imp_exp::write_quelvar()", 59));
}

}  // namespace
