// Draws of the genealogy builders, each continuing the run's one stream.
#pragma once

#include "core/random.h"

namespace genealogy_draw {

// One uniform draw in [0, 1).
inline double uniform() {
  long seed = 1;
  return ran3(&seed);
}

// Index drawn uniformly among n.
inline int index(int n) { return static_cast<int>(uniform() * n); }

}  // namespace genealogy_draw
