// AMOVA of populations in several groups, on gene copies: variance among
// groups (Va), among populations within groups (Vb) and within populations
// (Vc), with FCT, FSC and FST (Excoffier, Smouse and Quattro 1992).
#include <climits>
#include <cmath>
#include <ostream>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/report.h"
#include "input/dmat.h"
#include "population/popbase.h"
#include "population/structure.h"

// The flag changes only the permutation steps of the Vc and Vb tests (PHAPAG and PHAPWG here,
// PIAPAG and PIAPWG when true) and the order in which the indices are printed. The observed table
// is computed the same way for both designs.
int Amova::AMOVA_G_P_H() { return groups_on_copies("Amova::AMOVA_G_P_H()", false); }

int Amova::AMOVA_G_P_IH() { return groups_on_copies("Amova::AMOVA_G_P_IH()", true); }

namespace {

// The n coefficients of the unbalanced design from the group sums: `sumQ`
// is the sum over groups of (sum of their n_i^2) / N_g.
struct Coefficients {
  double n, n2, n3;
};
// Four populations of 5 copies in two equal groups give N = 20, sumQ = 5 + 5 = 10, sumSquaredSizes
// = 100 and sumSquaredGroups = 200. With dfA = 1 and dfB = 2, n = (20 - 10) / 2 = 5, n2 = 10 - 100
// / 20 = 5 and n3 = 20 - 200 / 20 = 10. Both degrees of freedom must be nonzero.
Coefficients coefficients(double N, double sumQ, double sumSquaredSizes, double sumSquaredGroups, int dfA, int dfB) {
  return {(N - sumQ) / dfB, (sumQ - sumSquaredSizes / N) / dfA, (N - sumSquaredGroups / N) / dfA};
}

}  // namespace

