// Hardy-Weinberg exact test of a sample's genotypes, locus by locus and on
// whole haplotypes when the phase is known, with the heterozygosities.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/settings.h"
#include "input/alldb.h"
#include "stats/exact_chain.h"
#include "stats/hw_exact.h"
#include "population/popbase.h"

namespace {

// A null pointer counts as missing, but an allele with a null name counts as present. The test
// reads just the first character of the name, so with '?' as the symbol both "?" and "?12" are
// missing.
bool missing_allele(const TAllele* a, char missing) { return !a || (!a->name.is_null() && a->name[0] == missing); }

// The allele of a record's chromosome at a locus; null when the list is too short.
const TAllele* allele_at(const TPhenotype& p, std::size_t chromosome, int locus) {
  const TPopHaplotype* list = p.alleles[chromosome].get();
  return list && locus < list->num_loci() ? list->allele(locus) : nullptr;
}

// Class index of an allele list among the listed ones, -1 when absent.
int haplotype_class(const std::vector<const TPopHaplotype*>& classes, const TPopHaplotype* h) {
  // Haplotypes are compared by content, so two records holding separate but equal lists fall into
  // one class. A null h matches nothing and gives -1; the listed pointers are dereferenced and
  // must not be null.
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (h && *classes[i] == *h) return static_cast<int>(i);
  return -1;
}

const std::string dashes72(72, '-');

}  // namespace

void Population::clear_table() { table.clear(); }

// Takes the locus in d[1], or a negative value for whole haplotypes, and puts the number of
// classes in d[0]. A first pass gives each chromosome a class, and a second adds up the genotype
// counts once the size is known. On an error d[0] keeps its old value. The steps of both tests
// change this table in place, so it must be rebuilt before another test.
bool Population::make_hw_table(std::array<int, 2>& d) {
  // Reset before any exit, because make_all_hw reads the flag after the test to choose what to
  // print.
  monomorphic = 0;
  clear_table();
  const int locus = d[1];
  const char missing = profile.MissingData;
  // Class of each chromosome of each record, -1 for a record left out.
  std::vector<std::pair<int, int>> classOf;
  int k = 0;
  try {
    classOf.reserve(static_cast<std::size_t>(phenotypes.count()));
    if (locus >= 0) {
      std::vector<const TAllele*> classes;
      // Alleles are matched by pointer, not by name, and numbered in the order they are first met.
      auto index = [&classes](const TAllele* a) {
        const auto it = std::find(classes.begin(), classes.end(), a);
        if (it != classes.end()) return static_cast<int>(it - classes.begin());
        classes.push_back(a);
        return static_cast<int>(classes.size()) - 1;
      };
      for (int r = 0; r < phenotypes.count(); ++r) {
        const TPhenotype& p = *phenotypes.items[r];
        // A list too short for the locus is an error that ends the build, whereas a missing allele
        // below merely leaves its record out.
        if (!p.alleles[0] || !p.alleles[1] || p.alleles[0]->num_loci() <= locus || p.alleles[1]->num_loci() <= locus) {
          report(ERROR, my_string("Population::make_hw_table() "), 60);
          return false;
        }
        const TAllele* a = allele_at(p, 0, locus);
        const TAllele* b = allele_at(p, 1, locus);
        if (missing_allele(a, missing) || missing_allele(b, missing)) {
          // One missing allele drops the whole genotype. The placeholder keeps classOf in step
          // with the record index used by the second pass, and since neither allele has been
          // numbered yet, a dropped record adds no class.
          classOf.emplace_back(-1, -1);
          continue;
        }
        // The first allele is numbered in its own statement, so the class order does not hang on
        // the order in which arguments are evaluated.
        const int ia = index(a);
        classOf.emplace_back(ia, index(b));
      }
      k = static_cast<int>(classes.size());
    } else {
      std::vector<const TPopHaplotype*> classes;
      auto index = [&classes](const TPopHaplotype* h) {
        const int i = haplotype_class(classes, h);
        if (i >= 0) return i;
        classes.push_back(h);
        return static_cast<int>(classes.size()) - 1;
      };
      for (int r = 0; r < phenotypes.count(); ++r) {
        const TPhenotype& p = *phenotypes.items[r];
        if (!p.alleles[0] || !p.alleles[1]) {
          report(ERROR, my_string("Population::make_hw_table() "), 60);
          return false;
        }
        // Missing symbols are not looked for in this branch: a haplotype that contains one forms a
        // class like any other.
        const int ia = index(p.alleles[0].get());
        classOf.emplace_back(ia, index(p.alleles[1].get()));
      }
      k = static_cast<int>(classes.size());
    }
    // With fewer than two classes nothing can be exchanged. A single locus is flagged monomorphic
    // and gives false; haplotypes give true with d[0] at 0 and an empty table, so callers must
    // check d[0] as well as the result.
    if (k < 2) {
      d[0] = 0;
      if (locus >= 0) monomorphic = 1;
      return locus < 0;
    }
    table.assign(static_cast<std::size_t>(k) + 2, std::vector<int>(static_cast<std::size_t>(k) + 2, 0));
  } catch (const std::bad_alloc&) {
    table.clear();
    report(MEMORY, my_string("Population::make_hw_table()"), 0);
    return false;
  }
  for (int r = 0; r < phenotypes.count(); ++r) {
    const auto [a, b] = classOf[static_cast<std::size_t>(r)];
    if (a < 0) continue;
    // Just the upper triangle is filled, with the smaller class as the row. A record of classes 3
    // and 1 with count 2 adds 2 to table[1][3], and homozygotes go on the diagonal.
    table[static_cast<std::size_t>(std::min(a, b))][static_cast<std::size_t>(std::max(a, b))] +=
        static_cast<int>(phenotypes.items[r]->count);
  }
  d[0] = k;
  return true;
}

