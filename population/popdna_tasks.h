// The tasks of the DNA sample's per-sample driver (PopulDNA::test_methods),
// in the order the driver runs them. Each runs only when its bit is set,
// and returns false when the stop flag ends the driver.
#pragma once

#include "population/ewens.h"

class PopulDNA;
class SampleDriver;

namespace dna_tasks {

// Standard diversity indices, molecular diversity with the theta
// estimators, mismatch distribution with the expansion fits, haplotype
// frequencies, linkage disequilibrium, Hardy-Weinberg equilibrium, and the
// inter-haplotype distance matrix the genetic-structure analyses ask for.
bool standard_indices(PopulDNA& p, SampleDriver& d);
bool molecular_diversity(PopulDNA& p, SampleDriver& d);
bool mismatch(PopulDNA& p, SampleDriver& d);
bool haplotype_frequencies(PopulDNA& p, SampleDriver& d);
bool linkage_disequilibrium(PopulDNA& p, SampleDriver& d);
bool hardy_weinberg(PopulDNA& p, SampleDriver& d);
bool distance_matrix(PopulDNA& p, SampleDriver& d);

// The haplotype classes of the Ewens-based tests and Fu's Fs: built by the
// first test that needs them, pooled by distance 0 when the haplotypes are
// defined from the distance matrix, and reused by the later tests.
struct HaplotypeClasses {
  explicit HaplotypeClasses(int capacity) : list(capacity, 0) {}
  HaplClassList list;
  bool pooled = false;
};

// Neutrality tests: Tajima's D and Fu's Fs with p-values from coalescent
// simulations, the Ewens-Watterson tests and Chakraborty's test.
bool tajima(PopulDNA& p, SampleDriver& d);
bool ewens_watterson(PopulDNA& p, SampleDriver& d, HaplotypeClasses& classes);
bool chakraborty(PopulDNA& p, SampleDriver& d, HaplotypeClasses& classes);
bool fu_fs(PopulDNA& p, SampleDriver& d, HaplotypeClasses& classes);

}  // namespace dna_tasks
