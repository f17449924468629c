// Likelihood-ratio test of linkage disequilibrium between every pair of loci
// of genotypes of unknown phase, with the histogram of linked loci and the
// significance grid.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/errors.h"
#include "config/settings.h"
#include "config/settings_print.h"
#include "core/mathfun.h"
#include "core/plainfile.h"
#include "core/random.h"
#include "core/report.h"
#include "core/trimat.h"
#include "stats/ewens.h"
#include "stats/ld_pair_em.h"
#include "population/popbase.h"
#include "population/popgen.h"

namespace {

using ewens::Fixed;

// One EM run of the test: no inbreeding, zipper or compaction, into a set
// that is emptied afterwards (the records keep no genotypes).
double em_run(Population& p, TPhenDB& db, TPopHaploDB& set, settings& s, int starts, int maxIterations,
              double epsilon) {
  // The number of maxima and F are results of the EM that this test has no use for.
  int maxima = 0;
  double F = 0.0;
  const double L = p.calc_ML_hapl_freq_hill95_LD(db, set, s, maxima, 0, F, 0, starts, maxIterations, epsilon);
  double all = 2.0;
  set.cleanDB(all);
  set.empty();
  for (long r = 0; r < db.items.count(); ++r) {
    // The genotype list and its count are cleared together, so that a record used again for the
    // next replicate does not claim genotypes it has lost.
    db.items[r]->kill_gen_list();
    db.items[r]->numGenotypes = 0;
  }
  return L;
}

// Keeps its sign: lnLD = -100 and lnLE = -103 give -6, so a stronger association is more negative.
// Replicates are compared on this signed value, and the absolute value is what gets reported.
double statistic_of(double lnLD, double lnLE) { return -2.0 * (lnLD - lnLE); }

bool stop_requested(const settings& s) { return s.stop_requested != 0; }

// The exploded two-locus records of the pair, kept between permutations: each
// replicate starts again from the first-locus alleles as observed, so the
// draws are those of a database rebuilt for every replicate.
class PermutedRecords {
public:
  // Two copies are kept: base_ holds the observed records and is not changed again, while work_ is
  // permuted and handed to the EM.
  PermutedRecords(const std::vector<int>& pair, const TPhenDB& source) {
    base_.create_temp_PhenDB(pair, source);
    base_.explode_base();
    work_ = base_;
  }

  const TPhenDB& base() const { return base_; }

  TPhenDB& next(long& seed) {
    // The EM may merge equal records: a merged database is copied afresh.
    if (work_.count() != base_.count()) {
      work_ = base_;
    } else {
      for (long r = 0; r < base_.items.count(); ++r)
        for (std::size_t c = 0; c < 2; ++c) {
          // Restoring the first locus is enough, because the permutation below moves no other
          // alleles. Without this step each replicate would start from the previous shuffle and
          // not from the observed order.
          TPopHaplotype* to = work_.items[r]->alleles[c].get();
          const TPopHaplotype* from = base_.items[r]->alleles[c].get();
          if (to && from && to->num_loci() > 0 && from->num_loci() > 0) to->alleles[0] = from->allele(0);
        }
    }
    // Locus lists begin with the number of loci, followed by their indices: one locus, index 0.
    const std::vector<int> firstLocus{1, 0};
    work_.permute_alleles(firstLocus, seed);
    // The reference is to the working copy, so its content lasts until the next call.
    return work_;
  }

private:
  TPhenDB base_;
  TPhenDB work_;
};

// The same replicates on flat two-locus records: each starts again from the
// locus-A alleles as observed, is permuted by the same draws and fitted by
// the two-locus EM, which draws the same starts and gives the general EM's
// likelihood to rounding (its sums are taken in another order).
// Records it cannot take (a chromosome or an allele missing, an allele left
// out of the frequencies) are left to PermutedRecords.
class FlatPermutations {
public:
  // False when the exploded records cannot be laid flat.
  bool build(const TPhenDB& exploded) {
    for (long i = 0; i < exploded.items.count(); ++i) {
      const TPhenotype& p = *exploded.items[i];
      const TPopHaplotype* c1 = p.alleles[0].get();
      const TPopHaplotype* c2 = p.alleles[1].get();
      // Both chromosomes must carry exactly two loci, because the flat layout has room for four
      // alleles per record.
      if (!c1 || !c2 || c1->num_loci() != 2 || c2->num_loci() != 2) return false;
      int ids[4];
      for (int k = 0; k < 4; ++k) {
        // The low bit of k picks the chromosome and the high bit the locus, so k = 0, 1, 2, 3
        // gives A on the first, A on the second, B on the first and B on the second chromosome.
        const TAllele* a = (k & 1 ? c2 : c1)->allele(k >> 1);
        // Giving up here can leave base_ partly filled, so after false the object must be
        // discarded, as link_pair_test does.
        if (!a || !a->selected) return false;
        ids[k] = number(k >> 1, a);
      }
      base_.add(ids[0], ids[1], ids[2], ids[3], p.count);
    }
    return base_.size() > 0;
  }

