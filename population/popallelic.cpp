/*
 * Runs the distance step of an allelic analysis in one of three ways: taking over distances
 * already held, filling them in a pass over rows, or obtaining only a sum over pairs. The first
 * two set the haplotype count before asking for distances, and either finish the kept matrix or
 * just log the end. A separate helper merges entries that the usable loci cannot tell apart,
 * adding up their counts.
 */
#include "population/popallelic.h"

#include <map>
#include <memory>
#include <new>
#include <ostream>

#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "stats/copypairs.h"
#include "stats/distlist.h"
#include "stats/locuscensus.h"
#include "stats/record_alleles.h"
#include "population/popgen.h"

// Gives 0 after reporting an error when there are no haplotypes, 1 when the held distances serve,
// and nullopt when they do not and the caller still has to obtain them.
std::optional<int> allelic_reuse(PopGenetics& p, std::fstream* stream, const char* where,
                                 const std::vector<double>& parameters, bool keep) {
  if (p.haplotypes.count() == 0) {
    report(ERROR, my_string(where), 108);
    return 0;
  }
  p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  if (!p.reuse_distances(p.distance_inputs(parameters), keep)) return std::nullopt;
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  if (keep)
    finish_distance_matrix(stream, *p.distMatrix, p.distMatrix->nRows, get_sys_clock(), "\t\t");
  else
    log_distances_done(get_sys_clock(), "\t\t");
  return 1;
}

int allelic_pass(PopGenetics& p, std::fstream* stream, settings* options, const char* where,
                 std::vector<double> parameters, bool keep, std::span<const int> copies,
                 const std::function<bool(int, DistanceRow&)>& row) {
  p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  // Taken before the pass but remembered only once it succeeds, so a failed pass is not recorded
  // under these inputs.
  PopGenetics::DistanceInputs inputs = p.distance_inputs(std::move(parameters));
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  const long start = get_sys_clock();
  const HaploDef* first = p.haplotypes[0] ? p.haplotypes[0]->def : nullptr;
  const bool loci = first && first->num_loci() > 0;
  // Without a first definition that has loci, the pass gets a null function in place of `row`.
  if (!p.distance_pass(copies, keep, where, loci ? row : nullptr, options)) return 0;
  p.remember_distances(std::move(inputs));
  if (keep)
    finish_distance_matrix(stream, *p.distMatrix, p.distMatrix->nRows, start, "\t\t");
  else
    log_distances_done(start, "\t\t");
  return 1;
}

// With entries (a, x) of count 3, (a, missing) of count 2 and (b, x) of count 1, only the first
// locus tells entries apart, so the rows have counts 5 and 1.
std::vector<PHaploDef> allelic_rows(const PopGenetics& p) {
  const std::vector<PHaploDef> entries = p.haplotype_entries();
  const HaploDef* first = entries.empty() ? nullptr : entries.front().def;
  const int L = first ? first->num_loci() : 0;
  const char missing = p.profile.MissingData;
  auto allele = [missing](const PHaploDef& e, int l) -> const TAllele* {
    const TAllele* a = allele_at(e.def, l);
    return a && !is_missing_name(a->name.view(), missing) ? a : nullptr;
  };
  std::vector<int> told;  // usable loci where two entries hold different records
  for (int l = 0; l < L && l < static_cast<int>(p.usableSites.size()); ++l) {
    if (!p.usableSites[static_cast<std::size_t>(l)]) continue;
    const TAllele* seen = nullptr;
    for (const PHaploDef& e : entries) {
      const TAllele* a = allele(e, l);
      if (!a) continue;
      if (!seen) seen = a;
      if (a != seen) {
        told.push_back(l);
        break;
      }
    }
  }
  std::vector<PHaploDef> rows;
  std::map<std::vector<const TAllele*>, std::size_t> rowOf;
  std::vector<const TAllele*> key(told.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PHaploDef& e = entries[i];
    if (!e.def || e.def->num_loci() != L) return {};
    // Missing data stay null in the key, so at these loci they match only other missing data.
    for (std::size_t t = 0; t < told.size(); ++t) key[t] = allele(e, told[t]);
    const auto [at, added] = rowOf.try_emplace(key, rows.size());
    if (added)
      rows.push_back(e);
    else
      rows[at->second].count += e.count;
  }
  // Empty means nothing was merged, not that there are no haplotypes.
  if (rows.size() == entries.size()) return {};
  return rows;
}

std::optional<double> allelic_pair_sum(PopGenetics& p, const std::function<std::optional<double>()>& pairSum) {
  if (p.haplotypes.count() == 0) return std::nullopt;
  const long start = get_sys_clock();
  const std::optional<double> sum = pairSum();
  // A failed sum leaves before the held distances are dropped.
  if (!sum) return sum;
  p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  // A matrix of other distances must not pass for this one.
  p.forget_distances();
  p.distMatrix.reset();
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  log_distances_done(start, "\t\t");
  return sum;
}
