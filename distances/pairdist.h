// Comparisons of pairs of population samples: for every pair a two-sample
// analysis of molecular variance (FST, Va), the average numbers of pairwise
// differences within and between the samples, delta-mu-square for
// microsatellites and divergence times with unequal population sizes, each
// tested by permuting gene copies (or whole individuals) between the two
// samples; then the report, the batch records and the summary-line values.
#pragma once

#include <iosfwd>
#include <vector>

#include <memory>

#include "amova/permutations.h"
#include "core/recmat.h"
#include "core/trimat.h"

class Amova;
class DistMat;
class Population;
class settings;

namespace pairdist {

// Two-population AMOVA (Excoffier, Smouse and Quattro 1992) from the sizes
// of the two samples, their within sums of squared distances per gene copy
// (W) and the between sum S_XY = sum of count_X * count_Y * d.
struct PairAmova {
  double N = 0, f = 0, nc = 0, among = 0, piXY = 0, va = 0, total = 0, fst = 0;
};
PairAmova pair_amova(double nX, double nY, double wX, double wY, double sXY);

// Average number of pairwise differences within a sample of n copies whose
// within sum per copy is w: 2 w n / ((n - 1) n), 0 for n <= 1.
double within_pi(double w, double n);

// Delta-mu-square (Goldstein et al. 1995): mean over the loci that both
// samples score (mean size non-zero in both) of the squared difference of
// the mean allele sizes; 0 without such a locus. Loci beyond the first
// list's length are not read.
double delta_mu_square(const std::vector<double>& meansX, const std::vector<double>& meansY);

// The permutation of a pair: the entries from position nX on receive a
// uniform draw of the vector's units. Gene copies: positions nX .. N-1 in
// turn from the last, each swapped with a position drawn over 0 .. itself.
// Individuals (entries 2m, 2m+1): the same over individuals mX .. M-1.
template <class Draw>
void shuffle_gene_copies(int* v, int N, int nX, Draw& draw) {
  amova_perm::shuffle_double(v, 0, N - 1, nX, draw);
}
template <class Draw>
void shuffle_individuals(int* v, int N, int nX, Draw& draw) {
  amova_perm::shuffle_pairs_double(v, 0, N / 2 - 1, nX / 2, draw);
}

// Everything the pair loop computes, indexed by sample number 0 .. n-1.
struct PairDistResults {
  explicit PairDistResults(int n);
  int n = 0;
  TriMat fst, va, fstP, fstPsd, piXYP, correctedP;
  RectMat pairDiff;  // above: PiXY; diagonal: PiX; below: corrected
  TriMat dmusq;
  TriMat tau, k, theta0, nonConverged, tauP, kP, theta0P;
  long numPermutations = 0;  // rounded count n'
  bool tested = false;
};

// Values of the summary line: one per pair (X, Y), X > Y, row by row
// ((2,1), (3,1), (3,2), ...): cell (X, Y) of the triangle, or cell (Y, X)
// above the diagonal of the rectangle.
std::vector<double> lower_pairs(const TriMat& m);
std::vector<double> upper_pairs(const RectMat& m);

// The report section "Comparisons of pairs of population samples" with its
// batch records; `names` in sample order.
void write_report(const PairDistResults& r, const std::vector<const char*>& names, const settings& s, int dataType,
                  std::ostream& doc);

// The whole pair analysis of an Amova object; 1 when it ran to its end (or
// refused recessive data), 0 when stopped or a pair had no degrees of
// freedom. `keep` receives the matrices when given.
int calc_pair_dist(Amova& amova, std::unique_ptr<PairDistResults>* keep = nullptr);

// Makes Amova::CalcPairDist run calc_pair_dist.
void install();

}  // namespace pairdist