  // lnL(LD) and lnL(LE) of the next replicate.
  std::pair<double, double> next(long& seed, settings& s, int starts, int maxIterations, double epsilon) {
    // Copied afresh each time, since both the permutation and the merging below change the working
    // records.
    work_ = base_;
    if (!ld_permute_locus_a(work_, pool_, [&seed]() { return ran3(&seed); }))
      report(ERROR, my_string("TPhenDB::permute_alleles()"), 107);
    // Merging comes after the permutation, as it is the shuffled genotypes that may have become
    // equal. It touches work_ alone, so base_ keeps its exploded records.
    if (s.EMCheckPhenRedundancy != 0) ld_merge_equal_records(work_);
    LdPairFitOptions o;
    o.starts = starts;
    o.maxIterations = maxIterations;
    o.epsilon = epsilon;
    o.uniform = []() {
      // The EM starts draw with a local seed variable, so the caller's permutation seed is left as
      // it was.
      long one = 1;
      return ran3(&one);
    };
    // Adds to the progress after each EM start and passes on a stop request, which comes back as
    // fit.stopped.
    o.afterStart = [&s]() {
      settings::global_work_done += 100.0;
      settings::print_message();
      return s.stop_requested != 0;
    };
    const LdPairFitResult fit = em_.fit(work_, static_cast<int>(alleles_[0].size()),
                                        static_cast<int>(alleles_[1].size()), o);
    // Shuffling alleles among records does not change their frequencies, so lnL(LE) is computed
    // with the frequencies gathered by build. After a stop the first value is -1000, which is no
    // likelihood; link_pair_test checks for the stop before the replicate can enter a P-value.
    return {fit.stopped ? -1000.0 : fit.lnLikelihood, ld_equilibrium_ln_likelihood(work_, freq_[0], freq_[1])};
  }

private:
  // Gives alleles dense numbers from 0 in order of first appearance, matched by pointer. Allele
  // and frequency are appended together, so freq_[locus][i] belongs to allele number i.
  int number(int locus, const TAllele* a) {
    auto& seen = alleles_[static_cast<std::size_t>(locus)];
    const auto it = std::find(seen.begin(), seen.end(), a);
    if (it != seen.end()) return static_cast<int>(it - seen.begin());
    seen.push_back(a);
    freq_[static_cast<std::size_t>(locus)].push_back(a->count);
    return static_cast<int>(seen.size()) - 1;
  }

  std::array<std::vector<const TAllele*>, 2> alleles_;
  std::array<std::vector<double>, 2> freq_;
  LdPairRecords base_;
  LdPairRecords work_;
  std::vector<int> pool_;
  LdPairEm em_;
};

}  // namespace

