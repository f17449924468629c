// The analyses between the samples of a pass, which the run calls once the
// per-sample analyses are done: the structure analyses, the distance matrix
// between haplotype definitions, the outlier-locus scan and the assignment
// test. They belong to the AMOVA, between-population and simulation
// libraries; until those land, each says in the log that it did not run.
#include <ostream>

#include "config/settings.h"
#include "core/report.h"
#include "driver/project.h"
#include "driver/project_structure.h"
#include "population/samples.h"

namespace {
void not_available(const char* what) { log_stream() << "\t" << what << " is not available in this build\n"; }
}  // namespace

void Project::GenStructCalculations(std::ostream& /*document*/) {
  // WAITS FOR THE AMOVA (genetic-structure driver): the global and
  // locus-by-locus AMOVA, the pairwise comparisons, the Mantel test and the
  // exact test of differentiation on samples and structure, as TaskNumber
  // selects them; the AMOVA designs store the global F-statistics in SumStat.
  not_available("The analysis of the genetic structure");
}

int Project::calc_dist_matrix(int /*method*/, double /*gamma*/) {
  // WAITS FOR THE AMOVA distance code: a working sample of the data type's
  // class (distPopulation) holding every haplotype definition runs
  // test_methods with TaskNumber 0x800 alone, and its internal distance
  // matrix becomes userDistMat; distMatComputed is then set.
  not_available("The distance matrix between haplotype definitions");
  return 0;
}

void Project::detectSelectedLociFromFSTHetComparison(bool /*hierarchical*/) {
  // WAITS FOR THE OUTLIER-LOCUS SCAN (coalescent simulations): FST against
  // heterozygosity of every locus, compared with simulated loci under an
  // island or hierarchical island model.
  not_available("The detection of loci under selection");
}

void run_assignment_test(settings& options, Samples& passSamples) {
  if (!(options.TaskNumber & settings::TASK_ASSIGNMENT)) return;
  const int phase = options.gametic_phase;
  const bool phaseSet = options.genotypic_data != 0 && phase != 0;
  if (phaseSet) {
    options.gametic_phase = 0;
    passSamples.profile.GameticPhase = 0;
  }
  // WAITS FOR THE ASSIGNMENT TEST (between-population tests): the
  // likelihood of every individual in every sample of the pass,
  // IndLikelihood(options, passSamples, 1e-10).run(), where 1e-10 is the
  // frequency given to an allele or haplotype missing from a sample.
  not_available("The assignment test");
  if (phaseSet) {
    options.gametic_phase = phase;
    passSamples.profile.GameticPhase = phase;
  }
}
