// AMOVA of one diploid population at the individual level: variance among
// individuals (Va) and within individuals (Vb), with FIS (Excoffier, Smouse
// and Quattro 1992; Weir 1996).
#include <climits>
#include <cmath>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/report.h"
#include "input/dmat.h"
#include "population/popbase.h"

// Partitions the pair sums of a single population into a part among individuals and a part within
// them, reports the estimates, then tests Va by permutation. It returns 0 when the degrees of
// freedom are undefined or a test stops, and 1 otherwise.
int Amova::AMOVA_1G_1P_I() {
  const char* const name = "Amova::AMOVA_1G_1P_I()";
  settings& s = *runSettings;
  amova_procedure::Run run(*this, name);
  const int P = static_cast<int>(populations.size());
  const double N = numUnits;
  // Ten individuals give dfB = 10 and dfA = 9, together 19, one less than their 20 gene copies.
  dfB = static_cast<int>(N);
  dfA = dfB - 1;
  if (!run.dfs_defined({dfA, dfB}) || P < 1) return 0;
  Population* const only = populations[0];

  load_HaplotypeIndexVector();
  ssdWI = compute_SSDWI();
  const double W = only->SSDWP_div_freq(*distMat);
  // W holds all variation inside the population, so removing the within-individual part leaves the
  // part among individuals.
  ssdWP = W - ssdWI;
  ssdTotal = ssdWP + ssdWI;
  msdA = ssdWP / dfA;
  msdB = ssdWI / dfB;
  sigmaB = msdB;
  // The half reflects the two gene copies per individual. With msdA = 3 and msdB = 2, sigmaA is
  // 0.5 and FIS is 0.5 / 2.5 = 0.2. When msdA is below msdB, both turn negative.
  sigmaA = (msdA - msdB) * 0.5;
  sigmaTotal = sigmaA + sigmaB;
  if (sigmaTotal == 0.0) sigmaTotal = 1e-18;
  fis = std::fabs(sigmaA + sigmaB) > 0 ? sigmaA / (sigmaA + sigmaB) : 0.0;
  popFIS.assign(static_cast<std::size_t>(P), 0.0);
  if (s.PopSpecificFIS) observed_population_fis();

  run.report_head();
  run.row({" Among", " individuals"}, dfA, 7, ssdWP, sigmaA, "Va", true);
  run.row({" Within", " individuals"}, dfB, 7, ssdWI, sigmaB, "Vb", true);
  run.total_and_indices(true, {{" Fixation Index     FIS", fis}});
  if (printResults && SumStat.wantGlobalFstat) SumStat.storeFStatistic(TSumStat::FIS, fis);
  run.batch_first({double(dfA), double(dfB), 0, 0, sigmaA, sigmaB, 0, 0, fis, 0, 0, 0});
  if (s.PopSpecificFIS && numPermutations == 0) run.fis_table(popFIS, nullptr);
  if (results)
    results->set_amova_results(dfA, 0, sigmaA, dfB, 0, sigmaB, 0, ssdWP, 0, 0, ssdWI, 0,
                               static_cast<int>(totalGeneCopies) - 1, ssdTotal, sigmaTotal, 0, 0, 0, 0, fis, 0, 0,
                               0, 0, 0, nullptr, popFIS.data(), nullptr, P);

  // The estimates are already reported and stored here, so having no tests to run still counts as
  // a completed analysis.
  if (!run.prepare_tests({0})) return 1;
  if (N >= INT_MAX || (distMat && distMat->MatrixSize == INT_MAX)) {
    report(MEMORY, name, 0);
    return 0;
  }
  // The permutations count into this vector, so it must start at zero; popFIS keeps the observed
  // values for comparison.
  popFISTest.assign(static_cast<std::size_t>(P), 0.0);
  const bool countFis = s.PopSpecificFIS != 0;
  amova_procedure::ComponentTest va;
  va.component = 0;
  va.observed = sigmaA;
  va.workStep = 3.0;
  va.firstLine = "Va and FIS : P(rand. value > obs. value)  = ";
  va.fileExtra = 1;
  va.permute = [&] { return individuals_within_populations_test_value(dfA, dfB, countFis); };
  if (!run.run_test(va)) return 0;
  if (results) results->pFIS = run.pValues[0];
  run.finish({0});
  if (s.PopSpecificFIS) run.fis_after_tests(popFIS, popFISTest);
  return 1;
}
