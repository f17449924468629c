// Genotype assignment: the log-likelihood of every individual's multi-locus
// genotype in every sample of a pass, from the samples' allele (or
// haplotype) frequencies.
#pragma once

#include <memory>
#include <vector>

#include "core/arrays.h"

class Population;
class Samples;
class settings;
class TPopHaplotype;

// Frequency given to an allele a sample of `individuals` does not show: one
// absent from 2n gene copies with probability 0.95. 1 for an empty sample.
double unseen_allele_freq(long individuals);

// The two frequencies of one locus of a genotype (or of its two haplotypes).
struct GenotypeFactor {
  double first = 0.0;
  double second = 0.0;
  bool heterozygous = false;
};

// ln of the product over the factors of p1·p2, doubled for a heterozygous
// factor, a frequency below 1e-15 counting as `unseen`. Summed as logarithms:
// the product of a few hundred loci falls below the smallest double.
double genotype_log_likelihood(const std::vector<GenotypeFactor>& factors, double unseen);

class IndLikelihood {
public:
  IndLikelihood(settings& options, Samples& passSamples, double unseen)
      : unseenAlleleFreq(unseen), runSettings(&options), samples(&passSamples) {}
  ~IndLikelihood();
  IndLikelihood(const IndLikelihood&) = delete;
  IndLikelihood& operator=(const IndLikelihood&) = delete;

  // The tables of every sample in the result document; returns 1.
  int run();
  // Per-locus allele frequencies of every sample (unknown phase), or the
  // haplotype frequencies of every sample's assignFreqs (known phase).
  void calc_alleles_freqs();
  // The same frequencies; the sample and individual are not used.
  void calc_alleles_freqs_without_one_individual(int const& sample, int const& individual);
  // One row per genotype record of `sample`: its log-likelihood in every sample.
  void likelihood_in_a_pop(Population* sample);

  double unseenAlleleFreq;
  int width = 0;
  settings* runSettings;  // not owned
  Samples* samples;       // not owned

private:
  bool unknown_phase() const;
  void unknown_phase_freqs();
  void known_phase_freqs();
  // Log-likelihood of genotype record g of `sample` in sample q.
  double log_likelihood(const Population& sample, int g, int q) const;
  void make_assign_lists();
  void drop_assign_lists();

  std::vector<std::unique_ptr<MY_TIArrayAsVector<TPopHaplotype>>> assignLists_;
};
