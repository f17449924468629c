// One global AMOVA of a set of samples, for callers that need only its
// first fixation index (FST without groups).
#include "amova/amova_results.h"
#include "config/settings.h"
#include "driver/project.h"
#include "population/samples.h"
#include "stats/sentinels.h"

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

    // The analysis leaves the settings' links on its data; they get the
    // run's back, as the scratch project goes.
    Haplo_DB* const savedList = options->current_haplo_db;
    DistMat* const savedMatrix = options->current_dist_mat;
    Samples* const savedSamples = options->current_samples;
    Structure* const savedStructure = options->current_structure;
    TAlleleDB* const savedAlleles = options->current_allele_db;
    options->current_haplo_db = &haplotypeList;
    // The scratch project computes with the run's settings and the
    // project's profile, but writes no report of its own.
    scratch.runSettings = *options;
    scratch.runSettings.result_stream = nullptr;
    scratch.profile = project.profile;
    scratch.gametesBuilt = project.gametesBuilt;
    if (scratch.calc_dist_matrix(haplotypeList, options->DistanceMethodAMOVA, options->GammaAValueAMOVA)) {
      amova_results record;
      if (project.AMOVA(scratch.userDistMat, haplotypeList, *this, *project.structure, project.alleleDB, &record))
        firstIndex = record.fst;
    }
    options->current_haplo_db = savedList;
    options->current_dist_mat = savedMatrix;
    options->current_samples = savedSamples;
    options->current_structure = savedStructure;
    options->current_allele_db = savedAlleles;
  }
  return firstIndex;
}