double Population::swap_in_table2(std::array<int, 2>& d, long& seed) {
  // With too few classes or no table built, the step leaves everything as it is and returns 1.
  if (d[0] < 2 || static_cast<int>(table.size()) < d[0]) return 1.0;
  return hw_swap_step(table, d[0], seed);
}

// Runs one continuous chain from the observed table. It returns the P-value, 1 when the table
// cannot be built or has too few classes, and -1000 when the user stops the run, in which case sd
// and stepsDone stay 0.
double Population::make_hw_test2(const long& chainLength, double& cleared, settings& s, long& stepsDone,
                                 std::array<int, 2>& d, double& sd) {
  cleared = 0.0;
  stepsDone = 0;
  sd = 0.0;
  if (!make_hw_table(d)) {
    clear_table();
    return 1.0;
  }
  const ChainLayout layout = chain_layout(chainLength);
  if (d[0] < 2 || layout.batches < 1) {
    // The chain is skipped, but its full length is credited so that the progress count still moves
    // on.
    settings::global_work_done += static_cast<double>(chainLength);
    clear_table();
    return 1.0;
  }
  // The seed starts from 1 at each call and is carried from step to step by reference.
  long seed = 1;
  ChainControl control;
  control.dememorisation = s.MarkovChainDememorisationStepsHW;
  control.tolerance = 1e-6;
  control.everyBatchRound = [&layout]() {
    settings::global_work_done += 0.001 * static_cast<double>(layout.batches);
    settings::print_message();
  };
  control.stop = [&s]() { return s.stop_requested != 0; };
  const ChainResult r = run_chain(layout, [this, &d, &seed]() { return swap_in_table2(d, seed); }, control);
  // The table has been altered by the swaps and no longer shows the sample, so it is dropped
  // before the stop check and on both ways out.
  clear_table();
  if (r.stopped) return -1000.0;
  sd = r.sd;
  stepsDone = r.steps;
  return r.P;
}

