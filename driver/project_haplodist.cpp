// Which haplotype definitions lie at distance 0 from one another, for the
// check of redundant definitions and the haplotype key. The definitions are
// written as texts of one character a locus (sequences as they stand, other
// data as the place of each locus's allele among those met there) and read
// at the loci usable over the project: under the key sequences differ where
// the project's distances count a difference (the molecular diversity's
// method, weights and symbols); otherwise, and for other data, where two
// symbols or alleles differ, neither missing. The key's classes hold each text against the classes' first members, and
// the pairs at distance 0 are sought between the texts the distances see
// alike; no matrix between the definitions is made. Data whose alleles
// cannot be written so go through the matrix of a working sample of
// standard data, allele record by record.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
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
#include "stats/nucdist.h"
#include "stats/rflpdist.h"
#include "stats/sitediff.h"
#include "stats/zerodist.h"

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

// The character of a locus where a definition written as allele places
// holds no allele: no place reaches it.
constexpr char kNoAllele = '\xff';
constexpr int kMostPlaces = 255;

// Definitions of other data written one character a locus: the place of the
// locus's allele record among the records met there, in list order (two
// definitions then hold the same character exactly where they hold the
// same record), kNoAllele where the allele is missing. False, and nothing
// written, where a definition lacks its records or a locus holds more
// alleles than a character can tell apart.
bool allele_places(const Haplo_DB& list, char missing, std::vector<std::string>& texts) {
  if (list.count() == 0 || !list[0] || list[0]->num_loci() == 0) return false;
  std::vector<std::unordered_map<const TAllele*, int>> places;
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(list.count()));
  for (int i = 0; i < list.count(); ++i) {
    const HaploDef* def = list[i];
    if (!def) return false;
    const auto L = static_cast<std::size_t>(def->num_loci());
    if (places.size() < L) places.resize(L);
    std::string text(L, kNoAllele);
    for (std::size_t l = 0; l < L; ++l) {
      const TAllele* a = def->haplovect[static_cast<int>(l)];
      if (!a) return false;
      if (is_missing_name(a->name.view(), missing)) continue;
      const auto [at, added] = places[l].try_emplace(a, static_cast<int>(places[l].size()));
      if (at->second >= kMostPlaces) return false;
      text[l] = static_cast<char>(at->second);
    }
    out.push_back(std::move(text));
  }
  texts = std::move(out);
  return true;
}

// The groups of definitions whose distances to every definition are the
// same, as a matrix between them tells them apart: the groups of texts seen
// alike are joined where missing data leave two of them at distance 0 from
// each other and at one distance from every other group. `hash` holds for
// each group a sum over its row of distances, which such groups share.
// Gives the group of each text group, numbered by first appearance.
std::vector<int> equidistant_groups(const LocusDifferences& differences, const std::vector<std::uint64_t>& hash,
                                    const std::vector<std::pair<int, int>>& zeroPairs) {
  const int m = differences.size();
  std::vector<int> root(static_cast<std::size_t>(m));
  std::iota(root.begin(), root.end(), 0);
  auto find = [&](int g) {
    while (root[static_cast<std::size_t>(g)] != g) g = root[static_cast<std::size_t>(g)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(g)])];
    return g;
  };
  for (const auto& [a, b] : zeroPairs) {
    if (hash[static_cast<std::size_t>(a)] != hash[static_cast<std::size_t>(b)] || find(a) == find(b)) continue;
    bool same = true;
    for (int c = 0; c < m && same; ++c) same = differences(a, c) == differences(b, c);
    if (same) root[static_cast<std::size_t>(find(a))] = find(b);
  }
  std::vector<int> number(static_cast<std::size_t>(m), -1);
  std::vector<int> out(static_cast<std::size_t>(m));
  int next = 0;
  for (int g = 0; g < m; ++g) {
    int& n = number[static_cast<std::size_t>(find(g))];
    if (n < 0) n = next++;
    out[static_cast<std::size_t>(g)] = n;
  }
  return out;
}

// One term of a row's hash: a distance at a column.
std::uint64_t row_term(int column, int distance) {
  std::uint64_t x = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32) ^
                    static_cast<std::uint32_t>(distance);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Definitions written as allele places, at distance 0 from one another:
