// Which haplotype definitions lie at distance 0 from one another, for the
// check of redundant definitions: the distance of two is the number of loci
// usable for distances at which they hold different alleles, neither
// missing (the distance of standard data). Sequences, whose loci are their
// characters, are compared as text: the texts that the distances see alike
// are grouped, and only the groups are compared, 64 loci at a time, where
// one of them holds no character somewhere; no matrix between the
// definitions is made. Other data go through the matrix of a working
// sample, allele record by allele record.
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
#include "input/hapldb.h"
#include "population/haplclasses.h"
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

bool Project::zero_distances_of_matrix(bool byLabels, ZeroDistances& zero) {
  const bool linked = byLabels ? haplotypeList.associate_with1(userDistMat) : haplotypeList.associate_with2(userDistMat);
  if (!linked) {
    E.error(ERROR, "Project::eliminate_redond_haplodef()", 135);
    return false;
  }
  if (!userDistMat.matrix.uniform && userDistMat.MatrixSize != haplotypeList.count()) return false;
  // The rows of the definitions and of the samples' entries.
  std::vector<int> rows;
  for (int i = 0; i < haplotypeList.count(); ++i) rows.push_back(haplotypeList[i]->matrixIndex);
  for (int r = 0; r < samples->count(); ++r) {
    const Population& sample = *(*samples)[r];
    for (long e = 0; e < sample.haplotypes.count(); ++e)
      if (const HaploDef* def = sample.haplotypes[e]->def) rows.push_back(def->matrixIndex);
  }
  zero = ZeroDistances::among(userDistMat.matrix, rows);
  return true;
}

int Project::haplotype_zero_distances(ZeroDistances& zero) {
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
    return computed && zero_distances_of_matrix(false, zero) ? 1 : 0;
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

  // What the distances see of each distinct text: its characters at the
  // loci compared (usable, not all alike), the missing-data character where
  // it holds none. Texts seen alike lie at distance 0 from one another and
  // at one distance from every other text: one group.
  std::vector<int> compared;
  for (int k = 0; k < survey.num_loci(); ++k)
    if (census.usable[static_cast<std::size_t>(k)] && survey.varies(k)) compared.push_back(k);
  std::vector<std::string> seen(survey.distinct.size(), std::string(compared.size(), missing));
  bool someNone = false;
  for (std::size_t d = 0; d < seen.size(); ++d) {
    const std::string_view text = survey.distinct[d];
    for (std::size_t c = 0; c < compared.size(); ++c) {
      const auto k = static_cast<std::size_t>(compared[c]);
      if (k < text.size() && text[k] != missing)
        seen[d][c] = text[k];
      else
        someNone = true;
    }
  }
  const std::vector<std::string_view> seenViews(seen.begin(), seen.end());
  const std::vector<int> once(seen.size(), 1);
  const SequenceSurvey groups(seenViews, once, static_cast<int>(compared.size()), missing);

  // Two groups lie at distance 0 only where one of them holds no character
  // at every locus where they differ.
  std::vector<std::pair<int, int>> zeroPairs;
  if (someNone) {
    const std::vector<int> everyLocus(compared.size(), 1);
    const LocusDifferences differences(groups, everyLocus);
    std::vector<int> row(static_cast<std::size_t>(differences.size()));
    for (int i = 1; i < differences.size(); ++i) {
      differences.row(i, row);
      for (int j = 0; j < i; ++j)
        if (row[static_cast<std::size_t>(j)] == 0) zeroPairs.emplace_back(i, j);
      if (s.stop_requested) {
        E.error(ERROR, "Project::calc_dist_matrix()", 136);
        return 0;
      }
    }
  }
  std::vector<int> groupOf(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < groupOf.size(); ++i)
    groupOf[i] = groups.group[static_cast<std::size_t>(survey.group[i])];
  zero = ZeroDistances(std::move(groupOf), static_cast<int>(groups.distinct.size()), zeroPairs);
  haplotypeList.link_by_position();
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
