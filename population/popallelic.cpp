#include "population/popallelic.h"

#include <map>
#include <memory>
#include <new>
#include <ostream>

#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "stats/distlist.h"
#include "stats/locuscensus.h"
#include "stats/record_alleles.h"
#include "population/popgen.h"

int allelic_distance_matrix(PopGenetics& p, std::fstream* stream, settings* options, const char* where,
                            std::vector<double> parameters, const std::function<bool(int)>& row,
                            const std::vector<PHaploDef>* rows) {
  if (p.haplotypes.count() == 0) {
    report(ERROR, my_string(where), 108);
    return 0;
  }
  p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  const int n = rows ? static_cast<int>(rows->size()) : p.numHaplotypes;
  parameters.push_back(rows ? 1.0 : 0.0);
  PopGenetics::DistanceInputs inputs = p.distance_inputs(std::move(parameters));
  if (p.reuse_distances(inputs)) {
    if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
    finish_distance_matrix(stream, *p.distMatrix, n, get_sys_clock(), "\t\t");
    return 1;
  }
  p.forget_distances();
  p.distMatrix.reset();
  try {
    p.distMatrix = std::make_unique<RectMat>(n, n);
  } catch (const std::bad_alloc&) {
    report_out_of_memory(where);
  }
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  p.maxDistance = 0;
  const long start = get_sys_clock();
  const HaploDef* first = p.haplotypes[0] ? p.haplotypes[0]->def : nullptr;
  if (first && first->num_loci() > 0) {
    for (int i = 0; i < n; ++i) {
      // A matrix left half filled would pass for the sample's distances.
      if (!row(i)) {
        p.distMatrix.reset();
        return 0;
      }
      settings::print_message();
      if (options && options->stop_requested) {
        p.distMatrix.reset();
        return 0;
      }
    }
  }
  p.remember_distances(std::move(inputs));
  if (rows) {
    p.distanceRows = *rows;
    p.distanceRowsOf = p.distMatrix.get();
  }
  finish_distance_matrix(stream, *p.distMatrix, n, start, "\t\t");
  return 1;
}

std::vector<PHaploDef> allelic_rows(const PopGenetics& p, std::vector<int>& representative) {
  representative.clear();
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
    for (std::size_t t = 0; t < told.size(); ++t) key[t] = allele(e, told[t]);
    const auto [at, added] = rowOf.try_emplace(key, rows.size());
    if (added) {
      rows.push_back(e);
      representative.push_back(static_cast<int>(i));
    } else {
      rows[at->second].count += e.count;
    }
  }
  if (rows.size() == entries.size()) {
    representative.clear();
    return {};
  }
  return rows;
}

std::optional<double> allelic_pair_sum(PopGenetics& p, const std::function<std::optional<double>()>& pairSum) {
  if (p.haplotypes.count() == 0) return std::nullopt;
  const long start = get_sys_clock();
  const std::optional<double> sum = pairSum();
  if (!sum) return sum;
  p.numHaplotypes = static_cast<int>(p.haplotypes.count());
  // A matrix of other distances must not pass for this one.
  p.forget_distances();
  p.distMatrix.reset();
  if (_AOS_) *_AOS_ << "\t\tBeginning distance computations ...\n";
  log_distances_done(start, "\t\t");
  return sum;
}