// what the distances see of each distinct text (its characters at the loci
// compared, usable and not all alike; `none` where it holds no allele)
// makes a group, and groups whose distances to every group are the same
// are joined, as a matrix between the definitions groups its rows alike.
// False after ERROR 136 when the run is stopped.
bool allele_place_zero_distances(const SequenceSurvey& survey, const std::vector<int>& usable, char none,
                                 const settings& s, ZeroDistances& zero) {
  std::vector<int> compared;
  for (int k = 0; k < survey.num_loci(); ++k)
    if (usable[static_cast<std::size_t>(k)] && survey.varies(k)) compared.push_back(k);
  std::vector<std::string> seen(survey.distinct.size(), std::string(compared.size(), none));
  bool someNone = false;
  for (std::size_t d = 0; d < seen.size(); ++d) {
    const std::string_view text = survey.distinct[d];
    for (std::size_t c = 0; c < compared.size(); ++c) {
      const auto k = static_cast<std::size_t>(compared[c]);
      if (k < text.size() && text[k] != none)
        seen[d][c] = text[k];
      else
        someNone = true;
    }
  }
  const std::vector<std::string_view> seenViews(seen.begin(), seen.end());
  const std::vector<int> once(seen.size(), 1);
  const SequenceSurvey groups(seenViews, once, static_cast<int>(compared.size()), none);

  // Two groups lie at distance 0 only where one of them holds no allele at
  // every locus where they differ.
  std::vector<std::pair<int, int>> zeroPairs;
  std::vector<int> joined(groups.distinct.size());
  std::iota(joined.begin(), joined.end(), 0);
  if (someNone) {
    const std::vector<int> everyLocus(compared.size(), 1);
    const LocusDifferences differences(groups, everyLocus);
    std::vector<int> row(static_cast<std::size_t>(differences.size()));
    // Each group's row of distances summed into a hash, where groups may
    // have to be joined.
    std::vector<std::uint64_t> hash(row.size());
    for (std::size_t g = 0; g < hash.size(); ++g) hash[g] = row_term(static_cast<int>(g), 0);
    for (int i = 1; i < differences.size(); ++i) {
      differences.row(i, row);
      for (int j = 0; j < i; ++j) {
        const int d = row[static_cast<std::size_t>(j)];
        if (d == 0) zeroPairs.emplace_back(i, j);
        hash[static_cast<std::size_t>(i)] += row_term(j, d);
        hash[static_cast<std::size_t>(j)] += row_term(i, d);
      }
      if (s.stop_requested) {
        E.error(ERROR, "Project::calc_dist_matrix()", 136);
        return false;
      }
    }
    joined = equidistant_groups(differences, hash, zeroPairs);
    for (auto& [a, b] : zeroPairs) {
      a = joined[static_cast<std::size_t>(a)];
      b = joined[static_cast<std::size_t>(b)];
    }
  }
  const int numGroups = joined.empty() ? 0 : *std::max_element(joined.begin(), joined.end()) + 1;
  std::vector<int> groupOf(survey.group.size());
  for (std::size_t i = 0; i < groupOf.size(); ++i)
    groupOf[i] = joined[static_cast<std::size_t>(groups.group[static_cast<std::size_t>(survey.group[i])])];
  zero = ZeroDistances(std::move(groupOf), numGroups, zeroPairs);
  return true;
}

