// Haplotype classes at distance 0: the classes, the report of their
// frequencies in the samples, and the merging of their entries.
#include "population/haplclasses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/xml.h"
#include "core/trimat.h"
#include "input/dmat.h"
#include "population/pop_support.h"
#include "population/popsta.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

using Classes = std::vector<std::vector<int>>;

// A stored matrix from its lower triangle, row by row.
TriMat triangle(int n, const std::vector<double>& cells) {
  TriMat m(n);
  std::size_t k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) = cells[k++];
  return m;
}

TEST(HaplotypeClasses, ZeroDistanceIsNotClosedTransitively) {
  // h1-h2 0, h2-h3 0, h1-h3 1.
  const TriMat d = triangle(3, {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(zero_distance_class_lists(d, {0, 1, 2}), (Classes{{0, 1}, {2}}));
}

TEST(HaplotypeClasses, UniformMatrices) {
  TriMat d(0);
  d.uniform = 1;
  d.diagonalValue = 0.0;
  d.offDiagonalValue = 1.0;
  EXPECT_EQ(zero_distance_class_lists(d, {0, 1, 2}), (Classes{{0}, {1}, {2}}));
  d.offDiagonalValue = 0.0;
  EXPECT_EQ(zero_distance_class_lists(d, {0, 1, 2}), (Classes{{0, 1, 2}}));
}

// The matrix rows need not follow the list: the rows of the definitions
// decide (here h1 is row 2, h2 row 0, h3 row 1, and h1-h3 is 0).
TEST(HaplotypeClasses, RowsOfTheDefinitionsDecide) {
  const TriMat d = triangle(3, {0, 1, 0, 1, 0, 0});  // rows 2 and 1 at distance 0
  EXPECT_EQ(zero_distance_class_lists(d, {2, 0, 1}), (Classes{{0, 2}, {1}}));
  const int classes[] = {7, 5, 5};  // by row: rows 1 and 2 share a class
  EXPECT_EQ(zero_distance_merges(d, {2, 0, 1}, classes), (std::vector<std::pair<int, int>>{{0, 2}}));
  // A row without a class value merges with nothing.
  EXPECT_TRUE(zero_distance_merges(d, {2, 0, 3}, classes).empty());
}

class HaplotypeClassReport : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    xmlOutput = false;
    matrix_.matrix = triangle(3, {0, 0, 0, 2, 2, 0});  // h1-h2 0, h3 apart
    matrix_.MatrixSize = 3;
    h_[0] = data_.def("h1", "ACGT");
    h_[1] = data_.def("h2", "ACGA");
    h_[2] = data_.def("h3", "TTTT");
    for (int i = 0; i < 3; ++i) h_[i]->matrixIndex = i;
  }
  Population& add_sample(const char* name, double size) {
    auto* p = new PopulStandard;
    p->name = name;
    p->sampleSize = size;
    samples_.populations.Add(p);
    return *p;
  }

  vs_test::ProjectData data_;
  HaploDef* h_[3] = {};
  DistMat matrix_;
  Samples samples_;
};

TEST_F(HaplotypeClassReport, ClassesAndTheirFrequencies) {
  Population& north = add_sample("north", 3);
  vs_test::add_entry(north, h_[0], 2);
  vs_test::add_entry(north, h_[2], 1);
  vs_test::add_entry(add_sample("s", 4), h_[1], 4);
  add_sample("e", 0);  // a sample without entries keeps zeros

  std::ostringstream out;
  samples_.print_out_haplo_cl(&out, matrix_, &data_.list);
  EXPECT_EQ(samples_.numClasses, 2);

  // N = 5, I = 2, three samples: W = 3 * 10 + 2 + 10 = 42.
  const std::string dashes(42, '-');
  const std::string blanks(42, ' ');
  const std::string header = "  Haplotype:     north         s         e\n"
                             "                   (3)       (4)       (0)\n";
  const std::string expected =
      "\n\nHaplotype frequency distribution among the samples:\n" + std::string(51, '=') + "\n\n" +
      "\nHaplotype list\n==============\n" + "Haplotype id" + std::string(18, ' ') + "Haplotype definition\n" +
      "------------" + std::string(18, ' ') + std::string(20, '-') + "\n" +
      "   h1\n" + "   h2" + std::string(25, ' ') + "ACGA\n\n" + "   h3" + std::string(25, ' ') + "TTTT\n\n" +
      "\n\n\nHaplotype frequencies in populations\n====================================\n\n" + dashes + "\n" +
      header + dashes + "\n" +
      // Each count in a field of N + 2 = 7, then three blanks.
      "h1          \n"
      "h2                2         4         0   \n" + blanks + "\n" +
      "h3                1         0         0   \n" + blanks + "\n" +
      "\n\nRelative frequencies:\n\n" + header + dashes + "\n" +
      "h1          \n"
      "h2            0.667         1         0   \n" + blanks + "\n" +
      "h3            0.333         0         0   \n" + blanks + "\n";
  EXPECT_EQ(out.str(), expected);
}

TEST_F(HaplotypeClassReport, MatrixOfAnotherSizeIsRefused) {
  matrix_.MatrixSize = 2;
  matrix_.matrix = triangle(2, {0, 1, 0});
  std::ostringstream out;
  samples_.print_out_haplo_cl(&out, matrix_, &data_.list);
  EXPECT_TRUE(out.str().empty());
  EXPECT_TRUE(logged(" Samples::print_out_haplo_cl()", 135));
}

TEST_F(HaplotypeClassReport, EntriesOfOneClassAreMerged) {
  Population& sample = add_sample("north", 6);
  vs_test::add_entry(sample, h_[0], 2);
  vs_test::add_entry(sample, h_[2], 1);
  vs_test::add_entry(sample, h_[1], 3);
  h_[0]->totalCount = 2;
  h_[1]->totalCount = 3;
  h_[2]->totalCount = 1;
  const std::vector<int> classes = {0, 0, 1};
  samples_.IdentifyIdenticalHaplotypes(nullptr, matrix_, &data_.list, classes);
  EXPECT_EQ(sample.numOriginalHaplotypes, 3);
  EXPECT_EQ(sample.numHaplotypes, 2);
  ASSERT_EQ(sample.haplotypes.count(), 2);
  EXPECT_EQ(sample.haplotypes[0]->def, h_[0]);
  EXPECT_EQ(sample.haplotypes[0]->count, 5);
  EXPECT_EQ(sample.haplotypes[1]->def, h_[2]);
  EXPECT_EQ(h_[0]->totalCount, 5);
  EXPECT_EQ(h_[1]->totalCount, 0);

  // Same distance but another class value: nothing merges.
  Population& other = add_sample("south", 2);
  vs_test::add_entry(other, h_[0], 1);
  vs_test::add_entry(other, h_[1], 1);
  const std::vector<int> apart = {0, 1, 2};
  samples_.IdentifyIdenticalHaplotypes(nullptr, matrix_, &data_.list, apart);
  EXPECT_EQ(other.numHaplotypes, 2);
}

}  // namespace
