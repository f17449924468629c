// Maximum-likelihood allele frequencies of unphased multi-locus genotypes
// under linkage equilibrium, optionally with an inbreeding coefficient F that
// makes a whole individual identical by descent: gene counting from random
// starts, the best of which is kept (inbreeding after Hill 1995).
#pragma once

#include <functional>
#include <vector>

// One record: `count` identical individuals, with the allele indices of
// their two chromosomes at every locus.
struct EquilibriumRecord {
  double count = 0.0;
  std::vector<int> first;
  std::vector<int> second;
};

struct EquilibriumOptions {
  int numStarts = 50;
  int maxIterations = 1000;
  double epsilon = 1e-7;
  // Non-zero: the inbreeding model; F is estimated when `F` is 0.
  int inbreeding = 0;
  double F = 0.0;
};

struct EquilibriumFit {
  std::vector<std::vector<double>> freq;  // per locus, per allele
  double F = 0.0;
  double lnLikelihood = 0.0;
  int numMaxima = 0;
  bool stopped = false;
};

// ln of the records' probabilities: (1 - F) prod over loci of p_a p_b (x 2
// at a heterozygous locus), plus F prod p_a for a record homozygous at every
// locus; the impossible-likelihood sentinel once one is not above 0.
double equilibrium_ln_likelihood(const std::vector<EquilibriumRecord>& records,
                                 const std::vector<std::vector<double>>& freq, double F);

// The estimate from `numStarts` random starts (uniform weights per allele
// normalised per locus, F from [0, 1/3) when estimated), each iterated until
// the summed change of the frequencies is below epsilon. Only the shares of
// identity by descent are latent: p = (allele count - share) / (2N - S), F =
// S / N. `numAlleles` gives the alleles of each locus. `afterStart` is called
// after every start and stops the estimation when it returns true (the fit
// then has `stopped` set). Fewer than one start or iteration estimates
// nothing: frequencies are left empty and the likelihood is the sentinel.
EquilibriumFit em_equilibrium_frequencies(const std::vector<EquilibriumRecord>& records,
                                          const std::vector<int>& numAlleles, const EquilibriumOptions& options,
                                          const std::function<bool()>& afterStart);
