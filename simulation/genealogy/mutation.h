// Mutation models of the simulated genealogies and the relative mutation
// rates of the simulated sites. The genealogy's nodes carry the states these
// models produce; the run-wide rate table is shared by all genealogies.
#pragma once

#include <vector>

// How a hit changes the state of a site.
enum Mut_Type {
  STEPWISE = 0,    // -1 or +1 with equal chance
  TWO_STATES = 1,  // 0 becomes 1, anything else 0
  FOUR_STATES = 2, // nucleotides 0..3 (A G C T), transitions 0<->1 and 2<->3
  NEW_STATE = 3,   // the state becomes the site's hit count of the pass
};

// Relative mutation rates of the sites of a simulation, summing to 1.
class GammaRates {
public:
  GammaRates() = default;

  std::vector<double> rates;  // one per site; empty when none are built
  double shape = 0.0;         // gamma shape a
  double h = 1.0;             // rate of the first class of the two-class model
  int nFirst = 1;             // sites in the first class
  int n = 0;                  // number of sites; 0 when no rates are built
};
