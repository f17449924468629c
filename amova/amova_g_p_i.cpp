// AMOVA of diploid populations in several groups at the individual level:
// variance among groups (Va), among populations within groups (Vb), among
// individuals within populations (Vc) and within individuals (Vd), with
// FCT, FSC, FIS and FIT (Excoffier, Smouse and Quattro 1992; Weir 1996).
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

namespace {

// What the group level gives for one membership of populations in groups.
struct GroupLevel {
  double B = 0.0;        // sum over groups of their pair sums per copy
  double n = 0.0;        // n, n' and n'' of the unbalanced design
  double n2 = 0.0;
  double n3 = 0.0;
};

}  // namespace

// The sample sizes count gene copies while N counts individuals, hence the factors 2N. The d.f.
// add up to 2N - 1: with 3 groups, 8 populations and 100 individuals they are 2 + 5 + 92 + 100 =
// 199.
int Amova::AMOVA_G_P_I() {
  const char* const name = "Amova::AMOVA_G_P_I()";
  amova_procedure::Run run(*this, name);
  settings& s = *runSettings;
  const int P = static_cast<int>(populations.size());
  const int G = structure->nbGroups;
  const double N = numUnits;
  const double nT = totalGeneCopies;
  dfD = static_cast<int>(N);
  dfA = G - 1;
  dfB = P - G;
  dfC = dfD - P;
  // Every d.f. divides below: a zero one (samples of one individual each)
  // is an ill-defined structure, as in the other designs.
  if (!run.dfs_defined({dfA, dfB, dfC, dfD})) return 0;

  compute_SSDP();
  totalPairSum = compute_total_SSD();
  load_HaplotypeIndexVector();
  compute_SSDWI();
  // W still contains the variation within individuals. ssdWI is subtracted from it later to leave
  // the part among individuals.
  double W = 0.0;
  for (const Population* p : populations) W += p->ssdWithinPerCopy;
  // The group quantities of the current membership, from the pair sums.
  auto group_level = [&]() {
    // Called once for the observed grouping and then for every Va permutation. Each call also
    // overwrites groupSizes and groupSSD.
    GroupLevel r;
    double n = 2.0 * N;
    double n2 = 0.0;
    double sumGroupsSquared = 0.0;
    for (std::size_t g = 0; g < groupPopulations.size(); ++g) {
      const std::vector<Population*>& members = groupPopulations[g];
      double ng = 0.0;
      for (const Population* p : members) ng += p->sampleSize;
      groupSizes[g] = ng;
      sumGroupsSquared += ng * ng;
      double sg = 0.0;
      double pairs = 0.0;
      for (std::size_t i = 0; i < members.size(); ++i) {
        const double np = members[i]->sampleSize;
        sg += np * np;
        // Equals np^2 / ng - np^2 / 2N, with dfD standing for N. For np = 10, ng = 20 and 2N = 40
        // it is 100 * 20 / (20 * 40) = 2.5, the same as 5 - 2.5.
        n2 += np * np * (2.0 * dfD - ng) / (ng * 2.0 * dfD);
        pairs += popPairSums(members[i]->sampleIndex, members[i]->sampleIndex);
        for (std::size_t j = i + 1; j < members.size(); ++j)
          pairs += popPairSums(members[i]->sampleIndex, members[j]->sampleIndex);
      }
      n -= ng > 0 ? sg / ng : 0.0;
      groupSSD[g] = ng > 0 ? pairs / ng : 0.0;
      r.B += groupSSD[g];
    }
    // Four populations of 10 copies in two equal groups give n = (40 - 10 - 10) / 2 = 10, n2 = 4 *
    // 2.5 / 1 = 10 and n3 = (40 - 800 / 40) / 1 = 20.
    r.n = n / dfB;
    r.n2 = n2 / dfA;
    r.n3 = (2.0 * N - sumGroupsSquared / (2.0 * N)) / dfA;
    return r;
  };
  const GroupLevel observed = group_level();
  // The four sums of squares telescope to totalPairSum / nT, so an error in one level shifts its
  // neighbour and does not show in ssdTotal.
  ssdAG = totalPairSum / nT - observed.B;
  ssdAP = observed.B - W;
  ssdWP = W - ssdWI;
  ssdTotal = ssdAG + ssdAP + ssdWP + ssdWI;
  msdA = ssdAG / dfA;
  msdB = ssdAP / dfB;
  msdC = ssdWP / dfC;
  msdD = ssdWI / dfD;
  nCoef = observed.n;
  nCoef2 = observed.n2;
  nCoef3 = observed.n3;
  sigmaD = msdD;
  // An individual holds two copies, so msdC = sigmaD + 2 * sigmaC. Mean squares of 3 and 2 give
  // sigmaC = 0.5. The value is negative when individuals vary more inside than among themselves.
  sigmaC = (msdC - msdD) * 0.5;
  sigmaB = (msdB - msdC) / nCoef;
  // msdC already carries sigmaD + 2 * sigmaC, so subtracting it removes both lower levels at once.
  sigmaA = (msdA - msdC - nCoef2 * sigmaB) / nCoef3;
  sigmaTotal = sigmaA + sigmaB + sigmaC + sigmaD;
  if (sigmaTotal != 0.0) {
    fct = sigmaA / sigmaTotal;
    fit = (sigmaA + sigmaB + sigmaC) / sigmaTotal;
    fsc = sigmaB / (sigmaB + sigmaC + sigmaD);
  } else {
    fct = fsc = fit = 0.0;
    sigmaTotal = 1e-18;
  }
  // FIS has its own test for a zero denominator, since sigmaC + sigmaD can differ from zero even
  // when the four components cancel to a zero total.
  fis = std::fabs(sigmaC + sigmaD) > 0 ? sigmaC / (sigmaC + sigmaD) : 0.0;
  // Sized to P even when no population indices are asked for, because its data pointer goes to the
  // results record together with the count P.
  popFIS.assign(static_cast<std::size_t>(P), 0.0);
  if (s.PopSpecificFIS) observed_population_fis();

  run.report_head();
  run.row({" Among", " groups"}, dfA, 12, ssdAG, sigmaA, "Va", false);
  run.row({" Among", " populations", " within", " groups"}, dfB, 12, ssdAP, sigmaB, "Vb", false);
  run.row({" Among", " individuals", " within", " populations"}, dfC, 7, ssdWP, sigmaC, "Vc", true);
  run.row({" Within", " individuals"}, dfD, 7, ssdWI, sigmaD, "Vd", true);
  run.total_and_indices(false, {{"FIS", fis}, {"FSC", fsc}, {"FCT", fct}, {"FIT", fit}});
  if (printResults && SumStat.wantGlobalFstat) {
    SumStat.storeFStatistic(TSumStat::FIS, fis);
    SumStat.storeFStatistic(TSumStat::FCT, fct);
    SumStat.storeFStatistic(TSumStat::FSC, fsc);
    SumStat.storeFStatistic(TSumStat::FIT, fit);
  }
  // The index columns run FIT, FCT, FSC, FIS here, while the design on gene copies writes FCT,
  // FSC, FST and a zero. A reader of the batch file has to know the design.
  run.batch_first({double(dfA), double(dfB), double(dfC), double(dfD), sigmaA, sigmaB, sigmaC, sigmaD, fit, fct,
                   fsc, fis});
  // Without permutations the table is printed at once and has no P-value column. Otherwise it
  // waits for fis_after_tests.
  if (s.PopSpecificFIS && numPermutations == 0) run.fis_table(popFIS, nullptr);
  if (results)
    results->set_amova_results(dfA, ssdAG, sigmaA, dfB, ssdAP, sigmaB, dfC, ssdWP, sigmaC, dfD, ssdWI, sigmaD,
                               static_cast<int>(nT) - 1, ssdTotal, sigmaTotal, fst, fsc, fct, fit, fis, 0, 0, 0, 0,
                               0, nullptr, popFIS.data(), nullptr, P);

  // The tests run from the lowest level up to Va, which must be last because it overwrites the
  // group sums and coefficients that the Vb test reads.
  if (!run.prepare_tests({3, 2, 1, 0})) return 1;
  if (N >= INT_MAX || (distMat && distMat->MatrixSize == INT_MAX)) return 0;

  amova_procedure::ComponentTest vd;
  vd.component = 3;
  vd.observed = sigmaD;
  // Any structure above the individual lowers the variance within individuals, so low permuted
  // values are the extreme ones.
  vd.lowerIsExtreme = true;
  vd.firstLine = "Vd and FIT : P(rand. value &lt; obs. value)  = ";
  vd.permute = [&] {
    PHAPAG();
    return within_individuals_of_vector() / dfD;
  };
  if (!run.run_test(vd)) return 0;
  if (results) results->pFIT = run.pValues[3];

  log_stream() << "\t\tPermuting Haplotypes among Individuals Within Populations. ... \n";
  // Holds counts during the Vc test. They become proportions only in fis_after_tests.
  popFISTest.assign(static_cast<std::size_t>(P), 0.0);
  load_HaplotypeIndexVector();
  amova_procedure::ComponentTest vc;
  vc.component = 2;
  vc.observed = sigmaC;
  vc.firstLine = "Vc and FIS : P(rand. value > obs. value)  = ";
  const bool countFis = s.PopSpecificFIS != 0;
  vc.permute = [&] { return individuals_within_populations_test_value(dfC, dfD, countFis); };
  if (!run.run_test(vc)) return 0;
  if (results) results->pFIS = run.pValues[2];

  load_HaplotypeIndexVector();
  // groupSSD still holds the observed grouping here, so R equals observed.B. Running the Va test
  // earlier would break this.
  double R = 0.0;
  for (const double g : groupSSD) R += g;
  // The Vc test left its last permuted sum in ssdWI.
  const double observedWI = compute_SSDWI();
  amova_procedure::ComponentTest vb;
  vb.component = 1;
  vb.observed = sigmaB;
  vb.firstLine = "Vb and FSC : P(rand. value > obs. value)  = ";
  // Expands (msdB - msdC) / nCoef with R and the sum within individuals held at their observed
  // values, so only w varies. With R = 60, w = 40, observedWI = 22, dfB = 2, dfC = 18 and nCoef =
  // 10, it gives 20 / 20 - 18 / 180 = 0.9.
  vb.permute = [&] {
    const double w = within_after(&Amova::PIAPWG);
    return (R - w) / (dfB * nCoef) - (w - observedWI) / (dfC * nCoef);
  };
  if (!run.run_test(vb)) return 0;
  if (results) results->pFSC = run.pValues[1];

  load_HaplotypeIndexVector();
  compute_SSDP();
  amova_procedure::ComponentTest va;
  va.component = 0;
  va.observed = sigmaA;
  va.firstLine = "Va and FCT : P(rand. value > obs. value)  = ";
  va.fileExtra = 2;
  const double observedWP = ssdWP;
  // Regrouping whole populations leaves W and observedWP unchanged. Substituting sigmaB into the
  // sigmaA formula gathers the msdC terms into the last one, msdC * (nCoef2 / nCoef - 1) / nCoef3.
  // ssdAG, ssdAP and the coefficients are overwritten and keep the last permuted values, so the
  // observed table has to be printed and stored before this point.
  va.permute = [&] {
    PPAG();
    distribute_populations();
    const GroupLevel k = group_level();
    ssdAG = totalPairSum / nT - k.B;
    ssdAP = k.B - W;
    nCoef = k.n;
    nCoef2 = k.n2;
    nCoef3 = k.n3;
    return ssdAG / (dfA * nCoef3) - nCoef2 * ssdAP / (nCoef3 * nCoef * dfB) +
           observedWP * (nCoef2 / nCoef - 1.0) / (dfC * nCoef3);
  };
  if (!run.run_test(va)) return 0;
  if (results) results->pFCT = run.pValues[0];
  run.finish({0, 1, 2, 3});
  if (s.PopSpecificFIS) run.fis_after_tests(popFIS, popFISTest);
  return 1;
}