// Fits the observed pair, then draws replicates without association and counts those at least as
// extreme. The source of the replicates depends on kind: permuted records, flat or general, or
// genotypes resampled from one-locus estimates. The status tells whether P is a real result; a
// failed test carries P = 0 and a stopped one P = -1000, so callers must check it before using P.
LdPairTest Population::link_pair_test(const std::vector<int>& loci, const TPhenDB& source, settings& s,
                                      LinkageReplicates kind, int starts, long replicates, int maxIterations,
                                      double epsilon) {
  const bool resampling = kind == LinkageReplicates::resampled_batches;
  const char* where = resampling ? "Population::calc_link_dis_recess()" : "Population::calc_link_dis_prob()";
  LdPairTest t;
  // Stays at 1 unless the test is completed, so an earlier pair's value cannot linger in the
  // settings.
  s.ld_p_value = 1.0;
  // A single run puts all replicates into one batch, so 1000 replicates make one batch of 1000;
  // the other kinds leave the split to ld_batch_plan. Zero or fewer replicates give an empty plan,
  // which is refused further down.
  const LdBatchPlan plan = kind == LinkageReplicates::permuted_single_run
                               ? LdBatchPlan{replicates > 0 ? 1 : 0, replicates > 0 ? replicates : 0}
                               : ld_batch_plan(replicates);
  auto polymorphic = [this](int l) {
    // An index outside the list of polymorphic loci counts as not polymorphic.
    return l >= 0 && static_cast<std::size_t>(l) < polymorphicLoci.size() && polymorphicLoci[static_cast<std::size_t>(l)] != 0;
  };
  // A monomorphic locus is an ordinary outcome and not an error, so it returns before the failure
  // status is set. The size check comes first because loci[1] and loci[2] are read.
  if (loci.size() >= 3 && (!polymorphic(loci[1]) || !polymorphic(loci[2]))) return t;
  if (loci.size() < 3 || loci[0] != 2) {
    report(ERROR, my_string(where), 118);
    t.status = LdPairTest::Status::failed;
    t.P = 0.0;
    return t;
  }
  // Failure is assumed from here on, so that the early returns below need not set it; the status
  // changes just on a stop or at the very end.
  t.status = LdPairTest::Status::failed;
  t.P = 0.0;
  // Without the sample's allele frequencies lnL(LE) cannot be had.
  if (!update_allele_freq()) return t;
  // No replicate can be drawn, or no EM estimate made.
  if (plan.batches < 1 || starts < 1 || maxIterations < 1) return t;
  try {
    TPhenDB observed;
    observed.create_temp_PhenDB(loci, source);
    TPopHaploDB set;
    t.lnLD = em_run(*this, observed, set, s, starts, maxIterations, epsilon);
    // Checked before the likelihood is used, because an interrupted EM may not have reached a
    // proper estimate.
    if (stop_requested(s)) {
      t.status = LdPairTest::Status::stopped;
      t.P = -1000.0;
      return t;
    }
    t.lnLE = observed.link_equil_ln_likelihood();
    // An observed likelihood the EM could not give leaves no statistic.
    if (std::fabs(t.lnLD) >= kLdImpossible || std::fabs(t.lnLE) >= kLdImpossible) return t;
    const double observedS = statistic_of(t.lnLD, t.lnLE);
    // The EM stops within epsilon of its maximum, so a replicate equal to the observed data may
    // give a slightly different statistic. The tolerance is there to let such ties count as
    // extreme.
    const double tie = ld_tie_tolerance(observedS, epsilon);
    t.statistic = std::fabs(observedS);
    t.df = observed.get_num_of_deg_freed();
    lastTestDf = t.df;

    // At most one of these two is set when the replicates begin; with resampling both stay null.
    std::unique_ptr<PermutedRecords> permuted;
    std::unique_ptr<FlatPermutations> flat;
    TPopHaploDB locusA;
    TPopHaploDB locusB;
    int individuals = 0;
    if (resampling) {
      // The one-locus frequency estimates that the replicates are drawn from.
      individuals = observed.nb_individuals();
      // Each locus is fitted alone. Drawing from two separate estimates is what makes the
      // replicates free of association between the loci.
      for (int k = 1; k <= 2; ++k) {
        TPhenDB one;
        one.create_temp_PhenDB({1, loci[static_cast<std::size_t>(k)]}, source);
        int maxima = 0;
        double F = 0.0;
        calc_ML_hapl_freq_hill95_LD(one, k == 1 ? locusA : locusB, s, maxima, 0, F, 0, starts, maxIterations,
                                    epsilon);
      }
    } else {
      permuted = std::make_unique<PermutedRecords>(loci, source);
      // The flat fit gives the general EM's results where it can take the records.
      if (recessive == 0 && starts >= 1 && maxIterations >= 1) {
        flat = std::make_unique<FlatPermutations>();
        if (flat->build(permuted->base()))
          permuted.reset();
        else
          flat.reset();
      }
    }

    std::vector<double> batchValues;
    batchValues.reserve(static_cast<std::size_t>(plan.batches));
    TPhenDB resampled;
    // One seed serves all batches, so a later batch continues the random sequence and does not
    // repeat the first.
    long seed = 1;
    // The one-locus fits above may have been interrupted, and replicates must not be drawn from
    // unfinished estimates.
    if (stop_requested(s)) {
      t.status = LdPairTest::Status::stopped;
      t.P = -1000.0;
      return t;
    }
    for (long b = 0; b < plan.batches; ++b) {
      double hits = 0.0;
      for (long k = 0; k < plan.length; ++k) {
        bool extreme = false;
        if (resampling) {
          // Draws as many individuals as were observed, so that the replicate's statistic is
          // comparable in sample size.
          resampled.resample(individuals, locusA, locusB, seed, alleleDB);
          resampled.convert_freq_to_real();
          const double L = em_run(*this, resampled, set, s, starts, maxIterations, epsilon);
          const double E = resampled.link_equil_ln_likelihood();
          // A genotype of zero probability: as extreme as can be.
          extreme = std::fabs(L) >= kLdImpossible || std::fabs(E) >= kLdImpossible ||
                    ld_at_least_as_extreme(observedS, statistic_of(L, E), tie);
        } else if (flat) {
          const auto [L, E] = flat->next(seed, s, starts, maxIterations, epsilon);
          // The first argument is the observed value and the second the replicate's, both signed
          // and computed by the same formula.
          extreme = ld_at_least_as_extreme(observedS, statistic_of(L, E), tie);
        } else {
          TPhenDB& db = permuted->next(seed);
          const double L = em_run(*this, db, set, s, starts, maxIterations, epsilon);
          extreme = ld_at_least_as_extreme(observedS, statistic_of(L, db.link_equil_ln_likelihood()), tie);
        }
        if (extreme) hits += 1.0;
        // Looked at after each replicate. A stop throws away the hits counted so far, and no
        // partial P is returned.
        if (stop_requested(s)) {
          t.status = LdPairTest::Status::stopped;
          t.P = -1000.0;
          return t;
        }
      }
      // The batch contributes its share of extreme replicates: 3 hits in 200 give 0.015. The
      // spread of these shares between batches is the source of the standard deviation.
      batchValues.push_back(hits / static_cast<double>(plan.length));
    }
    const LdPValue p = ld_batch_p_value(batchValues);
    t.status = LdPairTest::Status::tested;
    t.P = p.P;
    t.sd = p.sd;
    t.done = plan.replicates();
    s.ld_p_value = t.P;
    return t;
  } catch (const std::bad_alloc&) {
    report_out_of_memory(where);
  }
}

