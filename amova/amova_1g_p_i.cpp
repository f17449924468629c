// AMOVA of diploid populations forming one group, at the individual level:
// variance among populations (Va), among individuals within populations
// (Vb) and within individuals (Vc), with FST, FIS and FIT (Excoffier,
// Smouse and Quattro 1992; Weir 1996).
#include <climits>
#include <cmath>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/report.h"
#include "input/dmat.h"
#include "population/popbase.h"
#include "population/structure.h"

// Splits the variation into three levels and tests each component with its own permutation scheme.
// The tests share one index vector, so it is reloaded before each of them to start from the
// observed arrangement.
int Amova::AMOVA_1G_P_I() {
  const char* const name = "Amova::AMOVA_1G_P_I()";
  settings& s = *runSettings;
  if (s.stop_requested) return 0;
  amova_procedure::Run run(*this, name);
  const int P = static_cast<int>(populations.size());
  const double N = numUnits;
  const double nT = totalGeneCopies;
  // Three populations with 30 individuals give 2, 27 and 30 degrees of freedom, together 59, one
  // less than the 60 gene copies.
  dfA = P - 1;
  dfC = static_cast<int>(N);
  dfB = dfC - P;
  if (!run.dfs_defined({dfA, dfB, dfC})) return 0;

  load_HaplotypeIndexVector();
  compute_SSDWI();
  // Pair sum over all copies and the within-population sums per copy of
  // the current arrangement.
  auto pair_sums = [&](double& T2, double& W) {
    T2 = W = 0.0;
    for (int i = 0; i < P; ++i) {
      Population* p = populations[static_cast<std::size_t>(i)];
      T2 += p->ComputeSSDWP(*distMat);
      W += p->ssdWithinPerCopy;
      for (int j = i + 1; j < P; ++j) T2 += p->ComputeSSDAP(populations[static_cast<std::size_t>(j)], *distMat);
    }
  };
  double S = 0.0;
  for (const Population* p : populations) S += p->sampleSize * p->sampleSize;
  double T2 = 0.0, W = 0.0;
  pair_sums(T2, W);
  // T2 / nT is the total sum of squares. Taking off W leaves the part among populations, and W
  // less ssdWI leaves the part among individuals within them.
  ssdAP = T2 / nT - W;
  ssdWP = W - ssdWI;
  ssdTotal = ssdAP + ssdWP + ssdWI;
  msdA = ssdAP / dfA;
  msdB = ssdWP / dfB;
  msdC = ssdWI / dfC;
  // Counted in gene copies, not individuals: three samples of 20 copies give (60 - 1200 / 60) / 2
  // = 20.
  nCoef = (nT - S / nT) / dfA;
  sigmaC = msdC;
  sigmaB = (msdB - msdC) * 0.5;
  sigmaA = (msdA - msdB) / nCoef;
  // Components 0.2, 0.3 and 1.5 sum to 2.0, which gives FST = 0.1, FIT = 0.25 and FIS = 0.3 / 1.8
  // = 0.167. FIS has its own denominator and so needs its own zero check below.
  const double total = sigmaA + sigmaB + sigmaC;
  if (std::fabs(total) > 0) {
    sigmaTotal = total;
    fst = sigmaA / total;
    fit = (sigmaA + sigmaB) / total;
  } else {
    sigmaTotal = 1e-18;
    fst = fit = 0.0;
  }
  fis = std::fabs(sigmaB + sigmaC) > 0 ? sigmaB / (sigmaB + sigmaC) : 0.0;
  popFIS.assign(static_cast<std::size_t>(P), 0.0);
  if (s.PopSpecificFIS) observed_population_fis();

  run.report_head();
  run.row({" Among", " populations"}, dfA, 7, ssdAP, sigmaA, "Va", false);
  run.row({" Among", " individuals", " within", " populations"}, dfB, 7, ssdWP, sigmaB, "Vb", false);
  run.row({" Within", " individuals"}, dfC, 7, ssdWI, sigmaC, "Vc", true);
  run.total_and_indices(false, {{"FIS", fis}, {"FST", fst}, {"FIT", fit}});
  if (printResults && SumStat.wantGlobalFstat) {
    SumStat.storeFStatistic(TSumStat::FIS, fis);
    SumStat.storeFStatistic(TSumStat::FST, fst);
    SumStat.storeFStatistic(TSumStat::FIT, fit);
  }
  run.batch_first({double(dfA), double(dfB), double(dfC), 0, sigmaA, sigmaB, sigmaC, 0, fit, fst, fis, 0});
  if (s.PopSpecificFIS && numPermutations == 0) run.fis_table(popFIS, nullptr);
  if (results)
    results->set_amova_results(dfA, 0, sigmaA, dfB, ssdAP, sigmaB, dfC, ssdWP, sigmaC, 0, ssdWI, 0,
                               static_cast<int>(nT) - 1, ssdTotal, sigmaTotal, fst, 0, 0, fit, fis, 0, 0, 0, 0, 0,
                               nullptr, popFIS.data(), nullptr, P);

  // The components are named in the order they are tested: Vb, then Va, then Vc. The second batch
  // part is written between the last two.
  if (!run.prepare_tests({1, 0, 2})) return 1;
  if (N >= INT_MAX || (distMat && distMat->MatrixSize == INT_MAX)) {
    report(ERROR, "AMOVA_1G_P_I()", 3);
    return 0;
  }
  popFISTest.assign(static_cast<std::size_t>(P), 0.0);
  load_HaplotypeIndexVector();
  const bool countFis = s.PopSpecificFIS != 0;
  amova_procedure::ComponentTest vb;
  vb.component = 1;
  vb.observed = sigmaB;
  vb.firstLine = "Vb and FIS : P(rand. value > obs. value)  = ";
  vb.permute = [&] { return individuals_within_populations_test_value(dfB, dfC, countFis); };
  if (!run.run_test(vb)) return 0;
  if (results) results->pFIS = run.pValues[1];

  // The Vb test has rearranged the vector, so the observed order and its within-individual sum are
  // restored before the sum is copied for the Va test.
  load_HaplotypeIndexVector();
  compute_SSDWI();
  const double observedWI = ssdWI;
  const double n = nCoef;
  amova_procedure::ComponentTest va;
  va.component = 0;
  va.observed = sigmaA;
  va.firstLine = "Va and FST : P(rand. value > obs. value)  = ";
  va.fileExtra = 1;
  va.missingFile = ERROR;
  va.logBreak = true;
  va.permute = [&] {
    // Whole individuals change population, so the within-individual sum stays at observedWI and is
    // not recomputed. The counts must be redistributed before pair_sums(), or it would see the
    // previous arrangement. Sample sizes do not change either, which lets n be reused.
    PIAPWG();
    distribute_HaplotypeIndexVector();
    double t2 = 0.0, w = 0.0;
    pair_sums(t2, w);
    const double ap = t2 / nT - w;
    const double wp = w - observedWI;
    return (ap / dfA - wp / dfB) / n;
  };
  if (!run.run_test(va)) return 0;
  if (results) results->pFST = run.pValues[0];
  // The batch line carries the tests of Va and Vb only.
  run.batch_second();

  load_HaplotypeIndexVector();
  amova_procedure::ComponentTest vc;
  vc.component = 2;
  vc.observed = sigmaC;
  // FIT grows as the variance within individuals shrinks, so this test counts permuted values
  // below the observed one, unlike the other two.
  vc.lowerIsExtreme = true;
  vc.firstLine = "Vc and FIT : P(rand. value &lt; obs. value)  = ";
  vc.permute = [&] {
    PHAPWG();
    // The sum is read straight from the permuted vector, so no redistribution to the populations
    // is needed here.
    return within_individuals_of_vector() / dfC;
  };
  if (!run.run_test(vc)) return 0;
  if (results) results->pFIT = run.pValues[2];
  run.histogram({0, 1, 2});
  if (s.PopSpecificFIS) run.fis_after_tests(popFIS, popFISTest);
  return 1;
}
