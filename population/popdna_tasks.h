// The tasks of the DNA sample's per-sample driver (PopulDNA::test_methods),
// in the order the driver runs them. Each runs only when its bit is set,
// and returns false when the stop flag ends the driver.
#pragma once

#include "population/sample_tasks.h"

class PopulDNA;
class SampleDriver;

namespace dna_tasks {

// Standard diversity indices, molecular diversity with the theta
// estimators, and the mismatch distribution with the expansion fits.
bool standard_indices(PopulDNA& p, SampleDriver& d);
bool molecular_diversity(PopulDNA& p, SampleDriver& d);
bool mismatch(PopulDNA& p, SampleDriver& d);

using HaplotypeClasses = sample_tasks::HaplotypeClasses;

// Neutrality tests: Tajima's D and Fu's Fs with p-values from coalescent
// simulations, the Ewens-Watterson tests and Chakraborty's test.
bool tajima(PopulDNA& p, SampleDriver& d);
bool ewens_watterson(PopulDNA& p, SampleDriver& d, HaplotypeClasses& classes);
bool chakraborty(PopulDNA& p, SampleDriver& d, HaplotypeClasses& classes);
bool fu_fs(PopulDNA& p, SampleDriver& d, HaplotypeClasses& classes);

}  // namespace dna_tasks
