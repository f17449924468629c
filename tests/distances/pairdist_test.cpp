// Comparisons of pairs of samples: the two-sample AMOVA against ade4, the
// pairwise differences against sums over every pair of gene copies, the
// permutation draws and p-values against exact shares, the report and the
// batch records against hand-written text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "amova/amova_world.h"
#include "config/glbobj.h"
#include "config/references.h"
#include "config/sumstat.h"
#include "config/xml.h"
#include "core/random.h"
#include "distances/pairdist.h"
#include "input/profile.h"
#include "support/log_fixture.h"

namespace {

using vs_test::AmovaWorld;

using vs_test::copies;
using vs_test::hamming;

// Each pair is a haplotype number and its count, so p1 is three copies of haplotype 0 and two of
// haplotype 1. Sizes are 5, 5 and 4, which exercises both equal and unequal sample sizes in the
// pair formulas.
const AmovaWorld::Copies p1 = copies({{0, 3}, {1, 2}});
const AmovaWorld::Copies p2 = copies({{1, 1}, {2, 3}, {3, 1}});
const AmovaWorld::Copies p3 = copies({{0, 1}, {3, 3}});

class PairDist : public vs_test::LogFixture {
protected:
  // The pair analysis of `w` (no printing), its matrices in `r_`.
  int run(AmovaWorld& w, long permutations) {
    // The Amova object is built with no task selected; the pairwise task, the permutation request
    // and the null result stream are set on the same options afterwards, just before the
    // calculation.
    w.options.TaskNumber = 0;
    number_samples_in_structure(w.samples, w.structure);
    amova_ = std::make_unique<Amova>(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr,
                                     nullptr, 0, 0, nullptr);
    w.options.TaskNumber = settings::TASK_PAIRWISE_FST;
    w.options.ComputePairwiseFST = 1;
    w.options.NumPermutationsFST = permutations;
    w.options.result_stream = nullptr;
    // Returns 1 when the matrices were computed and 0 when the calculation stopped with an error.
    // Tests assert on this before they read `r_`.
    return pairdist::calc_pair_dist(*amova_, &r_);
  }
  std::unique_ptr<Amova> amova_;
  std::unique_ptr<pairdist::PairDistResults> r_;
};

// Brute force over every pair of gene copies.
double mean_within(const AmovaWorld::Copies& c) {
  double sum = 0;
  int pairs = 0;
  // Takes unordered pairs i < j, so no copy is compared with itself, and `pairs` advances together
  // with j. For p1, 6 of the 10 pairs differ at one site, giving 0.6.
  for (std::size_t i = 0; i < c.size(); ++i)
    for (std::size_t j = i + 1; j < c.size(); ++j, ++pairs) sum += hamming(c[i], c[j]);
  // Needs at least two copies: with one or none, `pairs` stays 0 and the quotient is not a number.
  return sum / pairs;
}
// Averages over all nX * nY cross pairs, identical haplotypes included as zeros. For p1 and p2 the
// sum is 39 over 25 pairs, so 1.56. Both samples must be non-empty.
double mean_between(const AmovaWorld::Copies& x, const AmovaWorld::Copies& y) {
  double sum = 0;
  for (int a : x)
    for (int b : y) sum += hamming(a, b);
  return sum / static_cast<double>(x.size() * y.size());
}

TEST_F(PairDist, PairsMatchAde4AndEveryPairOfCopies) {
  // library(ade4)
  // hap <- rbind(c(0,0,0,0), c(1,0,0,0), c(1,1,0,0), c(0,0,1,1)); d <- dist(hap)
  // amova(data.frame(p1=c(3,2,0,0), p2=c(0,1,3,1)), d)
  //   Between Df 1 Sum Sq 1.5; Within Df 8 Sum Sq 4.8
  //   Sigma between 0.18, within 0.60; Phi-samples-total 0.230769230769231
  // amova(data.frame(p1=c(3,2,0,0), p3=c(1,0,0,3)), d)
  //   Sigma between 0.555714285714286, within 0.385714285714286; Phi 0.590288315629742
  // amova(data.frame(p2=c(0,1,3,1), p3=c(1,0,0,3)), d)
  //   Sigma between 0.638571428571428, within 0.728571428571429; Phi 0.467084639498433
  AmovaWorld w({{p1, p2, p3}}, 4, hamming);
  // The flags must be set before the run, because the summary vectors checked at the end are
  // filled during it.
  SumStat.wantPairwiseFst = SumStat.wantPairwisePi = true;
  ASSERT_EQ(run(w, 0), 1);
  const auto& r = *r_;
  // Results for a pair sit below the diagonal, at (larger index, smaller index). With the ade4
  // sums above, the within variance is 4.8 / 8 = 0.6, Va = (1.5 - 0.6) / 5 = 0.18 and FST = 0.18 /
  // 0.78 = 0.2308.
  EXPECT_NEAR(r.va(1, 0), 0.18, 1e-12);
  EXPECT_NEAR(r.fst(1, 0), 0.230769230769231, 1e-12);
  EXPECT_NEAR(r.va(2, 0), 0.555714285714286, 1e-12);
  EXPECT_NEAR(r.fst(2, 0), 0.590288315629742, 1e-12);
  EXPECT_NEAR(r.va(2, 1), 0.638571428571428, 1e-12);
  EXPECT_NEAR(r.fst(2, 1), 0.467084639498433, 1e-12);
  const AmovaWorld::Copies* c[3] = {&p1, &p2, &p3};
  for (int x = 0; x < 3; ++x) {
    // One matrix holds three quantities: the diagonal has the mean within a sample, the upper
    // triangle the raw mean between two samples, and the lower triangle the corrected one.
    EXPECT_NEAR(r.pairDiff(x, x), mean_within(*c[x]), 1e-12) << x;
    for (int y = x + 1; y < 3; ++y) {
      const double piXY = mean_between(*c[x], *c[y]);
      EXPECT_NEAR(r.pairDiff(x, y), piXY, 1e-12) << x << y;
      // The index order matters here: (y, x) is the corrected value. For p1 and p2 it is 1.56 -
      // (0.6 + 1.8) / 2 = 0.36.
      EXPECT_NEAR(r.pairDiff(y, x), piXY - (mean_within(*c[x]) + mean_within(*c[y])) / 2, 1e-12) << x << y;
    }
  }
  // Summary vectors in the order (2,1), (3,1), (3,2), filled without any table printed.
  ASSERT_EQ(SumStat.pairwiseFst.count(), 3);
  EXPECT_NEAR(SumStat.pairwiseFst[0], 0.230769230769231, 1e-12);
  EXPECT_NEAR(SumStat.pairwiseFst[1], 0.590288315629742, 1e-12);
  EXPECT_NEAR(SumStat.pairwiseFst[2], 0.467084639498433, 1e-12);
  ASSERT_EQ(SumStat.pairwisePi.count(), 3);
  EXPECT_NEAR(SumStat.pairwisePi[0], mean_between(p1, p2), 1e-12);
  EXPECT_NEAR(SumStat.pairwisePi[1], mean_between(p1, p3), 1e-12);
  EXPECT_NEAR(SumStat.pairwisePi[2], mean_between(p2, p3), 1e-12);
  // `SumStat` is shared beyond this fixture, so the flags are cleared and the lists emptied to
  // keep these values out of later tests.
  SumStat.wantPairwiseFst = SumStat.wantPairwisePi = false;
  TSumStat::setValues(SumStat.pairwiseFst, {});
  TSumStat::setValues(SumStat.pairwisePi, {});
}

TEST(PairAmova, EdgeCasesByHand) {
  // One and the same haplotype: Va = 0, total = 0, FST = 100000 * 0.
  auto same = pairdist::pair_amova(3, 3, 0, 0, 0);
  EXPECT_EQ(same.va, 0.0);
  EXPECT_EQ(same.fst, 0.0);
  // Two single copies at distance 1: N = 2, f = 100000, nc = 1, among =
  // 1/2, Va = 1/2, total = 1/2, FST = 1.
  auto two = pairdist::pair_amova(1, 1, 0, 0, 1);
  // N - 2 is 0 here, so f cannot be 1 / (N - 2) and takes the fixed value 100000. Both within sums
  // are 0, so this large factor drops out of Va and the total.
  EXPECT_EQ(two.f, 100000.0);
  EXPECT_DOUBLE_EQ(two.va, 0.5);
  EXPECT_DOUBLE_EQ(two.fst, 1.0);
  // Negative total: X = {a, b} at distance 4, Y = {a, b}: W = 2 each,
  // S = 8, among = (4 + 4 + 8)/4 - 4 = 0, Va = (0 - 0.5 * 4)/2 = -1,
  // total = 2 - 1 = 1 > 0, FST = -1. With W = 0.1 each and S = 0:
  // among = 0.2/2 - 0.2 = -0.1, f = 100000 (N = 2), total < 0.
  auto neg = pairdist::pair_amova(2, 2, 2, 2, 8);
  // The arguments are the two sizes, the two within sums and the between sum. A within sum is the
  // pair distances divided by the sample size, 4 / 2 = 2, while the between sum is undivided: 0 +
  // 4 + 4 + 0 = 8.
  EXPECT_DOUBLE_EQ(neg.va, -1.0);
  EXPECT_DOUBLE_EQ(neg.fst, -1.0);
  auto large = pairdist::pair_amova(1, 1, 0.1, 0.1, 0);
  // Va = -0.1 - 100000 * 0.2 = -20000.1, and adding the within part of 20000 leaves a total of
  // about -0.1. With a negative total FST is not the ratio Va / total but 100000 * Va.
  EXPECT_LT(large.total, 0);
  EXPECT_DOUBLE_EQ(large.fst, 100000.0 * large.va);
  // A sample with no copies: nc = 0.
  EXPECT_EQ(pairdist::pair_amova(4, 0, 1, 0, 0).nc, 0.0);
}

TEST(DeltaMuSquare, LociMissingFromOneSampleAreLeftOut) {
  // Loci 1 and 3 common: ((10 - 12)^2 + (20 - 17)^2) / 2 = 6.5.
  EXPECT_DOUBLE_EQ(pairdist::delta_mu_square({10, 0, 20, 5}, {12, 8, 17, 0}), 6.5);
  // A mean of 0 marks a locus as missing, and the divisor is the number of loci present in both
  // samples. With no common locus the result is 0, not 0 / 0; an empty list behaves the same way.
  EXPECT_EQ(pairdist::delta_mu_square({0, 3}, {4, 0}), 0.0);
  EXPECT_EQ(pairdist::delta_mu_square({}, {4}), 0.0);
}

TEST_F(PairDist, NoDegreesOfFreedomStopsWithError72) {
  AmovaWorld w({{p1, {}}}, 4, hamming);
  // The second sample has no gene copies. The calculation must report this through its return
  // value and the log, not hand back matrices for the pair.
  EXPECT_EQ(run(w, 10), 0);
  EXPECT_TRUE(logged("Amova::CalcPairDist()", 72));
}

TEST_F(PairDist, PermutationCountsAreRounded) {
  struct Case {
    long requested, run;
    int test;
  };
  // Requests are rounded up and the count never falls below 2 in these cases, even for 0 or a
  // negative request. The count therefore does not tell whether tests were made; the flag does.
  for (const Case& c : {Case{100, 110, 1}, Case{1000, 1023, 1}, Case{1, 2, 1}, Case{0, 2, 0}, Case{-3, 2, 0}}) {
    AmovaWorld w({{copies({{0, 1}}), copies({{1, 1}})}}, 4, hamming);
    // The option starts at the opposite of the expected value, so the check after the run proves
    // that the calculation sets it in both directions, from the requested number alone.
    w.options.TestSignificancePairewiseFST = 1 - c.test;
    ASSERT_EQ(run(w, c.requested), 1);
    EXPECT_EQ(amova_->numPermutations, c.run) << c.requested;
    EXPECT_EQ(w.options.TestSignificancePairewiseFST, c.test) << c.requested;
    EXPECT_EQ(r_->tested, c.test == 1);
  }
}

TEST_F(PairDist, FstPValueMatchesTheExactShareOfSplits) {
  // X = {0, 0}, Y = {3, 3}: of the 6 splits of the 4 copies into 2 and 2,
  // the observed one and its mirror reach the observed Va: 1/3.
  // X = {0}, Y = {0, 3}: N = 3, f = 1, nc = 4/3. Observed: W_X = 0, W_Y = 1,
  // S = 2, among = 4/3 - 1, Va = -1/2; X = {3}: Va = (4/3) / (4/3) = 1.
  // Every split reaches the observed Va: p = 1023 / 1024.
  initialize_ran3(-12345);
  {
    AmovaWorld w({{copies({{0, 2}}), copies({{3, 2}})}}, 4, hamming);
    ASSERT_EQ(run(w, 3000), 1);
    // 3026 is the rounded count for a request of 3000. One standard error is sqrt((2/9) / 3026),
    // about 0.0086, so the share may stray from 1/3 by about 0.043.
    const double n = 3026, p = 1.0 / 3;
    EXPECT_NEAR(r_->fstP(1, 0), p, 5 * std::sqrt(p * (1 - p) / n));
    EXPECT_GT(r_->fstPsd(1, 0), 0.0);
  }
  {
    AmovaWorld w({{copies({{0, 1}}), copies({{0, 1}, {3, 1}})}}, 4, hamming);
    ASSERT_EQ(run(w, 1000), 1);
    // A request of 1000 runs 1023 permutations and the divisor is one more than that count, so
    // even when every permutation reaches the observed value p stays just below 1.
    EXPECT_NEAR(r_->fstP(1, 0), 1023.0 / 1024, 1e-12);
  }
}

TEST(PairShuffle, EveryCopyReachesTheFirstSampleEquallyOften) {
  initialize_ran3(-777);
  long seed = 1;
  // Both shuffles take their random numbers from this callable, so the whole test runs on one
  // sequence started from a fixed seed.
  auto draw = [&seed]() { return ran3(&seed); };
  // Gene copies: nX = 1, nY = 2.
  int v[3] = {0, 1, 2};
  int inX[3] = {0, 0, 0};
  const int trials = 30000;
  for (int t = 0; t < trials; ++t) {
    // `v` is not reset between trials, so each shuffle starts from the previous arrangement. The
    // shares still come out equal if every shuffle is uniform whatever its starting order.
    pairdist::shuffle_gene_copies(v, 3, 1, draw);
    ++inX[v[0]];
  }
  // Binomial spread of one counter: sqrt(30000 * 2/9) is about 82, so each count must lie within
  // about 408 of 10000.
  const double sigma = std::sqrt(trials * (1.0 / 3) * (2.0 / 3));
  for (int c : inX) EXPECT_NEAR(c, trials / 3.0, 5 * sigma);
  // Individuals: one in X, two in Y; the two copies never separate.
  int u[6] = {0, 1, 2, 3, 4, 5};
  int indX[3] = {0, 0, 0};
  for (int t = 0; t < trials; ++t) {
    // Sizes are given in gene copies, not individuals: 6 copies in all, of which 2, one
    // individual, belong to X.
    pairdist::shuffle_individuals(u, 6, 2, draw);
    // Copies 2m and 2m + 1 must stay adjacent and in order. The tally below relies on this: the
    // first copy of an individual is even, so u[0] / 2 gives its index, for example 4 / 2 = 2.
    for (int m = 0; m < 3; ++m) ASSERT_EQ(u[2 * m] + 1, u[2 * m + 1]);
    ++indX[u[0] / 2];
  }
  for (int c : indX) EXPECT_NEAR(c, trials / 3.0, 5 * sigma);
}

TEST_F(PairDist, UnknownPhaseMovesWholeIndividuals) {
  // Two homozygous individuals per sample, 0/0 twice in X and 3/3 twice in
  // Y. Individuals move whole: of the 6 splits of 4 individuals into 2 and
  // 2, the observed one and its mirror reach the observed Va (1/3); were
  // copies moved alone, 2 of the 70 splits of 8 copies would.
  initialize_ran3(-99);
  AmovaWorld w({{copies({{0, 4}}), copies({{3, 4}})}}, 4, hamming);
  // Four copies per sample become two individuals. The unknown phase and the genotypic flag of
  // each sample must also be set before the run, since they select the shuffling of whole
  // individuals.
  w.diploid();
  w.samples.profile.GameticPhase = 0;
  for (int i = 0; i < w.samples.count(); ++i) w.samples[i]->profile.GenotypicData = 1;
  ASSERT_EQ(run(w, 3000), 1);
  const double n = 3026, p = 1.0 / 3;
  // The tolerance of about 0.043 separates the two schemes clearly: moving copies alone would give
  // 2 / 70, about 0.03, far from 1/3.
  EXPECT_NEAR(r_->fstP(1, 0), p, 5 * std::sqrt(p * (1 - p) / n));
}

TEST_F(PairDist, DivergenceWithoutSuccessfulPermutationIsNotTested) {
  // One copy per sample: every permuted PiX is 0, so no permutation can
  // estimate divergence times; observed PiX is 0 too: cells stay 0.
  AmovaWorld w({{copies({{0, 1}}), copies({{3, 1}})}}, 4, hamming);
  w.options.UnequalPopSizeDiv = 1;
  ASSERT_EQ(run(w, 10), 1);
  EXPECT_EQ(r_->tau(1, 0), 0.0);
  EXPECT_EQ(r_->nonConverged(1, 0), 0.0);
  // A p-value of -1 means not tested, which keeps it apart from a true p-value of 0. The estimates
  // themselves stay at 0.
  EXPECT_EQ(r_->tauP(1, 0), -1.0);
  EXPECT_EQ(r_->kP(1, 0), -1.0);
  EXPECT_EQ(r_->theta0P(1, 0), -1.0);
}

// ---------------------------------------------------------------- report

std::string pad(const std::string& text, int width) {
  // Right-aligns like a stream width: text longer than the field is kept whole. The clamp to 0
  // prevents a negative difference from turning into a huge unsigned length.
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}
std::string dash(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

pairdist::PairDistResults hand_results() {
  pairdist::PairDistResults r(3);
  // The three FST values cover the branches of the derived tables: 1 gives an infinite distance, a
  // negative value is shown as 0, and 0.5 goes through the formulas normally.
  r.fst(1, 0) = 1.0;
  r.fst(2, 0) = -0.1;
  r.fst(2, 1) = 0.5;
  r.va(1, 0) = 2.0;
  r.va(2, 0) = -0.2;
  r.va(2, 1) = 0.5;
  // The lower triangle is consistent with the rest: 4 - (1 + 2) / 2 = 2.5, 5 - (1 + 3) / 2 = 3 and
  // 6 - (2 + 3) / 2 = 3.5.
  const double diff[3][3] = {{1, 4, 5}, {2.5, 2, 6}, {3, 3.5, 3}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.pairDiff(i, j) = diff[i][j];
  r.dmusq(1, 0) = 1.5;
  r.dmusq(2, 0) = 2.25;
  r.tau(1, 0) = 0.5;
  r.tau(2, 1) = 1.25;
  r.nonConverged(2, 1) = 1;
  r.k(1, 0) = 0.25;
  r.k(2, 1) = 0.75;
  r.theta0(1, 0) = 2;
  return r;
}

class PairReport : public vs_test::LogFixture {
protected:
  void SetUp() override {
    LogFixture::SetUp();
    s_.PrintFstVals = 1;
    s_.PrintMissIntermatchs = 1;
    s_.ComputeDeltaMuSqr = 1;
    s_.UnequalPopSizeDiv = 1;
    s_.PrintConcestryCoeff = 1;
    s_.PrintSlatkinsDist = 1;
    s_.TestSignificancePairewiseFST = 0;
    s_.ComputeConventionalFST = 0;
    s_.ComputeDistanceMatrixAMOVA = 1;
    s_.DistanceMethodAMOVA = 0;
    // `xmlOutput` and the first distance name are globals, so they are saved here and put back in
    // TearDown. Entry 0 is the one replaced because the distance method is set to 0.
    xml_ = xmlOutput;
    xmlOutput = false;
    name_ = DistanceNames[0];
    DistanceNames[0] = "Pairwise difference";
  }
  void TearDown() override {
    DistanceNames[0] = name_;
    xmlOutput = xml_;
    LogFixture::TearDown();
  }
  // Fetches the citation text from the same function the program uses, so the expected report
  // follows any rewording of the references.
  static std::string cite(const char* key) {
    std::ostringstream os;
    References(os, key);
    return os.str();
  }
  settings s_;
  bool xml_ = false;
  my_string name_;
};

TEST_F(PairReport, ThreeSamplesEverySectionWithoutTests) {
  std::ostringstream doc;
  pairdist::write_report(hand_results(), {"A", "B", "C"}, s_, DNA, doc);
  std::string e;
  e += "\n" + std::string(86, '=') + "\n== Comparisons of pairs of population samples\n" + std::string(86, '=') + "\n";
  e += "\nList of labels for population samples used below:\n" + dash(49) + "\n";
  e += "Label  \tPopulation name\n-----  \t---------------\n  1:\tA\n  2:\tB\n  3:\tC\n";
  // FST
  e += "\n" + dash(24) + "\nPopulation pairwise FSTs\n" + dash(24) + "\n\n";
  e += "\nDistance method: Pairwise difference\n";
  // With a cell width w of 10, the first header takes 2w + 2 = 22 characters and each row label w
  // + 2 = 12.
  e += pad("1", 22) + pad("2", 10) + pad("3", 10) + "\n";
  e += pad("1", 12) + pad("0.00000", 10) + "\n";
  e += pad("2", 12) + pad("1.00000", 10) + pad("0.00000", 10) + "\n";
  e += pad("3", 12) + pad("-0.10000", 10) + pad("0.50000", 10) + pad("0.00000", 10) + "\n";
  // Pairwise differences (w becomes 11)
  e += "\n\n" + dash(39) + "\nPopulation average pairwise differences\n" + dash(40) + "\n";
  e += "\nAbove diagonal    : Average number of pairwise differences between populations (PiXY)";
  e += "\nDiagonal elements : Average number of pairwise differences within population (PiX)";
  e += "\nBelow diagonal    : Corrected average pairwise difference (PiXY-(PiX+PiY)/2)\n\n";
  e += "Distance method: Pairwise difference\n";
  e += pad("1", 24) + pad("2", 11) + pad("3", 11) + "\n";
  e += pad("1", 13) + pad("1.00000", 11) + pad("4.00000", 11) + pad("5.00000", 11) + "\n";
  e += pad("2", 13) + pad("2.50000", 11) + pad("2.00000", 11) + pad("6.00000", 11) + "\n";
  e += pad("3", 13) + pad("3.00000", 11) + pad("3.50000", 11) + pad("3.00000", 11) + "\n";
  // Delta mu-square: 2w + 12 = 34, w + 5 = 16, w + 7 = 18
  e += "\n\n" + dash(57) + "\nDelta mu-square distance between all pairs of populations\n" + dash(57) + "\n\n";
  e += pad("1", 34) + pad("2", 16) + pad("3", 16) + "\n";
  e += pad("1", 18) + pad("0.00000", 16) + "\n";
  e += pad("2", 18) + pad("1.50000", 16) + pad("0.00000", 16) + "\n";
  e += pad("3", 18) + pad("2.25000", 16) + pad("0.00000", 16) + pad("0.00000", 16) + "\n";
  // Divergence: 2w + 2 = 24, w = 11, w + 2 = 13; the pair (3,2) did not converge
  const std::string head = pad("1", 24) + pad("2", 11) + pad("3", 11) + "\n";
  const std::string star = "         *";
  const std::string note = "\nAn * denotes the cases where the estimation of divergence time did not converge\n";
  e += "\n\n" + dash(60) + "\nDivergence times allowing for unequal population sizes (tau)\n" + dash(60) + "\n\n";
  e += cite("Gaggiotti_Excoffier");
  e += "\n\n----------\ntau values\n----------\n\n" + head;
  e += pad("1", 13) + pad("0.00000", 11) + "\n";
  e += pad("2", 13) + pad("0.50000", 11) + pad("0.00000", 11) + "\n";
  // The star follows the cell of the pair that did not converge, before the diagonal cell. It
  // depends on the pair, not the value, so the same mark appears in the k and theta0 tables, even
  // beside a theta0 of 0.
  e += pad("3", 13) + pad("0.00000", 11) + pad("1.25000", 11) + star + pad("0.00000", 11) + "\n" + note;
  e += "\n\n" + dash(60) + "\nUnequal population sizes (k)\n" + dash(60) + "\n\n" + head;
  e += pad("1", 13) + pad("0.00000", 11) + "\n";
  e += pad("2", 13) + pad("0.25000", 11) + pad("0.00000", 11) + "\n";
  e += pad("3", 13) + pad("0.00000", 11) + pad("0.75000", 11) + star + pad("0.00000", 11) + "\n" + note;
  e += "\n\n" + dash(60) + "\nAncestral population sizes (theta0)\n" + dash(60) + "\n\n" + head;
  e += pad("1", 13) + pad("0.00000", 11) + "\n";
  e += pad("2", 13) + pad("2.00000", 11) + pad("0.00000", 11) + "\n";
  e += pad("3", 13) + pad("0.00000", 11) + pad("0.00000", 11) + star + pad("0.00000", 11) + "\n" + note;
  // Coancestry: -ln(1 - 0) is a negative zero; FST >= 1 "inf"; FST < 0 "0"
  e += "\n" + dash(51) + "\nMatrix of coancestry coefficients as t/M=-ln(1-FST)\n";
  e += "(M=N for haploid data, M=2N for diploid data)\n" + dash(51) + "\n\n" + cite("Reynolds_Weir_Cockerham") + head;
  e += pad("1", 13) + pad("-0.00000", 11) + "\n";
  e += pad("2", 13) + pad("inf", 11) + pad("-0.00000", 11) + "\n";
  // For FST = 0.5 the coancestry is -ln(0.5) = 0.69315; the linearised value further down is 0.5 /
  // 0.5 = 1.
  e += pad("3", 13) + pad("0", 11) + pad("0.69315", 11) + pad("-0.00000", 11) + "\n";
  // Linearised FST and M
  e += "\n\n" + dash(52) + "\nMatrix of Slatkin linearized FSTs as t/M=FST/(1-FST)\n";
  e += "(M=N for haploid data, M=2N for diploid data)\n" + dash(52) + "\n\n" + cite("Slatkin_1995") + head;
  e += pad("1", 13) + pad("0.00000", 11) + "\n";
  e += pad("2", 13) + pad("inf", 11) + pad("0.00000", 11) + "\n";
  e += pad("3", 13) + pad("0", 11) + pad("1.00000", 11) + pad("0.00000", 11) + "\n";
  e += "\n\n" + dash(66) + "\nMatrix of M values (M=Nm for haploid data, M=2Nm for diploid data)\n" + dash(66) + "\n\n";
  e += head + pad("1", 13) + "\n";
  // M is (1 - FST) / (2 FST): 0 for FST = 1, 0.5 for FST = 0.5, and "inf" for the negative FST.
  // This table has no diagonal cells, so the first row is a bare label.
  e += pad("2", 13) + pad("0.00000", 11) + "\n";
  e += pad("3", 13) + pad("inf", 11) + pad("0.50000", 11) + "\n\n";
  EXPECT_EQ(doc.str(), e);
}

TEST_F(PairReport, TestedTablesAndTheirWidths) {
  auto r = hand_results();
  r.numPermutations = 110;
  r.fstP(1, 0) = 0.01;
  r.fstPsd(1, 0) = 0.005;
  r.fstP(2, 0) = 0.5;
  // This p-value equals the significance level exactly and is expected as "-" below, so
  // significance requires p strictly less than the level.
  r.fstP(2, 1) = 0.05;
  r.piXYP(1, 0) = 0.2;
  r.correctedP(2, 1) = 0.3;
  s_.TestSignificancePairewiseFST = 1;
  s_.FSTSignifLevel = 0.05;
  s_.UnequalPopSizeDiv = 0;
  s_.PrintConcestryCoeff = s_.PrintSlatkinsDist = 0;
  std::ostringstream doc;
  pairdist::write_report(r, {"A", "B", "C"}, s_, DNA, doc);
  const std::string text = doc.str();
  std::string p = "\n\n------------\nFST P values\n------------\n\nNumber of permutations : 110\n\n";
  // A cell is 10 characters of p-value, 2 for "+-" and 6 for the deviation, hence columns of 18.
  p += pad("1", 24) + pad("2", 18) + pad("3", 18) + "\n";
  p += pad("1", 12) + "         " + "  *\n";
  p += pad("2", 12) + pad("0.01000", 10) + "+-" + "0.0050" + "         " + "  *\n";
  p += pad("3", 12) + pad("0.50000", 10) + "+-" + "0.0000" + pad("0.05000", 10) + "+-" + "0.0000" + "         " +
       "  *\n";
  p += "\n\n------------\nMatrix of significant Fst P values\nSignificance Level=0.0500\n------------\n\n";
  p += "Number of permutations : 110\n\n";
  p += pad("1", 22) + pad("2", 10) + pad("3", 10) + "\n";
  p += pad("1", 12) + pad(" ", 10) + pad("+", 10) + pad("-", 10) + "\n";
  p += pad("2", 12) + pad("+", 10) + pad(" ", 10) + pad("-", 10) + "\n";
  p += pad("3", 12) + pad("-", 10) + pad("-", 10) + pad(" ", 10) + "\n";
  EXPECT_NE(text.find(p), std::string::npos) << text;
  // The cell width grows by one from this table to the next, 12 then 13. Both omit the diagonal,
  // so rows start at sample 2 and the header stops at n - 1.
  std::string q = "\n\n-----------\nPXY P value\n-----------\n\n" + pad("1", 26) + pad("2", 12) + "\n\n";
  q += pad("2", 14) + pad("0.20000", 12) + "\n" + pad("3", 14) + pad("0.00000", 12) + pad("0.00000", 12) + "\n";
  q += "\n\n---------------------\nCorrected PXY P value\n---------------------\n\n" + pad("1", 28) + pad("2", 13) +
       "\n\n";
  q += pad("2", 15) + pad("0.00000", 13) + "\n" + pad("3", 15) + pad("0.00000", 13) + pad("0.30000", 13) + "\n";
  EXPECT_NE(text.find(q), std::string::npos) << text;
  // After both p-value tables w = 13: delta mu-square widths 38, 18, 20.
  EXPECT_NE(text.find(dash(57) + "\n\n" + pad("1", 38) + pad("2", 18) + pad("3", 18) + "\n" + pad("1", 20)),
            std::string::npos);
}

// The records of the eight batch files, with the linearised FST and M
// written (`printSlatkins`) or not.
TEST_F(PairReport, EightBatchRecords) {
  const auto dir = dir_;
  // The position in this array ties together the stream, its file name b0 to b7 and the index into
  // the returned texts.
  BatchStream* streams[8] = {&ofs_pairw_dist, &ofs_FST_dist, &ofs_varComp_dist, &ofs_pairw_diffs,
                             &ofs_tau_uneq,   &ofs_concest,  &ofs_slatkins,     &ofs_NM_vals};
  auto records = [&](int printSlatkins) {
    for (int i = 0; i < 8; ++i)
      *streams[i] = std::make_unique<std::ofstream>(dir / ("b" + std::to_string(i) + ".sum"));
    const int saved = _PAIRWISE_DIST_;
    _PAIRWISE_DIST_ = 1;
    const my_string input = settings::input_file;
    // The quote inside the name checks the escaping: in each record the name is enclosed in quotes
    // and the inner quote is doubled.
    settings::input_file = "pro\"j.arp";
    auto r = hand_results();
    r.numPermutations = 110;
    r.fstP(1, 0) = 0.01;
    r.piXYP(1, 0) = 0.2;
    r.tauP(1, 0) = -1;
    s_.TestSignificancePairewiseFST = 1;
    s_.PrintSlatkinsDist = printSlatkins;
    std::ostringstream doc;
    pairdist::write_report(r, {"A", "B", "C"}, s_, DNA, doc);
    _PAIRWISE_DIST_ = saved;
    settings::input_file = input;
    std::vector<std::string> got(8);
    for (int i = 0; i < 8; ++i) {
      // Destroying the stream flushes and closes the file, so this must come before the file is
      // read back.
      streams[i]->reset();
      std::ifstream in(dir / ("b" + std::to_string(i) + ".sum"));
      got[i] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return got;
  };
  std::vector<std::string> got = records(1);
  const std::string pre = "\"pro\"\"j.arp\"\t";
  EXPECT_EQ(got[0], pre + "0\t\n1\t0\t\n-0.1\t0.5\t0\t\np-Values matrix : No of permutations : 110\n\n0.01\t\n0\t0\t\n\n");
  EXPECT_EQ(got[1], pre + "0\t1\t0\t-0.1\t0.5\t0\t\n");
  // Each pair contributes two numbers, Va and the total variance recovered as Va / FST: 2 / 1 = 2,
  // -0.2 / -0.1 = 2 and 0.5 / 0.5 = 1. On the diagonal, where FST is 0, both are 0.
  EXPECT_EQ(got[2], pre + "0\t0\t2\t2\t0\t0\t-0.2\t2\t0.5\t1\t0\t0\t\n");
  EXPECT_EQ(got[3], pre + "1\t4\t5\t\n2.5\t2\t6\t\n3\t3.5\t3\t\n\n0.2\t\n0\t0\t\n\n0\t\n0\t0\t\n\n");
  // Tau comes first on a single line, then its p-values, then k and theta0 as triangles, each
  // followed by its own p-values. The -1 for not tested is written as it stands.
  EXPECT_EQ(got[4], pre + "0\t0.5\t0\t0\t1.25\t0\t\n\n-1\t\n0\t0\t\n0\t\n0.25\t0\t\n0\t0.75\t0\t\n\n0\t\n0\t0\t\n"
                          "0\t\n2\t0\t\n0\t0\t0\t\n\n0\t\n0\t0\t\n\n");
  EXPECT_EQ(got[5], pre + "-0\tinf\t-0\t0\t0.693147\t-0\t\n");
  EXPECT_EQ(got[6], pre + "0\tinf\t0\t0\t1\t0\t\n");
  EXPECT_EQ(got[7], pre + "0\tinf\t0.5\t\n");
  // Without them, the records that the project's path began end at once,
  // each a line of its own.
  got = records(0);
  // The coancestry record does not depend on `printSlatkins`, so it is unchanged from the first
  // pass.
  EXPECT_EQ(got[5], pre + "-0\tinf\t-0\t0\t0.693147\t-0\t\n");
  EXPECT_EQ(got[6], pre + "\n");
  EXPECT_EQ(got[7], pre + "\n");
}

}  // namespace
