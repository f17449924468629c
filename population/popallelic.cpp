#include "population/popallelic.h"

#include <memory>
#include <new>
#include <ostream>

#include "config/settings.h"
#include "core/public.h"
#include "core/report.h"
#include "stats/distlist.h"
#include "population/popgen.h"

int allelic_distance_matrix(PopGenetics& p, std::fstream* stream, settings* options, const char* where,
                            std::vector<double> parameters, const std::function<bool(int)>& row) {
  if (p.haplotypes.count() == 0) {
    report(ERROR, my_string(where), 108);
    return 0;
  }
  const int n = static_cast<int>(p.haplotypes.count());
  p.numHaplotypes = n;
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
  finish_distance_matrix(stream, *p.distMatrix, n, start, "\t\t");
  return 1;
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
