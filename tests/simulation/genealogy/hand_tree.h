// Test support: a small genealogy built by hand.
#pragma once

#include "simulation/genealogy/genealgy.h"

namespace vs_test {

// Tips 0, 1, 2; node 3 (time 1) over 0 and 1; node 4 (time 3) over 3 and 2.
inline void hand_tree(TTree& t) {
  t.allocate_tree(3);
  auto join = [&](int p, int l, int r, double time) {
    t.nodes[p].left = &t.nodes[l];
    t.nodes[p].right = &t.nodes[r];
    t.nodes[l].parent = t.nodes[r].parent = &t.nodes[p];
    t.nodes[p].time = time;
  };
  join(3, 0, 1, 1.0);
  join(4, 3, 2, 3.0);
}

}  // namespace vs_test
