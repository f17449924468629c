// What the expansion fits use of the sample they analyse. The fits sit below
// the population model, so the sample class implements this interface and
// hands itself to a fit.
#pragma once

#include <span>

#include "simulation/genealogy/genealgy.h"
#include "simulation/genealogy/mutation.h"

class TMismatchSample {
public:
  // Number of gene copies; its integer part is the number of tips of a
  // simulated genealogy.
  virtual double mismatch_sample_size() const = 0;
  // The observed mismatch distribution: the number of pairs of gene copies
  // with k differences at index k.
  virtual std::span<const int> mismatch_counts() const = 0;
  // The last class with a non-negligible expected count; 0 when unset.
  virtual int mismatch_last_class() const = 0;
  // The largest pairwise distance of the sample.
  virtual int mismatch_max_distance() const = 0;
  // The sample's genealogy, which every simulated replicate rebuilds.
  virtual TTree& genealogy() = 0;

  // A sample of the same size under a sudden expansion tau units ago from a
  // population `factor` times the present size: genealogy, rescaled by
  // `generations`, then one mutation pass of `theta` per generation on
  // nSites sites. Returns 1.
  virtual int simulate_sample_exp(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                                  const double& h, const double& fraction, const double& transProb,
                                  const double& tau, const double& factor, const int& generations) = 0;
  // The same under a range expansion T units ago with migration M.
  virtual int simulate_range_exp(const double& theta, const int& nSites, const Mut_Type& model, const double& a,
                                 const double& h, const double& fraction, const double& transProb, const double& T,
                                 const double& M, const int& generations) = 0;

protected:
  ~TMismatchSample() = default;
};
