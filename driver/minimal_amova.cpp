// One global AMOVA of a set of samples, for callers that need only its
// first fixation index (FST without groups).
#include "config/settings.h"
#include "driver/project.h"
#include "population/samples.h"
#include "population/sentinels.h"

double Samples::minimalAMOVA(Haplo_DB& haplotypeList, Project& project) {
  settings* options = profile.runSettings;
  if (!options) return not_available;
  double firstIndex = not_available;
  {
    // The distances between the definitions of the given list live in a
    // project of their own. It owns nothing the run uses: its samples,
    // structure and allele database are empty ones of its own, and the
    // run-wide state (settings statics, genealogy tables, message object)
    // is owned once by the program, so its destruction frees none of it.
    Project scratch;
    scratch.userDistMat.matrix.uniform = 1;

    Haplo_DB* const savedList = options->current_haplo_db;
    options->current_haplo_db = &haplotypeList;
    // WAITS FOR THE AMOVA (genetic-structure analyses): the distances of
    // the list into scratch.userDistMat (Project::calc_dist_matrix with the
    // options' DistanceMethodAMOVA and GammaAValueAMOVA), then
    // project.AMOVA of these samples under *project.structure with
    // project.alleleDB into a results record of its own, whose first
    // fixation index becomes firstIndex. Until then no index is computed.
    (void)project;
    options->current_haplo_db = savedList;
  }
  return firstIndex;
}