namespace {

// The results of a pair test handed to the caller's arguments.
double give(const LdPairTest& t, long& done, double& statistic, double& lnLD, double& lnLE, double* sd) {
  // Copies the results whatever the status, so a caller must tell a failure or a stop from the
  // returned P. sd may be null when the caller takes no standard deviation.
  done = t.done;
  statistic = t.statistic;
  lnLD = t.lnLD;
  lnLE = t.lnLE;
  if (sd) *sd = t.sd;
  return t.P;
}

}  // namespace

double Population::calc_link_dis_prob(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s, long& done,
                                      double& statistic, double& lnLD, double& lnLE, double& sd,
                                      const int& initialConditions, const long& permutations,
                                      const int& maxIterations, const double& epsilon) {
  // Permutes in batches, which gives a standard deviation along with P.
  const LdPairTest t = link_pair_test(loci, phenotypes, s, LinkageReplicates::permuted_batches, initialConditions,
                                      permutations, maxIterations, epsilon);
  return give(t, done, statistic, lnLD, lnLE, &sd);
}

double Population::calc_link_dis_recess(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s,
                                        long& done, double& statistic, double& lnLD, double& lnLE, double& sd,
                                        const int& initialConditions, const long& permutations,
                                        const int& maxIterations, const double& epsilon) {
  // Resamples genotypes from the one-locus estimates instead of permuting the observed alleles.
  const LdPairTest t = link_pair_test(loci, phenotypes, s, LinkageReplicates::resampled_batches, initialConditions,
                                      permutations, maxIterations, epsilon);
  return give(t, done, statistic, lnLD, lnLE, &sd);
}

