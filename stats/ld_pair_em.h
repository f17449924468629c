// Gene-counting EM of two-locus haplotype frequencies from unphased
// genotypes (Excoffier and Slatkin 1995) on flat arrays, for the many
// replicates of the likelihood-ratio linkage test: the phasings of a
// replicate are laid out in buffers that live as long as the fit, so a
// replicate allocates nothing. The starts, their random draws, the steps and
// the stop rule are those of the general EM run with no inbreeding on two
// loci; the sums of a step are taken in another order (the counts of records
// of one phasing added once, double heterozygotes of one genotype together),
// so the likelihoods agree with the general EM's to rounding, not to the bit.
#pragma once

#include <functional>
#include <vector>

// Alleles are numbered per locus from 0; each record holds one individual
// or, after merging, several identical ones.
struct LdPairRecords {
  std::vector<int> a1, a2;  // locus A of chromosomes 1 and 2
  std::vector<int> b1, b2;  // locus B
  std::vector<double> count;
  void clear() {
    a1.clear(), a2.clear(), b1.clear(), b2.clear(), count.clear();
  }
  void add(int x1, int x2, int y1, int y2, double n) {
    a1.push_back(x1), a2.push_back(x2), b1.push_back(y1), b2.push_back(y2), count.push_back(n);
  }
  long size() const { return static_cast<long>(count.size()); }
};

// Records equal as unordered allele pairs at both loci merged into their
// first occurrence (counts summed); the others keep their order.
void ld_merge_equal_records(LdPairRecords& records);

// Shuffles the gene copies of locus A among the records (chromosome 1 then 2
// of each record in order), drawing index i + floor(u (2n - i)) for copy i.
// False, with nothing changed, when a draw falls outside. `pool` is scratch.
bool ld_permute_locus_a(LdPairRecords& records, std::vector<int>& pool, const std::function<double()>& uniform);

// Sum of count x ln P over the records, P the product over both loci of
// 2 p1 p2 (p1 p1 for a homozygote) from the allele frequencies; the
// sentinel once a P is not above 0.
double ld_equilibrium_ln_likelihood(const LdPairRecords& records, const std::vector<double>& freqA,
                                    const std::vector<double>& freqB);

struct LdPairFitOptions {
  int starts = 2;
  int maxIterations = 1000;
  double epsilon = 1e-7;
  // Draws one uniform per haplotype for the random start weights 1 + 1000 u.
  std::function<double()> uniform;
  // Called after every start; true ends the fit (stopped).
  std::function<bool()> afterStart;
};

struct LdPairFitResult {
  // Of the best start (the first unless a later is strictly better); the
  // sentinel without a start or an iteration.
  double lnLikelihood = 0.0;
  bool stopped = false;
};

// The fit of one record set over numA x numB possible haplotypes; the
// working buffers are kept between calls.
class LdPairEm {
public:
  LdPairFitResult fit(const LdPairRecords& records, int numA, int numB, const LdPairFitOptions& options);
  // Haplotypes of the last fit, in order of first appearance (a * numB + b).
  const std::vector<int>& haplotypes() const { return code_; }

private:
  int haplotype(int a, int b);

  std::vector<int> index_;  // per code: position in code_, or -1
  std::vector<int> code_;
  int numB_ = 0;
  // Per record: its first genotype (h1, h2), its second (k1, k2; -1 for none)
  // and whether it is a single homozygous genotype.
  std::vector<int> h1_, h2_, k1_, k2_;
  std::vector<char> single_;
  // The double heterozygotes of one genotype: its two phasings (h1, h2) and
  // (k1, k2), and their count.
  struct Twin {
    int h1, h2, k1, k2;
    double count;
  };
  std::vector<Twin> twin_;
  std::vector<double> base_;  // per haplotype: the counts of the one-phasing records
  // Per haplotype h, into_[from_[h] .. from_[h + 1]) index the shares of
  // values_ it receives at a step; fill_ is scratch.
  std::vector<int> from_, fill_, into_;
  std::vector<double> values_;
  std::vector<double> freq_, next_, weight_;
};
