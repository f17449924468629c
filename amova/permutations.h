// Shuffles of the AMOVA permutation tests over plain arrays. Each walks a
// block from its end down to a stop position and swaps the current position
// with one drawn uniformly from the start of the block up to the current
// position itself (Fisher and Yates), one draw per moved unit. Positions
// below the stop are reached only as swap partners: what the tests read is
// which units end up in the moved part, not the order before it.
#pragma once

#include <utility>

namespace amova_perm {

// start + an index drawn from the reach [start, j] by u in [0, 1), the
// product taken in single precision; a product rounded up to the reach's
// end is clamped to j.
inline int reach_single(double u, int start, int j) {
  const int k = start + static_cast<int>(static_cast<float>(u) * static_cast<float>(j - start + 1));
  return k > j ? j : k;
}

// The same with the product in double precision.
inline int reach_double(double u, int start, int j) {
  const int k = start + static_cast<int>(u * static_cast<double>(j - start + 1));
  return k > j ? j : k;
}

// Entries j = last, last - 1, ..., stop of v, each swapped with
// v[reach_single(draw(), start, j)].
template <class T, class Draw>
void shuffle_single(T* v, int start, int last, int stop, Draw& draw) {
  for (int j = last; j >= stop; --j) std::swap(v[j], v[reach_single(draw(), start, j)]);
}

// The same in double precision.
template <class T, class Draw>
void shuffle_double(T* v, int start, int last, int stop, Draw& draw) {
  for (int j = last; j >= stop; --j) std::swap(v[j], v[reach_double(draw(), start, j)]);
}

// Individuals (the entry pairs 2i, 2i + 1) i = last, ..., stop, each
// swapped with the individual reach_double(draw(), start, i).
template <class Draw>
void shuffle_pairs_double(int* v, int start, int last, int stop, Draw& draw) {
  for (int j = last; j >= stop; --j) {
    const int k = reach_double(draw(), start, j);
    std::swap(v[2 * j], v[2 * k]);
    std::swap(v[2 * j + 1], v[2 * k + 1]);
  }
}

}  // namespace amova_perm
