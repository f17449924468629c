// Distances between the positions of samples, the rescaling of the
// positions, the file of distances, and lines meeting segments.
#include "population/geodist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "population/popsta.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

// Expected values by the haversine formula with the same degree-to-radian
// constant (3.141592) and radius (6371.03 km).
TEST(GreatCircle, KnownDistances) {
  EXPECT_NEAR(great_circle_distance(0, 0, 0, 1), 111.195427, 1e-6);
  EXPECT_NEAR(great_circle_distance(0, 0, 1, 0), 111.195427, 1e-6);
  EXPECT_NEAR(great_circle_distance(48.8566, 2.3522, 51.5074, -0.1278), 343.557626, 1e-5);     // Paris, London
  EXPECT_NEAR(great_circle_distance(40.7128, -74.0060, 34.0522, -118.2437), 3935.764395, 1e-5);  // New York, Los Angeles
  // Beyond a quarter circle the angle is taken from 3.141592, not from pi:
  // the haversine angle less (pi - 3.141592).
  EXPECT_NEAR(great_circle_distance(-33.8688, 151.2093, 46.2044, 6.1432), 16774.100938, 1e-5);  // Sydney, Geneva
}

TEST(GreatCircle, EqualOrNearlyEqualPositions) {
  EXPECT_EQ(great_circle_distance(46.2, 6.15, 46.2, 6.15), 0.0);
  // Positions so close that the cosine rounds to 1 or just past it.
  for (double step : {1e-12, 1e-10, 1e-9, 1e-8, 3e-8}) {
    const double d = great_circle_distance(46.2, 6.15, 46.2 + step, 6.15 - step);
    EXPECT_FALSE(std::isnan(d)) << step;
    EXPECT_LT(d, 0.01) << step;
  }
}

TEST(GridDistance, CityBlock) {
  EXPECT_EQ(grid_distance(0, 0, 1, 2), 3.0);
  EXPECT_EQ(grid_distance(0, 0, 5e-8, 5e-8), 0.0);
  EXPECT_EQ(grid_distance(2, 2, 2, 2), 0.0);
}

TEST(LineAndSegment, Crossings) {
  EXPECT_TRUE(line_meets_segment(0, 0, 1, 1, 2, 3, 3, 2));   // at (2.5, 2.5)
  EXPECT_FALSE(line_meets_segment(0, 0, 1, 1, 0, 1, 1, 2));  // parallel
  EXPECT_FALSE(line_meets_segment(0, 0, 1, 1, 3, 0, 4, 1));  // parallel, apart
  EXPECT_TRUE(line_meets_segment(1, 0, 1, 5, 0, 0, 2, 2));   // vertical line
  EXPECT_TRUE(line_meets_segment(0, 0, 2, 2, 1, -1, 1, 5));  // vertical segment
  EXPECT_FALSE(line_meets_segment(0, 0, 2, 2, 1, 3, 1, 5));  // vertical segment above the line
  EXPECT_FALSE(line_meets_segment(1, 0, 1, 5, 2, 0, 2, 5));  // both vertical
  EXPECT_FALSE(line_meets_segment(0, 0, 1, 1, 5, 0, 6, -1)); // crossing outside the segment
}

// "dgeo.txt" is written into the current directory.
class SamplePositions : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    here_ = std::make_unique<ScopedCurrentDir>(dir_);
  }
  void TearDown() override {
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
  EXPECT_NEAR(m(1, 0), 111.195427, 1e-6);
  EXPECT_EQ(m(2, 0), 0.0);
  EXPECT_NEAR(m(2, 1), 111.195427, 1e-6);
  EXPECT_EQ(m(1, 1), 0.0);
  EXPECT_EQ(read_text((dir_ / "dgeo.txt").string()), "Geographic distances\n111.195\n0\n111.195\n");
}

TEST_F(SamplePositions, GridMatrixAndFileOfOneSample) {
  add("a", 0, 0);
  samples_.calc_geo_dist_on_grid();
  EXPECT_EQ(read_text((dir_ / "dgeo.txt").string()), "Geographic distances\n");
  add("b", 1, 2);
  samples_.calc_geo_dist_on_grid();
  EXPECT_EQ(samples_.geoDistances.matrix(1, 0), 3.0);
  EXPECT_EQ(read_text((dir_ / "dgeo.txt").string()), "Geographic distances\n3\n");
}

TEST_F(SamplePositions, RescalingIncludesZero) {
  add("a", 2, -1);
  add("b", 4, 0);
  samples_.normalize_coord();
  EXPECT_DOUBLE_EQ(samples_[0]->coordX, 0.5);
  EXPECT_DOUBLE_EQ(samples_[1]->coordX, 1.0);
  EXPECT_DOUBLE_EQ(samples_[0]->coordY, 0.0);
  EXPECT_DOUBLE_EQ(samples_[1]->coordY, 1.0);
  EXPECT_TRUE(log_has("a 0.5 0\nb 1 1\n"));
  EXPECT_DOUBLE_EQ(samples_.normalize_data(3, 1, 5), 0.5);
  // A coordinate that is 0 everywhere stays 0.
  samples_.populations.Flush();
  add("c", 0, 0);
  samples_.normalize_coord();
  EXPECT_EQ(samples_[0]->coordX, 0.0);
  EXPECT_FALSE(std::isnan(samples_[0]->coordY));
}

}  // namespace
