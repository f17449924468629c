// Maximum-likelihood haplotype frequencies from unphased multi-locus
// genotypes: gene counting under random union of gametes, optionally with an
// inbreeding coefficient F, from many random starting points, the best of
// which is kept (Excoffier and Slatkin 1995; inbreeding after Hill 1995).
#pragma once

#include "phase/hpopdb.h"
#include "phase/pheno.h"

#include <cstdint>
#include <vector>

class TAlleleDB;

struct EmOptions {
  int numStarts = 50;
  int maxIterations = 1000;
  double epsilon = 1e-7;
  // Non-zero: the inbreeding model; F is estimated when the F given is 0.
  int inbreeding = 0;
  // Merge equal records before enumerating.
  bool mergeRecords = false;
  int recessive = 0;
  TAlleleDB* alleleDB = nullptr;
  char missing = '?';
  // Build the reference haplotype and drop the monomorphic loci.
  bool compact = false;
  // Stop flag of the run (null: never stops).
  const int* stop = nullptr;
  // Estimated F: the root of the homozygote equation at every iteration
  // (inbreeding_root) instead of the share of identical copies.
  bool rootF = false;
  // Zipper extension: the estimate on the loci marked in previousMask
  // (indexed by locus); only phasings made of its haplotypes are enumerated.
  TPopHaploDB* previous = nullptr;
  const std::vector<int>* previousMask = nullptr;
};

// The genotypes that the full enumeration builds for the records of a
// database, found without building them, and what it refuses. Records of
// more than `most` phasings are refused too; `taken`, when given, receives
// one flag per record: not refused.
struct PhasingCount {
  std::int64_t genotypes = 0;  // saturates at the largest value
  std::int64_t largest = 0;    // of one record
  long refusedRecords = 0;
  double refusedIndividuals = 0.0;
  // Of the refused records: those of recessive data over too many loci.
  long refusedRecessiveLoci = 0;
};
PhasingCount count_phasings(const TPhenDB& phenotypes, TAlleleDB* alleleDB, int recessive,
                            std::int64_t most = INT64_MAX, std::vector<char>* taken = nullptr);

// Most genotypes an estimation on all loci enumerates: about 1 kB each with
// their haplotypes and the estimation's arrays, so this bound stays well
// within a machine of 24 GB.
inline constexpr std::int64_t kMaxEmGenotypes = std::int64_t{1} << 24;

// Most phasings of one individual the zipper takes. It walks every phasing
// of an individual again at each window, keeping those made of haplotypes
// of the window before, so an individual costs the number of windows times
// its phasings: 2^16 (17 heterozygous loci) at about 2 microseconds a
// phasing keep 33 windows to a few seconds, where one individual of 33
// heterozygous loci would take hours.
inline constexpr std::int64_t kMaxZipperPhasings = std::int64_t{1} << 16;

struct EmResult {
  double lnLikelihood = LN_LIKELIHOOD_SENTINEL;
  int numMaxima = 0;
  double F = 0.0;
  bool stopped = false;
};

// Enumerates the genotypes of every record into `haplotypes` (an empty set)
// and runs the EM from options.numStarts random starts. On return every
// haplotype holds the best start's frequency (the first start's when none
// beats the sentinel), the database holds that start's F and its
// log-likelihood. Frequencies are counts over twice the database's
// individuals. F: the fixed value, or 0 to estimate it (inbreeding model).
EmResult em_haplotype_frequencies(TPhenDB& phenotypes, TPopHaploDB& haplotypes, const EmOptions& options, double F);

// The F at which sum over haplotypes of homCount[h] / ((1 - p_h) F + p_h)
// equals `individuals` (the likelihood equation of F at fixed frequencies),
// by at most 100 secant steps from `F`, ending within 1e-5 of the target.
// The second point lies 0.5 below F when the sum at F is below the target
// (not below -pmin / (1 - pmin) + 0.001), else 0.5 above.
double inbreeding_root(const std::vector<double>& homCount, const std::vector<double>& freq, double individuals,
                       double F, double pmin);