// Returns 1 when the observed analysis is done and no test is to run, or when all three tests end.
// It returns 0 on a zero d.f., on the size limit or when a test stops early.
int Amova::groups_on_copies(const char* name, bool individuals) {
  amova_procedure::Run run(*this, name);
  const int P = static_cast<int>(populations.size());
  const int G = structure->nbGroups;
  const double N = numUnits;
  dfA = G - 1;
  dfB = P - G;
  dfC = static_cast<int>(N) - P;
  if (!run.dfs_defined({dfA, dfB, dfC})) return 0;

  compute_SSDP();
  const double T = compute_total_SSD();
  double sumSquaredSizes = 0.0;
  ssdWP = 0.0;
  for (const Population* p : populations) {
    sumSquaredSizes += p->sampleSize * p->sampleSize;
    ssdWP += p->ssdWithinPerCopy;
  }
  // Group sums of the current arrangement: pair sums over each group's
  // populations, its size, and the sums of the coefficients.
  auto group_sums = [&](double& R, double& sumQ, double& sumSquaredGroups) {
    // Besides its three outputs this overwrites groupSizes and groupSSD, so after the Va test both
    // describe the last permuted grouping.
    R = sumQ = sumSquaredGroups = 0.0;
    for (std::size_t g = 0; g < groupPopulations.size(); ++g) {
      const std::vector<Population*>& members = groupPopulations[g];
      double size = 0.0;
      double q = 0.0;
      double pairs = 0.0;
      for (std::size_t i = 0; i < members.size(); ++i) {
        size += members[i]->sampleSize;
        q += members[i]->sampleSize * members[i]->sampleSize;
        // The sum of a population with itself enters once, and each pair of different populations
        // once, through j > i.
        pairs += popPairSums(members[i]->sampleIndex, members[i]->sampleIndex);
        for (std::size_t j = i + 1; j < members.size(); ++j)
          pairs += popPairSums(members[i]->sampleIndex, members[j]->sampleIndex);
      }
      groupSizes[g] = size;
      // An empty group adds 0 instead of dividing 0 by 0.
      groupSSD[g] = size > 0 ? pairs / size : 0.0;
      R += groupSSD[g];
      sumQ += size > 0 ? q / size : 0.0;
      sumSquaredGroups += size * size;
    }
  };
  double R = 0.0, sumQ = 0.0, sumSquaredGroups = 0.0;
  group_sums(R, sumQ, sumSquaredGroups);
  // The three sums telescope: adding ssdAG, ssdAP and ssdWP gives back T / N.
  ssdAP = R - ssdWP;
  ssdAG = T / N - R;
  ssdTotal = ssdAG + ssdAP + ssdWP;
  const Coefficients c = coefficients(N, sumQ, sumSquaredSizes, sumSquaredGroups, dfA, dfB);
  nCoef = c.n;
  nCoef2 = c.n2;
  nCoef3 = c.n3;
  msdA = ssdAG / dfA;
  msdB = ssdAP / dfB;
  msdC = ssdWP / dfC;
  sigmaC = msdC;
  sigmaB = (msdB - msdC) / nCoef;
  // Solves msdA = sigmaC + n2 * sigmaB + n3 * sigmaA, so sigmaB must come first. With mean squares
  // 30, 10 and 2 and coefficients 5, 5 and 10, sigmaB = 8 / 5 = 1.6 and sigmaA = (30 - 2 - 8) / 10
  // = 2.
  sigmaA = (msdA - msdC - nCoef2 * sigmaB) / nCoef3;
  sigmaTotal = sigmaA + sigmaB + sigmaC;
  if (std::fabs(sigmaTotal) > 0) {
    fct = sigmaA / sigmaTotal;
    fst = (sigmaA + sigmaB) / sigmaTotal;
  } else {
    fct = fst = 0.0;
    // Run::row divides by sigmaTotal for the percentages, so it must not stay zero.
    sigmaTotal = 1e-18;
  }
  fsc = std::fabs(sigmaB + sigmaC) > 0 ? sigmaB / (sigmaB + sigmaC) : 0.0;

  run.report_head();
  run.row({" Among", " groups"}, dfA, 12, ssdAG, sigmaA, "Va", false);
  run.row({" Among", " populations", " within", " groups"}, dfB, 12, ssdAP, sigmaB, "Vb", false);
  run.row({" Within", " populations"}, dfC, 7, ssdWP, sigmaC, "Vc", true);
  if (individuals)
    run.total_and_indices(false, {{"FST", fst}, {"FSC", fsc}, {"FCT", fct}});
  else
    run.total_and_indices(false, {{"FSC", fsc}, {"FST", fst}, {"FCT", fct}});
  if (printResults && SumStat.wantGlobalFstat) {
    SumStat.storeFStatistic(TSumStat::FSC, fsc);
    SumStat.storeFStatistic(TSumStat::FST, fst);
    SumStat.storeFStatistic(TSumStat::FCT, fct);
  }
  // The zeros keep the places that the individual-level design uses for its fourth d.f., Vd and
  // FIS.
  run.batch_first({double(dfA), double(dfB), double(dfC), 0, sigmaA, sigmaB, sigmaC, 0, fct, fsc, fst, 0});
  if (results)
    results->set_amova_results(dfA, ssdAG, sigmaA, dfB, ssdAP, sigmaB, dfC, ssdWP, sigmaC, dfD, ssdWI, sigmaD,
                               static_cast<int>(totalGeneCopies) - 1, ssdTotal, sigmaTotal, fst, fsc, fct, fit, fis,
                               0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0);

  if (!run.prepare_tests({2, 1, 0})) return 1;
  if (N >= INT_MAX || (distMat && distMat->MatrixSize == INT_MAX)) {
    report(MEMORY, name, 0);
    return 0;
  }
  amova_procedure::ComponentTest vc;
  vc.component = 2;
  vc.observed = sigmaC;
  // Differences among populations lower the variance within them, so small permuted values count
  // against the null hypothesis. Dividing by dfC puts them on the scale of sigmaC.
  vc.lowerIsExtreme = true;
  vc.firstLine = "Vc and FST : P(rand. value &lt; obs. value)  = ";
  vc.permute = [&] { return within_after(individuals ? &Amova::PIAPAG : &Amova::PHAPAG) / dfC; };
  if (!run.run_test(vc)) return 0;
  if (results) results->pFST = run.pValues[2];

  load_HaplotypeIndexVector();
  // These factors expand (msdB - msdC) / nCoef. R stays at its observed value because exchanges
  // within groups leave the group sums alone. With R = 60, w = 40, dfB = 2, dfC = 16 and nCoef =
  // 5, the result is 20 * 0.1 - 40 / 80 = 1.5.
  const double bFactor = 1.0 / (dfB * nCoef);
  const double cFactor = 1.0 / (dfC * nCoef);
  amova_procedure::ComponentTest vb;
  vb.component = 1;
  vb.observed = sigmaB;
  vb.firstLine = "Vb and FSC : P(rand. value > obs. value)  = ";
  vb.permute = [&] {
    const double w = within_after(individuals ? &Amova::PIAPWG : &Amova::PHAPWG);
    return (R - w) * bFactor - w * cFactor;
  };
  if (!run.run_test(vb)) return 0;
  if (results) results->pFSC = run.pValues[1];

  load_HaplotypeIndexVector();
  amova_procedure::ComponentTest va;
  va.component = 0;
  va.observed = sigmaA;
  va.firstLine = "Va and FCT : P(rand. value > obs. value)  = ";
  va.fileExtra = 2;
  // Populations move whole, so ssdWP, ssdTotal and sumSquaredSizes hold, while group sizes change
  // and the coefficients must be recomputed. The return value is the sigmaA formula above with
  // sigmaB substituted. It overwrites the nCoef fields, which is why this test comes after Vb.
  va.permute = [&] {
    PPAG();
    distribute_populations();
    double x = 0.0, q = 0.0, g2 = 0.0;
    group_sums(x, q, g2);
    const Coefficients k = coefficients(N, q, sumSquaredSizes, g2, dfA, dfB);
    nCoef = k.n;
    nCoef2 = k.n2;
    nCoef3 = k.n3;
    return (ssdTotal - x) / (nCoef3 * dfA) - nCoef2 * (x - ssdWP) / (dfB * nCoef * nCoef3) +
           (nCoef2 - nCoef) * ssdWP / (dfC * nCoef * nCoef3);
  };
  if (!run.run_test(va)) return 0;
  if (results) results->pFCT = run.pValues[0];
  run.finish({0, 1, 2});
  return 1;
}
