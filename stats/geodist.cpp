/*
 * Offers independent geometric helpers for sample positions: distances on a sphere or grid, a
 * line-and-segment test, and scaling to a range. They share constants but no state.
 */
#include "stats/geodist.h"

#include <algorithm>
#include <cmath>

namespace {

// The constants of the distance as the program has always computed it.
constexpr double kPi = 3.141592;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kEarthRadius = 6371.03;
constexpr double kVerticalSlope = 1e10;
constexpr double kParallel = 1e-7;

struct Point {
  double x, y, z;
};

Point on_sphere(double latitude, double longitude) {
  const double phi = latitude * kPi / 180.0;
  const double lambda = longitude * kPi / 180.0;
  return {kEarthRadius * std::cos(phi) * std::cos(lambda), kEarthRadius * std::cos(phi) * std::sin(lambda),
          kEarthRadius * std::sin(phi)};
}

double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// Central angle from the dot product of the two position vectors.
double great_circle_distance(double latitude1, double longitude1, double latitude2, double longitude2) {
  if (latitude1 == latitude2 && longitude1 == longitude2) return 0.0;
  const Point a = on_sphere(latitude1, longitude1);
  const Point b = on_sphere(latitude2, longitude2);
  // Rounding can take the cosine just past +-1, where the angle has no value.
  const double c = std::clamp(dot(a, b) / std::sqrt(dot(a, a) * dot(b, b)), -1.0, 1.0);
  // Right angle for a cosine of exactly 0, where the formula below would divide by zero.
  double angle = kHalfPi;
  if (c != 0.0) {
    // Arccosine by way of the arctangent, which sees only the size of c. For 0.5 it gives
    // atan(1.732) = 1.0472, about 6672 km; for -0.5 the next line takes the supplement, 120
    // degrees.
    angle = std::atan(std::sqrt(1.0 / (c * c) - 1.0));
    if (c < 0.0) angle = kPi - angle;
  }
  return angle * kEarthRadius;
}

double grid_distance(double x1, double y1, double x2, double y2) {
  const double d1 = std::fabs(y1 - y2);
  const double d2 = std::fabs(x1 - x2);
  return d1 < 1e-7 && d2 < 1e-7 ? 0.0 : d1 + d2;
}

bool line_meets_segment(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  const bool firstVertical = x1 == x2;
  // A vertical line has no finite slope, so a huge one stands in and its x is used directly
  // further down.
  const double m1 = firstVertical ? kVerticalSlope : (y1 - y2) / (x1 - x2);
  const double b1 = firstVertical ? 0.0 : y1 - m1 * x1;
  double x = 0.0;
  double y = 0.0;
  if (x3 == x4) {
    if (std::fabs(m1 - kVerticalSlope) < kParallel || firstVertical) return false;
    x = x3;
    y = m1 * x3 + b1;
  } else {
    const double m2 = (y3 - y4) / (x3 - x4);
    const double b2 = y3 - m2 * x3;
    if (std::fabs(m1 - m2) < kParallel) return false;
    if (firstVertical) {
      x = x1;
      y = m2 * x1 + b2;
    } else {
      // The line through (0, 0) and (2, 2) and the segment from (0, 2) to (2, 0) give x = (2 - 0)
      // / (1 + 1) = 1 and y = 1, inside the segment's box.
      x = (b2 - b1) / (m1 - m2);
      y = m1 * x + b1;
    }
  }
  return std::min(x3, x4) <= x && x <= std::max(x3, x4) && std::min(y3, y4) <= y && y <= std::max(y3, y4);
}

// Values outside the range are not clamped: 15 on a range from 0 to 10 gives 1.5.
double normalized(double x, double low, double high) { return high == low ? 0.0 : (x - low) / (high - low); }
