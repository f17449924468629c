// The steps that prepare the samples of a project for the analyses: the
// sequences normalised, the samples linked to the allele database, the data
// checked (every sample with data, one number of loci), individuals and
// haplotypes whose data are wholly missing dropped, the expected work.
#include <cstdlib>
#include <ostream>
#include <vector>

#include "config/errors.h"
#include "config/settings.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "population/samples.h"

namespace {

bool has_data(const Population& sample, bool genotypic) {
  return genotypic ? sample.phenotypes.count() > 0 : sample.haplotypes.count() > 0;
}

// Applies `edit` to the texts that hold a sample's sequences: both
// chromosomes of every genotype, or the content of every haplotype's
// definition (definitions are shared, so one may be edited more than once).
template <class Edit>
void edit_sequences(Population& sample, bool genotypic, Edit edit) {
  if (genotypic) {
    for (long g = 0; g < sample.phenotypes.items.count(); ++g)
      for (my_string& chromosome : sample.phenotypes.items[g]->content) edit(chromosome);
    return;
  }
  for (long i = 0; i < sample.haplotypes.count(); ++i)
    if (HaploDef* def = sample.haplotypes[i]->def) edit(def->content);
}

bool is_missing_allele(const TAllele* allele, char missing) {
  return allele && allele->name.len() == 1 && allele->name[0] == missing;
}

// A genotype whose both chromosomes are missing data at every locus.
bool genotype_missing(const TPhenotype& genotype, char missing) {
  const TPopHaplotype* first = genotype.alleles[0].get();
  const TPopHaplotype* second = genotype.alleles[1].get();
  if (!first || !second || first->num_loci() == 0) return false;
  for (int l = 0; l < first->num_loci(); ++l)
    if (!is_missing_allele(first->allele(l), missing) || !is_missing_allele(second->allele(l), missing))
      return false;
  return true;
}

// A haplotype whose definition is missing data at every locus (and has one).
bool haplotype_missing(const HaploDef& def, char missing) {
  if (def.num_loci() == 0) return false;
  for (int l = 0; l < def.num_loci(); ++l)
    if (!is_missing_allele(def.haplovect[l], missing)) return false;
  return true;
}

void update_inverse_size(Population& sample) {
  sample.invSampleSize = sample.sampleSize > 0.0 ? 1.0 / sample.sampleSize : 1.0;
}

// Names the samples whose data were missing at every locus: a reason of
// their own, not a difference in the number of loci. When some samples keep
// data the project cannot be analysed (ERROR, false); when none does, the
// run goes on with nothing to compute (WARNING, true).
bool report_samples_left_empty(const std::vector<const Population*>& emptied, long samples, bool genotypic) {
  std::ostream& log = log_stream();
  for (const Population* p : emptied)
    log << "\tSample \"" << p->name << "\": every " << (genotypic ? "individual" : "haplotype")
        << " has missing data at every locus: no data are left\n";
  if (static_cast<long>(emptied.size()) < samples) {
    log << "\tThe project is not analysed\n";
    E.error(ERROR, "Samples::verify_data()", 68);
    return false;
  }
  log << "\tNo sample holds data: nothing can be computed and every statistic is undefined\n";
  E.error(WARNING, "Samples::verify_data()", 68);
  return true;
}

}  // namespace

int verified_loci(const Population& sample, bool genotypic) {
  if (!genotypic) return sample.first_haplotype_loci();
  if (sample.phenotypes.count() == 0) return 0;
  const TPopHaplotype* first = sample.phenotypes.items[0]->alleles[0].get();
  return first ? first->num_loci() : 0;
}

bool Samples::hold_data() const {
  const bool genotypic = profile.GenotypicData != 0;
  for (long i = 0; i < populations.count(); ++i)
    if (has_data(*populations[i], genotypic)) return true;
  return false;
}

void Samples::convert_dna_upper() {
  if (ProfileSettings::DataType != DNA) return;
  const bool genotypic = profile.GenotypicData != 0;
  for (long i = 0; i < populations.count(); ++i) {
    Population& sample = *populations[i];
    if (!has_data(sample, genotypic)) {
      E.error(ERROR, "Samples::convert_dna_upper()", 68);
      return;
    }
    edit_sequences(sample, genotypic, [](my_string& text) { text.Upper(); });
  }
}

void Samples::rm_separators() {
  const bool sequences = ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP;
  if (sequences && ProfileSettings::LocusSeparator != '\0') {
    const bool genotypic = profile.GenotypicData != 0;
    for (long i = 0; i < populations.count(); ++i) {
      Population& sample = *populations[i];
      if (!has_data(sample, genotypic)) {
        E.error(ERROR, "Samples::rm_separators()", 68);
        return;
      }
      edit_sequences(sample, genotypic, [](my_string& text) { text.remove_blanks(); });
    }
  }
  ProfileSettings::LocusSeparator = '\0';
}

void Samples::init_all_pointers(TAlleleDB* db) {
  for (long i = 0; i < populations.count(); ++i) populations[i]->alleleDB = db;
}

