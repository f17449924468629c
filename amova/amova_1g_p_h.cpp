// AMOVA of populations forming one group, on gene copies: variance among
// populations (Va) and within populations (Vb), FST and population-specific
// FST (Excoffier, Smouse and Quattro 1992; Weir and Hill 2002).
#include <algorithm>
#include <climits>
#include <iomanip>
#include <ostream>

#include "amova/amova.h"
#include "amova/amova_procedure.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/report.h"
#include "input/dmat.h"
#include "population/popbase.h"
#include "population/structure.h"

int Amova::AMOVA_1G_P_H() { return one_group_on_copies("Amova::AMOVA_1G_P_H()", false); }

int Amova::AMOVA_1G_P_IH() { return one_group_on_copies("Amova::AMOVA_1G_P_IH()", true); }

// Shared body of the two one-group designs on gene copies. The estimates are computed the same way
// for both, and `individuals` only selects the permutation scheme used in the test of Va.
int Amova::one_group_on_copies(const char* name, bool individuals) {
  amova_procedure::Run run(*this, name);
  settings& s = *runSettings;
  const int P = static_cast<int>(populations.size());
  const double N = numUnits;
  dfA = P - structure->nbGroups;
  dfB = static_cast<int>(N) - P;
  if (!run.dfs_defined({dfA, dfB})) return 0;

  ssdWP = 0.0;
  double T = 0.0;
  double sumSquaredSizes = 0.0;
  for (int i = 0; i < P; ++i) {
    Population* p = populations[static_cast<std::size_t>(i)];
    // T collects the pair sums inside and between populations, with the inner loop starting at i +
    // 1 so that each pair of populations enters once. ComputeSSDWP() has to run before
    // ssdWithinPerCopy is read, as in the order here.
    T += p->ComputeSSDWP(*distMat);
    ssdWP += p->ssdWithinPerCopy;
    sumSquaredSizes += p->sampleSize * p->sampleSize;
    for (int j = i + 1; j < P; ++j) T += p->ComputeSSDAP(populations[static_cast<std::size_t>(j)], *distMat);
  }
  ssdAP = T / N - ssdWP;
  ssdTotal = ssdWP + ssdAP;
  msdA = ssdAP / dfA;
  msdB = ssdWP / dfB;
  sigmaB = msdB;
  // Average sample size corrected for unequal samples. Sizes 10 and 20 with N = 30 give (30 - 500
  // / 30) / 1 = 13.33, below the plain mean of 15, while two samples of 10 give exactly 10.
  nCoef = (N - sumSquaredSizes / N) / dfA;
  sigmaA = (msdA - msdB) / nCoef;
  sigmaTotal = sigmaA + sigmaB;
  popFST.assign(static_cast<std::size_t>(P), 0.0);
  if (sigmaTotal != 0.0) {
    fst = sigmaA / sigmaTotal;
    if (s.PopSpecificFST)
      for (int i = 0; i < P; ++i) {
        const Population* p = populations[static_cast<std::size_t>(i)];
        // Same form as the global FST, but the pooled msdB is replaced by a term from this
        // population's own within sum, scaled by N over its sample size. It is filled only when
        // sigmaTotal is not zero, so the division is defined; otherwise the entries stay 0.
        popFST[static_cast<std::size_t>(i)] =
            (msdA - N * (p->ssdWithin / p->sampleSize) / dfB / p->sampleSize) / nCoef / sigmaTotal;
      }
  } else {
    fst = 0.0;
    // A tiny non-zero total replaces zero for later readers of sigmaTotal, after FST has been set
    // to 0 explicitly.
    sigmaTotal = 1e-18;
  }

  run.report_head();
  run.row({" Among", " populations"}, dfA, 7, ssdAP, sigmaA, "Va", false);
  run.row({" Within", " populations"}, dfB, 7, ssdWP, sigmaB, "Vb", true);
  run.total_and_indices(true, {{" Fixation Index      FST", fst}});
  if (printResults && SumStat.wantGlobalFstat) SumStat.storeFStatistic(TSumStat::FST, fst);
  run.batch_first({double(dfA), double(dfB), 0, 0, sigmaA, sigmaB, 0, 0, fst, 0, 0, 0});
  if (printResults && s.PopSpecificFST && s.result_stream) {
    std::ostream& os = *s.result_stream;
    int width = 10;
    // The name column grows to the longest name plus two, so a 14-character name widens it from 10
    // to 16 and the rules follow.
    for (const Population* p : populations) width = std::max(width, p->name.len() + 2);
    const std::string rule(static_cast<std::size_t>(width + 16), '-');
    os << "\n" << std::string(31, '-') << "\nPopulation specific FST indices\n" << rule << "\n";
    os << std::setw(6) << "Pop#" << std::setw(width) << "Name" << std::setw(10) << "FST\n" << rule << "\n";
    for (int i = 0; i < P; ++i)
      os << std::setw(6) << i + 1 << std::setw(width) << populations[static_cast<std::size_t>(i)]->name
         << std::setiosflags(std::ios::fixed) << std::setprecision(5) << std::setw(10)
         << popFST[static_cast<std::size_t>(i)] << "\n";
    os << rule << "\n\n";
  }
  if (results)
    results->set_amova_results(dfA, ssdAG, sigmaA, dfB, ssdAP, sigmaB, dfC, ssdWP, sigmaC, dfD, ssdWI, sigmaD,
                               static_cast<int>(totalGeneCopies) - 1, ssdTotal, sigmaTotal, fst, fsc, fct, fit, fis,
                               0, 0, 0, 0, 0, popFST.data(), nullptr, nullptr, P);

  if (!run.prepare_tests({0})) return 1;
  if (N >= INT_MAX || (distMat && distMat->MatrixSize == INT_MAX)) {
    report(ERROR, name, 3);
    return 0;
  }
  // Rewrites sigmaA as a linear function of the within sum alone. Permuting leaves ssdTotal
  // unchanged, so a new w gives the among sum as ssdTotal - w, and the pair sums between
  // populations need not be computed again.
  const double A = 1.0 / (dfA * nCoef);
  const double B = -1.0 / (dfB * nCoef);
  amova_procedure::ComponentTest va;
  va.component = 0;
  va.observed = sigmaA;
  va.workStep = 3.0;
  va.firstLine = "Va and FST : P(rand. value > obs. value)  = ";
  va.fileExtra = 1;
  va.permute = [&] {
    // With `individuals` set, the two copies of an individual move together; otherwise copies move
    // singly. within_after() also refreshes the counts before it returns the sum.
    const double w = within_after(individuals ? &Amova::PIAPWG : &Amova::PHAPWG);
    return A * (ssdTotal - w) + B * w;
  };
  if (!run.run_test(va)) return 0;
  if (results) results->pFST = run.pValues[0];
  run.finish({0});
  return 1;
}
