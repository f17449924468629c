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

// The state of one site.
struct SiteState {
  int site = 0;
  int state = 0;
  bool operator==(const SiteState&) const = default;
};

// Relative mutation rates of the sites of a simulation, summing to 1.
class GammaRates {
public:
  GammaRates() = default;

  // New rates for n sites: gamma deviates of shape a when a > 0, otherwise
  // the two-class model (h for the first nFirst = floor(n fraction + 1)
  // sites, 1 for the others), normalised. Returns n; 0 for n <= 0 (the old
  // rates stay) or when memory is short (logged; n becomes 0).
  int build(int n, const double& a, const double& h, const double& fraction);
  // The rates drawn again in place with a and h when n is the stored
  // number of sites (shape and h stay as stored), else build. Returns n.
  int get_new_rates(int n, const double& a, const double& h, const double& fraction);

  std::vector<double> rates;  // one per site; empty when none are built
  double shape = 0.0;         // gamma shape a
  double h = 1.0;             // rate of the first class of the two-class model
  int nFirst = 1;             // sites in the first class
  int n = 0;                  // number of sites; 0 when no rates are built

private:
  // Fills rates[0..n) by the rule of build and normalises them.
  void draw(const double& a, const double& h);
};