int Samples::build_all_vectors(const char& separator) {
  int result = 0;
  for (long i = 0; i < populations.count(); ++i) result = populations[i]->build_allele_vectors(separator);
  return result;
}

int Samples::verify_data() {
  const bool genotypic = profile.GenotypicData != 0;
  const char missing = profile.MissingData;
  std::vector<const Population*> emptied;  // samples left without data by the removal
  for (long i = 0; i < populations.count(); ++i) {
    Population& sample = *populations[i];
    if (genotypic) {
      if (sample.phenotypes.count() == 0) {
        E.error(ERROR, "Samples::verify_data() ", 68);
        return 0;
      }
      const int numLoci = verified_loci(sample, true);
      for (long g = 1; g < sample.phenotypes.items.count(); ++g) {
        const TPopHaplotype* first = sample.phenotypes.items[g]->alleles[0].get();
        if ((first ? first->num_loci() : 0) != numLoci) {
          E.error(ERROR, "Samples::verify_data()", 69);
          return 0;
        }
      }
      // Each record was read as two chromosomes: two gene copies per
      // individual of its count.
      sample.phenotypes.items.remove_if([&](TPhenotype* genotype) {
        if (!genotype_missing(*genotype, missing)) return false;
        sample.numHaplotypes -= 2;
        sample.sampleSize -= 2.0 * static_cast<int>(genotype->count);
        update_inverse_size(sample);
        return true;
      });
      sample.phenotypes.convert_freq_to_real();
      if (sample.phenotypes.count() == 0) emptied.push_back(&sample);
    } else {
      if (sample.haplotypes.count() == 0) {
        E.error(ERROR, "Samples::verify_data()", 68);
        return 0;
      }
      const int numLoci = verified_loci(sample, false);
      for (long h = 1; h < sample.haplotypes.count(); ++h) {
        const HaploDef* def = sample.haplotypes[h]->def;
        if ((def ? def->num_loci() : 0) != numLoci) {
          E.error(ERROR, "Samples::verify_data()", 70);
          return 0;
        }
      }
      sample.haplotypes.remove_if([&](PHaploDef* entry) {
        if (!entry->def || !haplotype_missing(*entry->def, missing)) return false;
        entry->def->totalCount = 0;
        --sample.numHaplotypes;
        sample.sampleSize -= entry->count;
        update_inverse_size(sample);
        return true;
      });
      if (sample.haplotypes.count() == 0) emptied.push_back(&sample);
    }
  }
  if (!emptied.empty() && !report_samples_left_empty(emptied, populations.count(), genotypic)) return 0;
  for (long i = 1; i < populations.count(); ++i) {
    if (verified_loci(*populations[i], genotypic) != verified_loci(*populations[0], genotypic)) {
      E.error(ERROR, "Samples::verify_data()", 71);
      return 0;
    }
  }
  return 1;
}

void Samples::phen_to_gam(Haplo_DB* haplotypeList, ProfileSettings* projectProfile, settings* options) {
  for (long i = 0; i < populations.count(); ++i) populations[i]->phen_to_gam(haplotypeList, projectProfile, options);
}

void Samples::h_pop_db_to_gam(Haplo_DB& haplotypeList) {
  for (long i = 0; i < populations.count(); ++i) populations[i]->h_pop_db_to_gam(&haplotypeList, nullptr);
}

double structure_work_estimate(const settings& s, const StructureWorkInput& input) {
  const double n = input.numSamples;
  const double pairs = n * (n - 1.0) / 2.0;
  double w = 0.0;
  if (s.TaskNumber & settings::TASK_AMOVA) {
    const double k = s.IncludeIndividualLevel ? 4.0 : 3.0;
    const double permutations = static_cast<double>(s.NumPermutationsAMOVA);
    if (s.HaplAMOVA) w += permutations * k / 100.0;
    if (s.LocByLocAMOVA) w += input.numLociFirstSample * k * permutations / 100.0;
  }
  if (s.TaskNumber & settings::TASK_PAIRWISE_FST) w += static_cast<double>(s.NumPermutationsFST) * pairs / 100.0;
  if (s.TaskNumber & settings::TASK_EXACT_DIFFERENTIATION) {
    const double m = (1.0 + pairs) * static_cast<double>(s.NumPermutPopDiff);
    w += s.NumPermutPopDiff > 19999 ? m / 1000.0 : m / 500.0;
  }
  if (s.DetectSelectedLoci) w += 10.0 * s.NumberOfSimsForFDist2 + 3.0 * input.numLociAlleleDatabase;
  return w;
}

void Samples::evaluate_work(settings& options) {
  settings::global_work_to_do = 0.0;
  settings::global_work_done = 0.0;
  for (long i = 0; i < populations.count(); ++i) populations[i]->evaluate_work(&options);
  StructureWorkInput input;
  input.numSamples = count();
  if (count() > 0) {
    input.numLociFirstSample = populations[0]->evaluate_nb_loci();
    if (const TAlleleDB* db = populations[0]->alleleDB) input.numLociAlleleDatabase = db->num_loci();
  }
  settings::global_work_to_do += structure_work_estimate(options, input);
}
