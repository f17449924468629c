// The matrix that finds redundant haplotype definitions: for every pair of
// the project's definitions, the number of loci usable for distances at
// which they hold different alleles, neither missing (the distance of
// standard data). Sequences, whose loci are their characters, are compared
// as text: identical ones are grouped, the distinct ones compared 64 loci at
// a time, where the allele records of every locus would be read otherwise.
#include <string_view>
#include <vector>

#include "amova/amova.h"
#include "config/datatype.h"
#include "config/errors.h"
#include "config/settings.h"
#include "core/public.h"
#include "driver/project.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "population/popsta.h"
#include "stats/sitediff.h"

namespace {

// The database of the definitions' allele records when their loci are the
// characters of their contents and the records follow the characters: one
// locus per character, the records of one database, where a character
// finds one record of its own at each locus (two definitions then hold the
// same record exactly where their characters agree) and the missing-data
// character the record named by it alone. Null otherwise.
const TAlleleDB* character_loci(const Haplo_DB& list, char separator, char missing) {
  if (separator != '\0' || list.count() == 0) return nullptr;
  const TAlleleDB* db = nullptr;
  int longest = 0;
  for (int i = 0; i < list.count(); ++i) {
    const HaploDef* def = list[i];
    if (!def || def->num_loci() == 0 || def->num_loci() != def->content.len()) return nullptr;
    const TAlleleDB* own = def->haplovect.positional_db();
    if (!own || (db && own != db)) return nullptr;
    db = own;
    if (def->num_loci() > longest) longest = def->num_loci();
  }
  if (longest > db->num_loci()) return nullptr;
  const std::string_view alone(&missing, 1);
  for (int l = 0; l < longest; ++l) {
    const TLocus* locus = db->locus_at(l);
    const int at = locus ? locus->find_allele_pos_by_name(missing) : -1;
    if (at >= 0 && locus->alleles[at]->name.view() != alone) return nullptr;
  }
  return db;
}

bool has(const settings& s, long bits) { return (s.TaskNumber & bits) != 0; }

}  // namespace

int Project::haplotype_difference_matrix() {
  settings& s = runSettings;
  const char missing = profile.MissingData;
  if (!character_loci(haplotypeList, ProfileSettings::LocusSeparator, missing)) {
    // Through a working sample of standard data, allele record by record.
    const int savedFst = s.ComputeConventionalFST;
    const TDataType savedType = ProfileSettings::DataType;
    s.ComputeConventionalFST = 0;
    ProfileSettings::DataType = STANDARD;
    const int computed = calc_dist_matrix(0, 0.0);
    s.ComputeConventionalFST = savedFst;
    ProfileSettings::DataType = savedType;
    return computed;
  }

  distanceUsableSites.clear();
  const int n = haplotypeList.count();
  std::vector<std::string_view> texts;
  std::vector<int> copies;
  texts.reserve(static_cast<std::size_t>(n));
  copies.reserve(static_cast<std::size_t>(n));
  double sampleSize = 0.0;
  for (int i = 0; i < n; ++i) {
    texts.push_back(haplotypeList[i]->content.view());
    copies.push_back(haplotypeList[i]->totalCount);
    sampleSize += haplotypeList[i]->totalCount;
  }
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  const long start = get_sys_clock();
  const SequenceSurvey survey(texts, copies, haplotypeList[0]->num_loci(), missing);
  LocusCensus census = sequence_locus_census(survey, sampleSize, s.AllowedLevelOfMissingData);
  const LocusDifferences differences(survey, census.usable);

  // Between the distinct sequences, then spread over the definitions (when
  // every sequence is distinct, the matrix itself).
  const int m = differences.size();
  TriMat between(0);
  between.create(m);
  std::vector<int> row(static_cast<std::size_t>(m));
  for (int i = 1; i < m; ++i) {
    differences.row(i, row);
    double* cells = between.cells.data() + static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2;
    for (int j = 0; j < i; ++j) cells[j] = row[static_cast<std::size_t>(j)];
    if (s.stop_requested) {
      E.error(ERROR, "Project::calc_dist_matrix()", 136);
      return 0;
    }
  }
  TriMat& target = userDistMat.matrix;
  target.uniform = 0;
  if (m == n) {
    target.dim = n;
    target.cells.swap(between.cells);
  } else {
    target.create(n);
    for (int i = 0; i < n; ++i) {
      const int gi = survey.group[static_cast<std::size_t>(i)];
      double* cells = target.cells.data() + static_cast<std::size_t>(i) * (static_cast<std::size_t>(i) + 1) / 2;
      for (int j = 0; j < i; ++j) cells[j] = between(gi, survey.group[static_cast<std::size_t>(j)]);
    }
  }
  userDistMat.MatrixSize = n;
  userDistMat.labels.clear();
  for (int i = 0; i < n; ++i) userDistMat.labels.push_back(haplotypeList[i]->id);
  if (_AOS_) *_AOS_ << "\t\tdone ! (" << elapsed_ms(start) << " ms)\n";

  // The merge's sites, for every later census of the merged data.
  distanceUsableSites = census.usable;
  if (amova_wanted(s) || has(s, settings::TASK_PAIRWISE_FST)) {
    PopulStandard sample;
    sample.haplotype_transf(haplotypeList);
    sample.usableSites = std::move(census.usable);
    sample.missingFraction = std::move(census.missingFraction);
    sample.numUsableSites = census.numUsable;
    report_usable_loci(sample);
  }
  distMatComputed = 1;
  return 1;
}
