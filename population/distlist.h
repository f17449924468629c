// Plain listing of a square distance matrix: per row the cells below the
// diagonal, a blank diagonal, then the cells above it.
#pragma once

#include <iosfwd>

#include "core/recmat.h"

// n rows of the matrix, each cell fixed with 4 decimals in 8 columns and
// the diagonal as 8 blanks; every row ends with a flushed line end.
void write_distance_listing(std::ostream& os, const RectMat& m, int n);