// Works as make_hw_test2 does, but in batches that each rebuild the table instead of one unbroken
// chain. A stopped run returns -1000 and leaves sd at 1.
double Population::make_hw_test3(const long& chainLength, double& cleared, settings& s, long& stepsDone,
                                 std::array<int, 2>& d, double& sd) {
  cleared = 0.0;
  stepsDone = 0;
  sd = 1.0;
  const ChainLayout layout = chain_layout(chainLength);
  long seed = 1;
  // Tells a sample with too few haplotype classes from a build that went wrong. Both make the run
  // fail with P = 1, but just the first credits the chain length as work done.
  bool fewClasses = false;
  RestartRun run;
  run.batches = layout.batches;
  run.cycle = layout.cycle;
  run.dememorisation = s.MarkovChainDememorisationStepsHW;
  run.precision = s.PrecisionOnPValueHW;
  // Every batch starts from the observed table.
  run.build = [this, &d, &fewClasses]() {
    const bool built = make_hw_table(d);
    fewClasses = built && d[0] < 2;
    return built && !fewClasses;
  };
  // The seed lives outside the build callback, so a new batch goes on with the random sequence
  // although its table starts afresh.
  run.step = [this, &d, &seed]() { return swap_in_table2(d, seed); };
  run.clear = [this]() { clear_table(); };
  run.afterBatch = [&layout]() {
    settings::global_work_done += 0.001 * static_cast<double>(layout.cycle);
    settings::print_message();
  };
  run.stop = [&s]() { return s.stop_requested != 0; };
  const RestartResult r = run_restarted(run);
  if (r.stopped) return -1000.0;
  if (r.failed) {
    if (fewClasses) settings::global_work_done += static_cast<double>(chainLength);
    sd = 0.0;
    return 1.0;
  }
  sd = r.tally.sd;
  stepsDone = r.tally.steps;
  return r.tally.P;
}

// Leaves out the same records as make_hw_table does for a locus, so the figures describe the
// genotypes that were tested.
void Population::compute_locus_heterozygosity(const int& locus, double& observed, double& expected, int& individuals) {
  const char missing = profile.MissingData;
  std::vector<const TAllele*> alleles;
  std::vector<double> counts;
  auto add = [&](const TAllele* a, double c) {
    const auto it = std::find(alleles.begin(), alleles.end(), a);
    if (it == alleles.end()) {
      alleles.push_back(a);
      counts.push_back(c);
    } else {
      counts[static_cast<std::size_t>(it - alleles.begin())] += c;
    }
  };
  double N = 0.0;
  double H = 0.0;
  for (int r = 0; r < phenotypes.count(); ++r) {
    const TPhenotype& p = *phenotypes.items[r];
    const TAllele* a = allele_at(p, 0, locus);
    const TAllele* b = allele_at(p, 1, locus);
    if (missing_allele(a, missing) || missing_allele(b, missing)) continue;
    // The count is cut to a whole number, so 2.7 would weigh 2.
    const double c = static_cast<double>(static_cast<long>(p.count));
    N += c;
    if (a != b) H += c;
    // Each record adds its count twice, once per chromosome, so the allele counts sum to 2N. Three
    // A/B individuals add 3 to N, 3 to H, 3 to A and 3 to B; three A/A individuals add 3 to N and
    // 6 to A.
    add(a, c);
    add(b, c);
  }
  const Heterozygosity h = heterozygosity(N, H, counts);
  observed = h.observed;
  expected = h.expected;
  individuals = static_cast<int>(N);
}

void Population::compute_phenotype_heterozygosity(settings& s, const TPhenDB& records) {
  std::vector<const TPopHaplotype*> classes;
  std::vector<double> counts;
  auto add = [&](const TPopHaplotype* h, double c) {
    const int i = haplotype_class(classes, h);
    if (i < 0) {
      classes.push_back(h);
      counts.push_back(c);
    } else {
      counts[static_cast<std::size_t>(i)] += c;
    }
  };
  double N = 0.0;
  double H = 0.0;
  for (int r = 0; r < records.count(); ++r) {
    const TPhenotype& p = *records.items[r];
    // A record without both haplotypes is skipped, while make_hw_table treats it as an error.
    if (!p.alleles[0] || !p.alleles[1]) continue;
    const double c = static_cast<double>(static_cast<long>(p.count));
    N += c;
    if (!(*p.alleles[0] == *p.alleles[1])) H += c;
    add(p.alleles[0].get(), c);
    add(p.alleles[1].get(), c);
  }
  const Heterozygosity h = heterozygosity(N, H, counts);
  if (!s.result_stream) return;
  std::ostream& out = *s.result_stream;
  out << "No. of Heterozygotes     : " << static_cast<long>(H) << "\n"
      << "No. of Homozygotes       : " << static_cast<long>(N - H) << "\n"
      << "Obs.Heter.               : " << h.observed << "\n"
      << "Exp.Heter.               : " << h.expected << "\n"
      << std::endl;
}

