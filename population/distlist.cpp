/*
 * Prints the leading n by n part of a distance matrix in aligned columns; the number format it
 * sets stays on the stream afterwards.
 */
#include "population/distlist.h"

#include <iomanip>
#include <ostream>

void write_distance_listing(std::ostream& os, const RectMat& m, int n) {
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.setf(std::ios::right, std::ios::adjustfield);
  os.precision(4);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < r; ++c) os << std::setw(8) << m(r, c);
    os << std::setw(8) << "";
    for (int c = r + 1; c < n; ++c) os << std::setw(8) << m(r, c);
    os << std::endl;
  }
}
