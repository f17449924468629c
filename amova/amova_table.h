// The records of a locus-by-locus AMOVA, one per analysed locus, and the
// tables written from them: the table of all loci, the population-specific
// FST and FIS per locus and the AMOVA averaged over loci with its bootstrap
// over loci and its combined permutation tests.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "amova/amova_results.h"
#include "core/cstring.h"

class settings;

// Sums over a set of loci of the variance components Va .. Vd and of the
// loci's total variances.
struct ComponentSums {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0, total = 0.0;
  void add(const amova_results& r) {
    a += r.sigmaA;
    b += r.sigmaB;
    c += r.sigmaC;
    d += r.sigmaD;
    total += r.sigmaTotal;
  }
};

// F-statistics of summed components (Weir and Cockerham 1984 weighting of
// loci by their own components), for a result type. Each statistic is 0
// when its own denominator is 0. The bootstrap form gives 0 for all when the
// total is 0, and FIS of type 6 over the total variance.
struct AverageFStatistics {
  double fis = 0.0, fst = 0.0, fsc = 0.0, fct = 0.0, fit = 0.0;
};
AverageFStatistics average_fstatistics(int type, const ComponentSums& s, bool bootstrap);

// Combined permutation test over loci for one component: per permutation p,
// the mean over all `loci` of the values at p of the null distributions
// long enough, against the observed mean. `lowerTail` counts smaller means
// as more extreme.
struct CombinedTest {
  long moreExtreme = 0;
  long equal = 0;
};
CombinedTest combined_permutation_test(const std::vector<const MY_TArrayAsVector<double>*>& nulls, double observedSum,
                                       long nperm, bool lowerTail);

class AMOVA_table {
public:
  static constexpr int numBootstraps = 20000;

  // Two header lines; nothing for an empty table.
  void print_table_header(std::ostream& out) const;
  // One row per record whose total variance is above 1e-17.
  void print_table(std::ostream& out) const;
  // One line per record with a positive total sum of squares.
  void print_Fst_per_pop_table(std::ostream& out, int width, bool relative) const;
  void print_Fis_per_pop_table(std::ostream& out, int width, bool relative) const;
  // The AMOVA averaged over loci; `s` may be null (no navigation anchor).
  void print_average_loci(std::ostream& out, settings* s);

  void append(std::unique_ptr<amova_results> record) { locusResults.push_back(std::move(record)); }
  int count() const { return static_cast<int>(locusResults.size()); }

  std::vector<std::unique_ptr<amova_results>> locusResults;
  int columnWidth = 15;
  double epsilon = 1e-10;
  // Navigation anchor of the bootstrap section (level, name, title); the
  // driver installs the samples' anchor writer.
  std::function<void(int, const my_string&, const my_string&)> anchor;
  // Fills n locus indexes drawn with replacement; the run's stream unless
  // replaced.
  std::function<void(int*, int)> drawLoci;
};