double Population::calc_pairwise_LD(const std::vector<int>& loci, const TPhenDB& phenotypes, settings& s, long& done,
                                    double& statistic, double& lnLD, double& lnLE, const int& initialConditions,
                                    const long& permutations, const int& maxIterations, const double& epsilon) {
  // All permutations form one batch, so no standard deviation is handed back.
  const LdPairTest t = link_pair_test(loci, phenotypes, s, LinkageReplicates::permuted_single_run,
                                      initialConditions, permutations, maxIterations, epsilon);
  return give(t, done, statistic, lnLD, lnLE, nullptr);
}

// The caller's array must hold at least numLoci counts. A null argument or a file that cannot be
// opened ends the call without a message.
void Population::make_xl_file(const char* fileName, int numLoci, const int* linkedCount) {
  if (!fileName || !linkedCount) return;
  // Opened for appending, so the histograms of successive populations follow each other in one
  // file.
  PlainOFStream file(fileName, std::ios::app);
  if (!file) return;
  file << "Histogram for population : " << name << "\n\n"
       << "Loci \t  Number of linked loci\t Polymorphic Locus" << "\n";
  for (int l = 0; l < numLoci; ++l) {
    const bool polymorphic =
        static_cast<std::size_t>(l) < polymorphicLoci.size() && polymorphicLoci[static_cast<std::size_t>(l)] != 0;
    file << l << "\t" << linkedCount[l] << "\t" << (polymorphic ? "1" : "0") << "\n";
  }
  file << "\n\n";
}