// The symbols that differ in the check of redundant definitions: sequences
// as the distances of the molecular diversity count them (their method and
// weights, the ambiguity codes against the bases they allow, a gap against
// a base as an indel whatever the missing symbol), restriction sites as
// theirs, other characters and allele places by identity, `none` (missing
// data) apart. Weights that the fitting of the tasks refuses (one below 0,
// or no substitution weight above 0: every sequence would lie at 0 from
// every other) do not shape the classes: every kind of difference counts,
// as with weights of 1, and the log says so.
SymbolDifferences definition_differences(const settings& s, char none, bool places) {
  if (!places && ProfileSettings::DataType == DNA) {
    SubstitutionWeights w{s.TransitionWeight, s.TranversionWeight, s.DeletionWeight};
    const bool refused = w.transition < 0.0 || w.transversion < 0.0 || w.deletion < 0.0 ||
                         !(w.transition > 0.0 || w.transversion > 0.0);
    if (refused) {
      if (_AOS_)
        *_AOS_ << "   !!!The weights of the differences between sequences (" << w.transition << ", "
               << w.transversion << ", " << w.deletion << ") cannot be used:\n"
               << "      the haplotypes are told apart by every kind of difference\n";
      w = SubstitutionWeights{};
    }
    return dna_symbol_differences(s.DistanceMethod, w);
  }
  if (!places && ProfileSettings::DataType == RFLP)
    return rflp_symbol_differences(none, whole_deletion_weight(s.DeletionWeight) > 0);
  return SymbolDifferences::alleles(none, none);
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

int Project::haplotype_zero_distances(ZeroDistances& zero) { return check_redundancy(&zero, nullptr); }

int Project::haplotype_classes(std::vector<int>& classes) { return check_redundancy(nullptr, &classes); }

int Project::check_redundancy(ZeroDistances* zero, std::vector<int>* classes) {
  settings& s = runSettings;
  const char missing = profile.MissingData;
  const int n = haplotypeList.count();
  std::vector<std::string_view> texts;
  std::vector<std::string> places;
  char none = missing;
  // Definitions written as allele places are grouped as a matrix between
  // them would group them (rows alike); sequences by the texts seen alike.
  bool asMatrix = false;
  if (character_loci(haplotypeList, ProfileSettings::LocusSeparator, missing)) {
    texts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) texts.push_back(haplotypeList[i]->content.view());
  } else if (allele_places(haplotypeList, missing, places)) {
    texts.assign(places.begin(), places.end());
    none = kNoAllele;
    asMatrix = true;
  } else {
    // Through a working sample of standard data, allele record by record.
    const int savedFst = s.ComputeConventionalFST;
    const TDataType savedType = ProfileSettings::DataType;
    s.ComputeConventionalFST = 0;
    ProfileSettings::DataType = STANDARD;
    const int computed = calc_dist_matrix(0, 0.0);
    s.ComputeConventionalFST = savedFst;
    ProfileSettings::DataType = savedType;
    ZeroDistances byMatrix;
    if (!computed || !zero_distances_of_matrix(false, byMatrix)) return 0;
    if (classes) {
      std::vector<int> rows(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = haplotypeList[i]->matrixIndex;
      *classes = zero_distance_classes(byMatrix, rows);
    }
    if (zero) *zero = std::move(byMatrix);
    return 1;
  }
  // The key tells definitions apart as the project's distances do. The
  // report of redundant definitions without it compares their symbols as
  // written, the missing one apart: what the key leaves off stays as it was.
  const SymbolDifferences differ =
      classes ? definition_differences(s, none, asMatrix) : SymbolDifferences::alleles(none, none);

  distanceUsableSites.clear();
  std::vector<int> copies;
  copies.reserve(static_cast<std::size_t>(n));
  double sampleSize = 0.0;
  for (int i = 0; i < n; ++i) {
    copies.push_back(haplotypeList[i]->totalCount);
    sampleSize += haplotypeList[i]->totalCount;
  }
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  const long start = get_sys_clock();
  const SequenceSurvey survey(texts, copies, haplotypeList[0]->num_loci(), none);
  LocusCensus census = sequence_locus_census(survey, sampleSize, s.AllowedLevelOfMissingData);

  const auto stopped = [&s] { return s.stop_requested != 0; };
  if (classes) {
    *classes = first_fit_classes(texts, census.usable, differ, stopped);
    if (classes->empty() && n > 0) {
      E.error(ERROR, "Project::calc_dist_matrix()", 136);
      return 0;
    }
  }
  if (zero && !asMatrix) {
    ZeroDistanceGroups groups = zero_distance_groups(texts, census.usable, differ, stopped);
    if (!groups.complete) {
      E.error(ERROR, "Project::calc_dist_matrix()", 136);
      return 0;
    }
    *zero = ZeroDistances(std::move(groups.group), groups.groups, groups.zeroPairs);
  } else if (zero && !allele_place_zero_distances(survey, census.usable, none, s, *zero)) {
    return 0;
  }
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
