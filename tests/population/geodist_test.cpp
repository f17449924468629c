// Distances between the positions of samples, the rescaling of the
// positions, the file of distances, and lines meeting segments.
#include "stats/geodist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "population/popsta.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

// "dgeo.txt" is written into the current directory.
class SamplePositions : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    here_ = std::make_unique<ScopedCurrentDir>(dir_);
  }
  void TearDown() override {
    // The working directory is released before the base fixture tears down, the reverse of the
    // order in SetUp.
    here_.reset();
    LogFixture::TearDown();
  }
  void add(const char* label, double c1, double c2) {
    auto* p = new PopulStandard;
    p->geoLabel = label;
    p->coordX = c1;
    p->coordY = c2;
    samples_.populations.Add(p);
  }

  Samples samples_;
  std::unique_ptr<ScopedCurrentDir> here_;
};

TEST_F(SamplePositions, GreatCircleMatrixAndFile) {
  add("a", 0, 0);
  add("b", 0, 1);
  add("c", 0, 0);
  samples_.calc_geo_dist();
  const TriMat& m = samples_.geoDistances.matrix;
  ASSERT_EQ(m.dim, 3);
  // One degree of arc on a sphere of radius about 6371 km.
  EXPECT_NEAR(m(1, 0), 111.195427, 1e-6);
  EXPECT_EQ(m(2, 0), 0.0);
  EXPECT_NEAR(m(2, 1), 111.195427, 1e-6);
  EXPECT_EQ(m(1, 1), 0.0);
  // The file holds the cells below the diagonal row by row, (1,0), (2,0), (2,1), one to a line
  // with six significant digits and no diagonal.
  EXPECT_EQ(read_text((dir_ / "dgeo.txt").string()), "Geographic distances\n111.195\n0\n111.195\n");
}

TEST_F(SamplePositions, GridMatrixAndFileOfOneSample) {
  add("a", 0, 0);
  samples_.calc_geo_dist_on_grid();
  // A single sample has no pairs, so only the heading is written.
  EXPECT_EQ(read_text((dir_ / "dgeo.txt").string()), "Geographic distances\n");
  add("b", 1, 2);
  samples_.calc_geo_dist_on_grid();
  // Grid distance adds the steps along both axes, 1 + 2 = 3, where a straight line would give
  // sqrt(5). The second call also replaces the earlier file.
  EXPECT_EQ(samples_.geoDistances.matrix(1, 0), 3.0);
  EXPECT_EQ(read_text((dir_ / "dgeo.txt").string()), "Geographic distances\n3\n");
}

TEST_F(SamplePositions, RescalingIncludesZero) {
  add("a", 2, -1);
  add("b", 4, 0);
  samples_.normalize_coord();
  // The range is stretched to take in 0: the first coordinate runs over 0 to 4, so 2 gives 0.5,
  // and the second over -1 to 0, so -1 gives 0.
  EXPECT_DOUBLE_EQ(samples_[0]->coordX, 0.5);
  EXPECT_DOUBLE_EQ(samples_[1]->coordX, 1.0);
  EXPECT_DOUBLE_EQ(samples_[0]->coordY, 0.0);
  EXPECT_DOUBLE_EQ(samples_[1]->coordY, 1.0);
  EXPECT_TRUE(log_has("a 0.5 0\nb 1 1\n"));
  // (3 - 1) / (5 - 1) = 0.5.
  EXPECT_DOUBLE_EQ(samples_.normalize_data(3, 1, 5), 0.5);
  // A coordinate that is 0 everywhere stays 0.
  samples_.populations.Flush();
  add("c", 0, 0);
  samples_.normalize_coord();
  EXPECT_EQ(samples_[0]->coordX, 0.0);
  // A range of zero width would otherwise divide 0 by 0.
  EXPECT_FALSE(std::isnan(samples_[0]->coordY));
}

}  // namespace
