/*
 * Allocates, indexes, combines and prints the packed lower triangle, in which row i starts at i(i
 * + 1)/2. Storage is sized from dim alone, so dim is set before allocate runs and drops to 0 with
 * the cells in destroy. Assignment and the element-wise operators walk their own rows directly but
 * read the operand through its accessor, so a uniform operand without cells can take part.
 */
#include "core/trimat.h"

#include <algorithm>
#include <iomanip>
#include <new>
#include <ostream>
#include <stdexcept>

#include "core/cstring.h"
#include "core/public.h"
#include "core/report.h"

TriMat::TriMat(const int& n) : dim(std::max(n, 0)) { allocate("TriMat::TriMat(const int& dim"); }

// Dimension 3 gives row_start(3) = 6 cells. On either failure the matrix is emptied before the
// report.
void TriMat::allocate(const char* where) {
  try {
    cells.assign(row_start(dim), 0.0);
  } catch (const std::bad_alloc&) {
    destroy();
    report_out_of_memory(where);
  } catch (const std::length_error&) {
    destroy();
    report_out_of_memory(where);
  }
}

void TriMat::destroy() {
  std::vector<double>().swap(cells);
  dim = 0;
}

void TriMat::initialize() { std::fill(cells.begin(), cells.end(), 0.0); }

void TriMat::allocate_matrix() { allocate("TriMat::allocate_matrix()"); }

void TriMat::create(const int& n) {
  destroy();
  dim = std::max(n, 0);
  allocate_matrix();
}

const double* TriMat::stored(int i, int j) const {
  if (i < 0 || j < 0 || i >= dim || j >= dim) {
    report(WARNING, "TriMat::operator()", 1);
    return nullptr;
  }
  // (1, 2) becomes (2, 1), stored at 3 + 1 = cell 4.
  if (i < j) std::swap(i, j);
  return &cells[row_start(i) + static_cast<std::size_t>(j)];
}

double& TriMat::operator()(const int& i, const int& j) {
  if (uniform) return i == j ? diagonalValue : offDiagonalValue;
  if (const double* p = stored(i, j)) return const_cast<double&>(*p);
  // Refilled on each miss, so an earlier stray write does not show in the next read.
  scratch = diagonalValue;
  return scratch;
}

const double& TriMat::outside() const {
  report(WARNING, "TriMat::operator()", 1);
  return diagonalValue;
}

TriMat& TriMat::operator=(const TriMat& m) {
  if (this == &m) return *this;
  destroy();
  dim = m.dim;
  allocate_matrix();
  for (int i = 0; i < dim; ++i) {
    double* row = &cells[row_start(i)];
    for (int j = 0; j <= i; ++j) row[j] = m(i, j);
  }
  return *this;
}

template <class Op>
TriMat& TriMat::combine(const TriMat& m, const char* where, Op op) {
  if (m.dim != dim) {
    report(ERROR, where, 44);
    return *this;
  }
  for (int i = 0; i < dim; ++i) {
    double* row = &cells[row_start(i)];
    for (int j = 0; j <= i; ++j) row[j] = op(row[j], m(i, j));
  }
  return *this;
}

TriMat& TriMat::operator+=(const TriMat& m) {
  return combine(m, "TriMat::operator+=()", [](double a, double b) { return a + b; });
}

TriMat& TriMat::operator*=(const TriMat& m) {
  return combine(m, "TriMat::operator*=()", [](double a, double b) { return a * b; });
}

// The flags and precision set here stay on the stream; only the width must be set again for each
// cell.
void TriMat::print_data(std::ostream& os) {
  add_fixed_notation(os);
  os.setf(std::ios::right | std::ios::showpoint);
  os.precision(5);
  for (int i = 0; i < dim; ++i) {
    if (i > 0) os << std::endl;
    const double* row = &cells[row_start(i)];
    for (int j = 0; j <= i; ++j) os << std::setw(10) << row[j];
  }
}
