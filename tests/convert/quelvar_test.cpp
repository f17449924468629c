// Quelvar file sets read into project text: a hand-written set and the
// project text expected of it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convert/imp_exp.h"
#include "support/log_fixture.h"

namespace {

// Lays out a file set under dir_/set and builds the expected project from the same paths, because
// the sample names and the matrix reference contain them.
class QuelvarReader : public vs_test::LogFixture {
protected:
  // Matrix and population files must be written before this call; the main file is written here.
  // program_dir ends with a slash because the reader puts the population file name straight behind
  // it.
  std::string read(const std::string& main) {
    imp_exp conversion;
    std::ostringstream out;
    conversion.out = &out;
    conversion.input_name = write_file("set/main.txt", main).string();
    conversion.matrix_file_name = (dir_ / "set" / "dist.dis").string();
    conversion.pop_file_prefix = prefix();
    conversion.program_dir = (dir_ / "program").string() + "/";
    EXPECT_EQ(conversion.read_quelvar(), 1);
    return out.str();
  }
  // The key and ".pop" are appended to this path, so key 1 leads to set/p1.pop.
  std::string prefix() const { return (dir_ / "set" / "p").string(); }
  // The sample is named by its path without ".pop", not by the label in the file. The size is the
  // number opening the first line: "20 Pop1" gives 20, and the line itself is kept as a comment.
  std::string sample(int key, const std::string& firstLine, int size, const std::string& data) const {
    return "# " + firstLine + "\n\t\t SampleName=\"" + prefix() + std::to_string(key) + "\"\n\t\t SampleSize=" +
           std::to_string(size) + "\n\t\t SampleData={\n" + data + "\n}\n\n";
  }
  // matrixSize is the number of labels on the first line of the matrix file.
  std::string head(const std::string& title, int samples, int matrixSize) const {
    return "[Profile]\n\t Title=\"" + title + "\"\n\t NbSamples=" + std::to_string(samples) +
           "\n\t GenotypicData=0\n\t DataType=FREQUENCY\n\t LocusSeparator=NONE\n\n\n[Data]\n"
           "\n\t\t[[DistanceMatrix]] \n\t\t     MatrixName=\"Generic Distmat\"\n\t\t     MatrixSize=" +
           std::to_string(matrixSize) + "\n\t\t     LabelPosition=LINE \n\t\t     MatrixData=EXTERN \"" +
           (dir_ / "set" / "dist.dis").string() + "\"\n\n\t [[Samples]]\n";
  }
  std::string member(int key) const { return "\"" + prefix() + std::to_string(key) + "\"\n"; }
  // Leaves the first group open: members follow, kNextGroup moves on to another group, and the
  // test adds the last closing brace.
  static std::string structure(int groups) {
    return "     [[Structure]]\n     \tStructureName=\"Generic structure\"\n     \tNbGroups=" + std::to_string(groups) +
           "\n     \tIndividualLevel=0\n\t\tGroup={\n";
  }
  static constexpr const char* kNextGroup = "}\n \t\tGroup={\n";
};

TEST_F(QuelvarReader, MainFileGroupsAndPopulationFiles) {
  // Labels with a blank after each, as the writer makes them: two labels.
  write_file("set/dist.dis", "h1 h2 \n0.0\n1.0 0.0\n");
  // There is no p7.pop, so reading key 7, which stands after the three groups, would show up as an
  // extra sample or an error text.
  for (int k = 1; k <= 6; ++k)
    write_file("set/p" + std::to_string(k) + ".pop", "20 Pop" + std::to_string(k) + "\nh1  5\nh2  15\n");
  const std::string data = "h1  5\nh2  15\n";
  // The title keeps its leading number, which is also the group count, but loses its quotes.
  EXPECT_EQ(read("3 My \"data\"\n1 2\n3\n4 5 6\n\n7\n"),
            head("3 My data", 6, 2) + sample(1, "20 Pop1", 20, data) + sample(2, "20 Pop2", 20, data) +
                sample(3, "20 Pop3", 20, data) + sample(4, "20 Pop4", 20, data) + sample(5, "20 Pop5", 20, data) +
                sample(6, "20 Pop6", 20, data) + structure(3) + member(1) + member(2) + kNextGroup + member(3) +
                kNextGroup + member(4) + member(5) + member(6) + "}\n\n");
}

TEST_F(QuelvarReader, MissingFiles) {
  // No matrix file: size 1. A population file found neither by its name
  // nor in the program folder is named as last tried.
  write_file("set/p1.pop", "12 first\nh 12\n");
  // The missing population still counts in NbSamples and stays in the group; its error text takes
  // the place of the sample block. The indented title line gives a group count of 0, while the
  // line "1 9" is still read as a group.
  EXPECT_EQ(read("  1 indented\n1 9\n"),
            head("  1 indented", 2, 1) + sample(1, "12 first", 12, "h 12\n") + "****ERROR**** Population " +
                (dir_ / "program").string() + "/" + prefix() + "9.pop not found\n}\n\n" + structure(0) + member(1) +
                member(9) + "}\n\n");
}

TEST_F(QuelvarReader, MatrixFileNamedByItsAbsolutePath) {
  // The temporary project lies in a folder of its own: a relative name would
  // no longer lead to the file.
  write_file("set/dist.dis", "a b c\n");
  // Has to stay in scope during read_quelvar(), since "dist.dis" is looked up from the current
  // folder.
  ScopedCurrentDir here(dir_ / "set");
  imp_exp conversion;
  std::ostringstream out;
  conversion.out = &out;
  // With no group lines there is no population to open, so the prefix and the program folder can
  // stay unset.
  conversion.input_name = write_file("set/main.txt", "0 t\n").string();
  conversion.matrix_file_name = "dist.dis";
  ASSERT_EQ(conversion.read_quelvar(), 1);
  EXPECT_NE(out.str().find("\t\t     MatrixSize=3\n\t\t     LabelPosition=LINE \n\t\t     MatrixData=EXTERN \"" +
                           (dir_ / "set" / "dist.dis").string() + "\"\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