void Population::make_hw_test1(const TPhenDB& records, double& statistic, settings& s, const std::vector<int>& loci) {
  TPhenDB one;
  one.create_temp_PhenDB(loci, records);
  if (s.EMCheckPhenRedundancy) one.check_pheno_redundancy();
  // The locus index stands in second place in the list; with a shorter list, locus 0 is used.
  const int locus = loci.size() > 1 ? loci[1] : 0;
  int df = 0;
  statistic = one.hw_chi_stat(alleleDB, locus, profile.MissingData, df);
  lastTestDf = df;
}

void Population::make_all_hw(std::ostream& result, const TPhenDB& records, const long& chainLength, settings& s) {
  const bool phaseKnown = profile.GameticPhase != 0;
  // With known phase, type 1 tests haplotypes alone, type 2 tests loci and haplotypes, and other
  // types test loci alone. With unknown phase the loci are tested whatever the type.
  const bool locusTests = s.TypeOfTestHW != 1 || !phaseKnown;
  // These settings stay on the caller's stream after the return.
  result.setf(std::ios::right, std::ios::adjustfield);
  result.setf(std::ios::fixed | std::ios::showpoint);
  result.precision(5);
  auto chainLines = [&]() {
    result << "\nForecasted chain length     :" << s.MarkovChainStepsHW << "\nDememorization steps        :"
           << s.MarkovChainDememorisationStepsHW;
  };
  if (locusTests) {
    result << "\nExact test using a Markov chain (for all Loci):";
    chainLines();
    result << "\n\n";
  }
  result << dashes72 << "\n"
         << std::setw(5) << "Locus" << std::setw(8) << "#Genot" << std::setw(15) << "Obs.Het." << std::setw(13)
         << "Exp.Het." << std::setw(10) << "P-value" << std::setw(9) << "s.d." << std::setw(13) << "Steps done\n"
         << dashes72 << "\n";
  const int numLoci = records.num_loci();
  for (int l = 0; l < numLoci; ++l) {
    if (s.MakeHWExactTest && locusTests) {
      result << std::setw(5) << l + 1;
      std::array<int, 2> d{0, l};
      double cleared = 0.0;
      double sd = 0.0;
      long steps = 0;
      // The test and the heterozygosities read the population's own phenotypes; records supplies
      // just the number of loci.
      const double P = make_hw_test2(chainLength, cleared, s, steps, d, sd);
      // A stop ends the report at once, with the current row unfinished and no closing rule.
      if (P == -1000.0) return;
      if (monomorphic) {
        result << "   This locus is monomorphic: no test done.";
      } else {
        double observed = 0.0;
        double expected = 0.0;
        int individuals = 0;
        compute_locus_heterozygosity(l, observed, expected, individuals);
        result << std::setw(8) << individuals << std::setw(14) << observed << std::setw(13) << expected
               << std::setw(11) << P << std::setw(9) << sd << std::setw(12) << steps;
      }
    }
    result << "\n";
  }
  result << dashes72 << "\n";
  if (s.MakeHWExactTest && (s.TypeOfTestHW == 1 || s.TypeOfTestHW == 2) && phaseKnown) {
    result << "\nExact test using a Markov chain (for all Haplotypes):";
    chainLines();
    result << "\n\n";
    std::array<int, 2> d{0, -1};
    double cleared = 0.0;
    double sd = 0.0;
    long steps = 0;
    // A locus of -1 selects whole haplotypes. Chains above 200000 steps restart from the observed
    // table batch by batch, shorter ones run unbroken, and both signal a stop by the same -1000.
    const double P = chainLength > 200000 ? make_hw_test3(chainLength, cleared, s, steps, d, sd)
                                          : make_hw_test2(chainLength, cleared, s, steps, d, sd);
    if (P == -1000.0) return;
    result << "Markov Chain test:  P value : " << P << " +/- " << std::setw(10) << sd << std::setw(8) << " ("
           << steps << " steps done\n";
  }
  result << "\n" << std::endl;
}
