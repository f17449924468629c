// Test support: restart the run's random stream from a seed, and read its
// next draw.
#pragma once

#include "core/random.h"

namespace vs_test {

inline void restart(long seed) {
  long s = seed;
  ran3(&s);
}

// The next draw of the running stream.
inline double next_draw() {
  long one = 1;
  return ran3(&one);
}

}  // namespace vs_test
