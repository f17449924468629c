#include "population/geodist.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>

#include "core/plainfile.h"
#include "core/report.h"
#include "population/samples.h"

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

// The lower triangle of the matrix below its diagonal, one value a line.
void write_dgeo(const TriMat& m, int n) {
  PlainOFStream out("dgeo.txt", std::ios::out | std::ios::trunc);
  out << "Geographic distances" << std::endl;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) out << m(i, j) << std::endl;
}

// The distances between all samples' positions into the samples'
// geographic matrix, then into "dgeo.txt".
void fill_distances(Samples& samples, double (*distance)(double, double, double, double)) {
  const int n = samples.count();
  TriMat& m = samples.geoDistances.matrix;
  m.uniform = 0;
  m.create(n);
  for (int i = 0; i < n; ++i) {
    const Population& a = *samples[i];
    for (int j = 0; j <= i; ++j) m(i, j) = distance(a.coordX, a.coordY, samples[j]->coordX, samples[j]->coordY);
  }
  write_dgeo(m, n);
}

}  // namespace

// Central angle from the dot product of the two position vectors.
double great_circle_distance(double latitude1, double longitude1, double latitude2, double longitude2) {
  if (latitude1 == latitude2 && longitude1 == longitude2) return 0.0;
  const Point a = on_sphere(latitude1, longitude1);
  const Point b = on_sphere(latitude2, longitude2);
  // Rounding can take the cosine just past +-1, where the angle has no value.
  const double c = std::clamp(dot(a, b) / std::sqrt(dot(a, a) * dot(b, b)), -1.0, 1.0);
  double angle = kHalfPi;
  if (c != 0.0) {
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
      x = (b2 - b1) / (m1 - m2);
      y = m1 * x + b1;
    }
  }
  return std::min(x3, x4) <= x && x <= std::max(x3, x4) && std::min(y3, y4) <= y && y <= std::max(y3, y4);
}

double normalized(double x, double low, double high) { return high == low ? 0.0 : (x - low) / (high - low); }

void Samples::normalize_coord() {
  if (count() == 0) return;
  double low1 = 0.0, high1 = 0.0, low2 = 0.0, high2 = 0.0;
  for (int s = 0; s < count(); ++s) {
    low1 = std::min(low1, populations[s]->coordX);
    high1 = std::max(high1, populations[s]->coordX);
    low2 = std::min(low2, populations[s]->coordY);
    high2 = std::max(high2, populations[s]->coordY);
  }
  for (int s = 0; s < count(); ++s) {
    Population& p = *populations[s];
    p.coordX = normalize_data(p.coordX, low1, high1);
    p.coordY = normalize_data(p.coordY, low2, high2);
    log_stream() << p.geoLabel << " " << p.coordX << " " << p.coordY << std::endl;
  }
}

double Samples::normalize_data(double x, double low, double high) const { return normalized(x, low, high); }

void Samples::calc_geo_dist() { fill_distances(*this, great_circle_distance); }

void Samples::calc_geo_dist_on_grid() { fill_distances(*this, grid_distance); }

bool Samples::intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) const {
  return line_meets_segment(x1, y1, x2, y2, x3, y3, x4, y4);
}
