/*
 * Scales sample coordinates and fills the samples' geographic distance matrix, by great circle or
 * on a grid. Both distance methods hand their formula to fill_distances, which reads coordX and
 * coordY and then replaces dgeo.txt. Because normalize_coord overwrites those same coordinates,
 * distances calculated after it use the scaled values.
 */
#include <algorithm>
#include <fstream>
#include <ostream>

#include "core/plainfile.h"
#include "core/report.h"
#include "population/samples.h"
#include "stats/geodist.h"

namespace {

// The lower triangle of the matrix below its diagonal, one value a line.
void write_dgeo(const TriMat& m, int n) {
  PlainOFStream out("dgeo.txt", std::ios::out | std::ios::trunc);
  out << "Geographic distances" << std::endl;
  // Three samples give the pairs (1,0), (2,0), (2,1) in that order.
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

void Samples::normalize_coord() {
  if (count() == 0) return;
  // Starting from 0 keeps 0 inside both ranges: coordinates 10 and 20 are scaled against 0 to 20.
  double low1 = 0.0, high1 = 0.0, low2 = 0.0, high2 = 0.0;
  for (int s = 0; s < count(); ++s) {
    low1 = std::min(low1, populations[s]->coordX);
    high1 = std::max(high1, populations[s]->coordX);
    low2 = std::min(low2, populations[s]->coordY);
    high2 = std::max(high2, populations[s]->coordY);
  }
  // A second pass is needed because the bounds must be final before any coordinate is overwritten.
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