// The number of EM starts comes from the settings, both for the header and for the tests, and not
// from the argument.
void Population::calc_all_link_dis(std::ostream& result, const TPhenDB& phenotypes, settings& s,
                                   const int& /*initialConditions*/, const long& permutations,
                                   const int& maxIterations, const double& epsilon) {
  // The first record stands for all of them; with no records L is 0 and the pair loops do not run.
  const int L = phenotypes.count() > 0 ? phenotypes.items[0]->num_loci() : 0;
  const bool recessiveData = s.RecessiveAllelesEM != 0;
  result << "\n\nTest of linkage disequilibrium for all pairs of loci:\n" << std::string(53, '-') << "\n\n\n"
         << (recessiveData ? "Resampling test using the EM algorithm (recessive data)"
                           : "Permutation test using the EM algorithm")
         << "\nNumber of permutations               : " << permutations
         << "\nNumber of initial conditions for EM  : " << s.InitialCondEMLD << "\n\n";
  if (L == 1) result << "\nThe permutation test is not possible with only 1 locus" << "\n";
  try {
    TriMat pValues(L);
    std::vector<LdPairP> tested;
    const LinkageReplicates kind =
        recessiveData ? LinkageReplicates::resampled_batches : LinkageReplicates::permuted_batches;
    // Pairs run down the lower triangle: (0,1), (0,2), (1,2), (0,3) and so on, with the larger
    // index as the row of pValues.
    for (int b = 1; b < L; ++b) {
      for (int a = 0; a < b; ++a) {
        const LdPairTest t = link_pair_test({2, a, b}, phenotypes, s, kind, s.InitialCondEMLD, permutations,
                                            maxIterations, epsilon);
        // A pair that was not tested keeps P = 1 in the grid.
        pValues(b, a) = t.counts() ? t.P : 1.0;
        // The setting governs just the likelihoods and the exact P; the outcome of the pair is
        // written in any case.
        if (s.MakeExactTestLD)
          result << "Pair(" << a << ", " << b << ")\n"
                 << std::setw(10) << " " << "LnLHood LD : " << Fixed{t.lnLD, 10, 5} << std::setw(10) << " "
                 << "LnLHood LE : " << Fixed{t.lnLE, 10, 5} << "\n"
                 << std::setw(10) << " " << "Exact P= " << Fixed{t.P, 8, 5} << "  +-  " << Fixed{t.sd, 8, 5} << " ("
                 << t.done << " permutations done)   ";
        switch (t.status) {
          case LdPairTest::Status::tested: {
            // The chi-square P is the large-sample approximation, printed for comparison. The
            // histogram uses the P from the replicates, which is what goes into tested.
            const float chi = Prob_of_chi_sq(static_cast<float>(t.df), static_cast<float>(t.statistic));
            result << "  Chi-square test value=" << Fixed{t.statistic, 8, 5} << " (P = " << Fixed{chi, 8, 5}
                   << ",  " << t.df << " d.f." << ")\n";
            tested.push_back({a, b, t.P});
            break;
          }
          case LdPairTest::Status::untested:
            result << "  Not tested: monomorphic locus\n";
            break;
          case LdPairTest::Status::failed:
            result << "  Not computed\n";
            break;
          case LdPairTest::Status::stopped:
            result << "  Stopped\n";
            break;
        }
      }
    }
    // Built from completed tests alone. A failed pair has P = 0 and would otherwise look like the
    // strongest possible link.
    const std::vector<int> linked = ld_linked_counts(L, tested, s.SignificanceLevelLD);
    const std::string rule(69, '-');
    result << "\n" << "\nHistogram of the number of linked loci per locus\n" << "\n" << rule << "\n" << "Locus: ";
    for (int l = 0; l < L; ++l) result << std::setw(5) << l;
    result << "\n" << rule << "\n" << "       ";
    for (int l = 0; l < L; ++l) result << std::setw(5) << linked[static_cast<std::size_t>(l)];
    result << "\n" << rule << "\n\n";
    if (s.PrintFlagHistogramLD) make_xl_file(s.ld_histogram_file.str().c_str(), L, linked.data());
    // The '+'/'-' grid unless the frame alone was asked for; the setting
    // stays as the user gave it.
    const int form = s.PrintFlagHistogramLD == 3 ? 3 : 2;
    std::vector<int> numbers(static_cast<std::size_t>(L));
    // The loci are labelled from 0, as in the histogram above.
    for (int l = 0; l < L; ++l) numbers[static_cast<std::size_t>(l)] = l;
    write_diseq_table(result, form, s.SignificanceLevelLD, L, numbers.data(),
                      [&pValues](int r, int c) { return pValues(r, c); });
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Population::calc_all_link_des(");
  }
}

// Flags the loci linked to more than a given share of the loci and returns how many there are. The
// flags array must have room for one entry per locus.
int Population::calc_all_pairwise_LDs(const TPhenDB& phenotypes, settings& s, double level, double share, int* flags,
                                      const int& initialConditions, const long& permutations,
                                      const int& maxIterations, const double& epsilon) {
  const int L = phenotypes.count() > 0 ? phenotypes.items[0]->num_loci() : 0;
  if (!flags) return 0;
  const LinkageReplicates kind =
      s.RecessiveAllelesEM ? LinkageReplicates::resampled_batches : LinkageReplicates::permuted_single_run;
  std::vector<LdPairP> tested;
  // Both loops test for a stop, so no further pair is started. The pairs finished by then still
  // decide the flags.
  for (int b = 1; b < L && !stop_requested(s); ++b)
    for (int a = 0; a < b && !stop_requested(s); ++a) {
      const LdPairTest t =
          link_pair_test({2, a, b}, phenotypes, s, kind, initialConditions, permutations, maxIterations, epsilon);
      if (t.counts()) tested.push_back({a, b, t.P});
    }
  const std::vector<int> linked = ld_linked_counts(L, tested, level);
  int flagged = 0;
  for (int l = 0; l < L; ++l) {
    // The share is taken of all L loci and must be exceeded, not just reached. With L = 10 and
    // share 0.5, 5 linked loci give 0.5 and no flag, while 6 give 0.6 and a flag. As a locus is
    // not paired with itself, the highest value is 9/10.
    flags[l] = L > 0 && static_cast<double>(linked[static_cast<std::size_t>(l)]) / L > share ? 1 : 0;
    flagged += flags[l];
  }
  return flagged;
}

int PopGenetics::select_loci_in_LD(settings& s, double level, double share, int* flags) {
  compare_phenotypes();
  log_stream() << "\t\tTesting linkage disequilibrium (phenotypic data)...\n";
  // Uses 2 EM starts, 1000 replicates and at most 500 iterations for each pair. For data without
  // recessive alleles this is one batch of 1000, so the share of extreme replicates moves in steps
  // of 0.001.
  const int flagged = calc_all_pairwise_LDs(phenotypes, s, level, share, flags, 2, 1000, 500, s.EpsilonValue);
  log_stream() << "\t\tdone !\n";
  return flagged;
}
