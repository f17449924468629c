#include "stats/geodist.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
