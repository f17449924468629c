// The neutrality tests of the sequence drivers (DNA, RFLP) with p-values
// from coalescent samples like the observed one: Tajima's D and Fu's Fs.
#include <cmath>
#include <iomanip>
#include <optional>
#include <ostream>

#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "core/report.h"
#include "stats/ewens.h"
#include "population/popdna.h"
#include "population/poprflp.h"
#include "population/sample_driver.h"
#include "population/sample_tasks.h"
#include "stats/sentinels.h"
#include "population/sequence_tasks.h"
#include "stats/tajima.h"
#include "stats/theta.h"

namespace {

using ewens::Fixed;
using Simulation = SampleDriver::Simulation;
using SimulationEnd = SampleDriver::SimulationEnd;
using TaskStart = SampleDriver::TaskStart;
using sample_tasks::log_table_done;
using sample_tasks::stirling_table;

// The p-value of a test that its simulations did not give, and why.
void explain_missing_p_value(SampleDriver& d, SimulationEnd end, bool statisticAvailable, const char* statistic) {
  std::ostream& out = d.result();
  if (!statisticAvailable)
    out << "\n" << statistic << " is not available: no simulation, P-value not available\n\n";
  else if (end == SimulationEnd::theta_not_finite)
    out << "\nTheta is infinite: no simulation, P-value not available\n\n";
  else
    out << "\nNo simulated sample could be used: P-value not available\n\n";
  if (_AOS_) *_AOS_ << "\t\t" << statistic << ": no p-value from simulations\n";
}

// Replicates that all gave the same theta, or the same companion value,
// reported where the kind reports them.
void warn_constant_replicates(const NullDistribution& t, const char* where) {
  if (!where || t.used < 2) return;
  if (!t.theta_varies()) report(WARNING, my_string(where), 180);
  if (!t.companion_varies()) report(WARNING, my_string(where), 180);
}

// Fs, or "N.A." in its place, right-aligned in `width`.
void write_fs(std::ostream& os, double fs, int width, int decimals) {
  if (std::isnan(fs))
    os << std::right << std::setw(width) << "N.A.";
  else
    os << Fixed{fs, width, decimals};
}

void fs_not_computed(PopGenetics& p) {
  p.fuFs = fs_not_available;
  p.fuFsDefined = false;
  p.fuFsPValue = not_available;
  p.fuExpectedNumAlleles = -1.0;
}

// Simulation columns of a neutrality-test batch line: p-value, share of
// simulated statistics at most 0, replicates used.
void write_simulation_columns(std::ostream& batch, double pValue, const NullDistribution& tally) {
  batch << "\t" << pValue << "\t" << tally.share_at_most_zero() << "\t" << tally.used;
}

// The null distribution of a test: NumSimulFuTest samples simulated with
// half of theta per unit of branch length on the sample's usable sites,
// under the kind's model, differences weighted as the kind says. A series
// that the stop flag ends also ends the batch line.
SimulationEnd simulate_test(PopGenetics& p, SampleDriver& d, const SequenceRules& rules, double theta,
                            double observed, bool stopTests, const SampleDriver::ReplicateMeasure& measure,
                            NullDistribution& tally, std::ostream* batch) {
  Simulation sim;
  sim.replicates = d.options.NumSimulFuTest;
  sim.theta = theta / 2.0;
  sim.sites = p.numUsableSites;
  sim.model = rules.model;
  if (rules.simulatedWeightsFromSettings) sim.weights = {d.options.TransitionWeight, d.options.TranversionWeight};
  sim.observed = observed;
  sim.stopTestBeforeLoop = sim.stopTestEachReplicate = stopTests;
  const SimulationEnd end = d.simulate_null_distribution(sim, measure, tally);
  if (end == SimulationEnd::stopped && batch) *batch << "\n";
  return end;
}

}  // namespace

namespace sequence_tasks {

template <class P>
bool tajima(P& p, SampleDriver& d) {
  const auto start = d.open_task({settings::TASK_TAJIMA, "Tajima's test cannot be computed \n",
                                  "Tajima's test of selective neutrality", 42, RefKeys::TajimaD,
                                  "Testing neutrality: Computing Tajima's D ..."});
  if (start != TaskStart::started) return start == TaskStart::skipped;
  const SequenceRules& rules = rules_of(p);
  settings& s = d.options;
  d.start_clock();
  d.log(rules.tajimaLog);
  set_distance(p, s, DistanceUse::tajima);
  d.census_once();
  p.compute_pair_distances(&s, 0);
  p.compute_molecular_diversity(s);

  const int n = static_cast<int>(p.sampleSize);
  const int S = p.numSubstitutionSites;
  const double pi = p.meanPairwiseDiff;
  const bool available = tajima_d(n, pi, S).available;
  p.tajimaD(n, pi, S);
  std::ostream& out = d.result();
  write_tajima_statistics(p, out, n, S);

  const double theta = p.theta_S(n, S);
  std::ostream* batch = SampleDriver::batch(_TAJIMA_, ofs_tajima);
  if (batch) {
    d.batch_prefix(*batch);
    *batch << n << "\t" << S << "\t" << Fixed{theta, 0, 6} << "\t" << pi << "\t" << p.tajimaDValue << "\t"
           << p.tajimaDPValue;
  }

  const int N = s.NumSimulFuTest;
  NullDistribution tally;
  SimulationEnd end = SimulationEnd::completed;
  if (N >= 1 && available) {
    end = simulate_test(
        p, d, rules, theta, p.tajimaDValue, rules.tajimaStopTests,
        [n](const TipDiversity& t) -> std::optional<SampleDriver::Replicate> {
          const double D = fast_tajima_d(n, t.meanPairwiseDiff, t.segregatingSites).D;
          return SampleDriver::Replicate{D, theta_from_segregating_sites(n, t.segregatingSites).theta, D};
        },
        tally, batch);
    if (end == SimulationEnd::stopped) return false;
  }
  if (N != 0) {
    if (tally.used > 0) {
      p.tajimaDPValue = tally.p_value();
      warn_constant_replicates(tally, rules.tajimaVarianceWhere);
      const MeanSd simTheta = tally.theta();
      const MeanSd simD = tally.companion();
      out << "\nNo. of simulations                    : " << std::setw(8) << tally.used
          << "\nObs. Theta(S)                         : " << Fixed{theta, 8, 5}
          << "\nMean Theta(S)                         : " << Fixed{simTheta.mean, 8, 5}
          << "\nS.D. Theta(S)                         : " << Fixed{simTheta.sd, 8, 5}
          << "\nMean D                                : " << Fixed{simD.mean, 8, 5}
          << "\nS.D. D                                : " << Fixed{simD.sd, 8, 5}
          << "\n\nP(D simul &lt; D obs)                    : " << Fixed{p.tajimaDPValue, 8, 5} << "\n\n";
    } else if (N > 0) {
      p.tajimaDPValue = not_available;
      explain_missing_p_value(d, end, available, "Tajima's D");
    }
  }
  // The columns follow the setting alone, so every line of the file has the
  // same columns; a sample without usable replicates shows N.A. and 0 used.
  if (batch && N >= rules.tajimaColumnsFrom) write_simulation_columns(*batch, p.tajimaDPValue, tally);
  if (batch) *batch << "\n";
  d.log_done_timed();
  return true;
}

template <class P>
bool fu_fs(P& p, SampleDriver& d) {
  // Until computed, and whenever the task does not run, Fs is not available.
  fs_not_computed(p);
  const auto start = d.open_task({settings::TASK_FU_FS, "Fu's Fs test cannot be computed \n",
                                  "Fu's Fs test of selective neutrality", 47, RefKeys::FuFs,
                                  "Testing neutrality: Fu's Fs test ..."});
  if (start != TaskStart::started) return start == TaskStart::skipped;
  const SequenceRules& rules = rules_of(p);
  settings& s = d.options;
  std::ostream& out = d.result();
  // One gene copy or one allele: no departure to measure, Fs 0 without a p-value.
  if (p.sampleSize <= 1) {
    out << "Fu's Fs test cannot be computed if only one gene in sample\n" << std::endl;
    p.fuFs = 0.0;
    p.fuFsDefined = false;
    return true;
  }
  if (!stirling_table(d)) {
    d.log("\t\tFile not found... skipping task !\n");
    return true;
  }
  log_table_done(d);
  d.start_clock();
  d.log("\tPerforming Fu's Fs neutrality test ...\n");

  d.prepare_once();
  set_distance(p, s, DistanceUse::fu_fs);
  // Theta from the pairwise differences of the sequences.
  p.compute_pair_distances(&s, 0);
  p.compute_molecular_diversity(s);
  const double theta = p.theta_pi(p.meanPairwiseDiff);

  // The number of alleles: the haplotypes, or the classes of the key.
  const int k = p.haplotype_count();
  double fs = fs_not_available;
  int computed = 0;
  if (!s.InferHaplotypeDefinitionFromDistanceMatrix) {
    if (k >= 2) {
      computed = p.Fu_Fs(theta, k, fs, true);
      out << "Original No. of alleles(k)   :" << std::setw(12) << k;
    }
  } else {
    if (k >= 2) {
      computed = p.Fu_Fs(theta, k, fs, true);
      out << "Original No. of alleles      :" << std::setw(12) << p.original_haplotype_count() << "\n"
          << "Actual No. of # alleles  (k) :" << std::setw(12) << k;
    }
  }
  if (k < 2) {
    out << "\nSample size                  :" << Fixed{p.sampleSize, 12, 5} << "\nObs. k                       :"
        << std::setw(12) << k << "\n"
        << "Fu's Fs test cannot be computed if only one allele in sample\n"
        << std::endl;
    p.fuFs = 0.0;
    p.fuFsDefined = false;
    d.log_done_timed();
    return true;
  }
  // An Fs that could not be computed is not available, and nothing is
  // simulated against it.
  if (computed) p.fuFs = fs;
  p.fuFsDefined = computed != 0;
  const int n = static_cast<int>(p.sampleSize);
  p.fuExpectedNumAlleles = p.k_est(theta, n);
  out << "\n"
      << "Theta(Pi)                    :" << Fixed{theta, 12, 5} << "\n"
      << "Exp. No. of alleles          :" << Fixed{p.fuExpectedNumAlleles, 12, 5} << "\n"
      << "Fs                           :";
  write_fs(out, p.fuFs, 12, 5);
  out << "\n";

  std::ostream* batch = SampleDriver::batch(_FU_FS_, ofs_fu_fs);
  if (batch) {
    d.batch_prefix(*batch);
    *batch << n << "\t" << k << "\t" << Fixed{theta, 0, 6} << "\t";
    write_fs(*batch, p.fuFs, 0, 6);
  }

  const int N = s.NumSimulFuTest;
  NullDistribution tally;
  SimulationEnd end = SimulationEnd::completed;
  if (N >= 1 && computed) {
    const bool report = rules.reportSimulatedFs;
    end = simulate_test(
        p, d, rules, theta, p.fuFs, false,
        [&p, n, report](const TipDiversity& t) -> std::optional<SampleDriver::Replicate> {
          const double simTheta = theta_from_pairwise_differences(n, t.meanPairwiseDiff).theta;
          // A replicate whose Fs cannot be had is left out.
          double simFs = fs_not_available;
          p.Fu_Fs(simTheta, t.numHaplotypes, simFs, report);
          if (std::isnan(simFs)) return std::nullopt;
          return SampleDriver::Replicate{simFs, simTheta, static_cast<double>(t.numHaplotypes)};
        },
        tally, batch);
    if (end == SimulationEnd::stopped) return false;
  }
  if (tally.used > 0) {
    p.fuFsPValue = tally.p_value();
    warn_constant_replicates(tally, rules.fuVarianceWhere);
    const MeanSd simTheta = tally.theta();
    const MeanSd simK = tally.companion();
    out << "\nNo. of simulations           :" << std::setw(12) << tally.used
        << "\nMean Theta(Pi)               :" << Fixed{simTheta.mean, 12, 5}
        << "\nS.D. Theta(Pi)               :" << Fixed{simTheta.sd, 12, 5}
        << "\nMean k                       :" << Fixed{simK.mean, 12, 5}
        << "\nS.D. k                       :" << Fixed{simK.sd, 12, 5}
        << "\n\nProb(sim_Fs &lt;=obs_Fs)        :" << Fixed{p.fuFsPValue, 12, 5} << "\n\n";
  } else {
    p.fuFsPValue = not_available;
    if (N > 0) explain_missing_p_value(d, end, computed != 0, "Fu's Fs");
  }
  if (batch && N >= 1) write_simulation_columns(*batch, p.fuFsPValue, tally);
  if (batch) *batch << "\n";
  d.log_done_timed();
  return true;
}

// The two sequence kinds.
template bool tajima(PopulDNA&, SampleDriver&);
template bool tajima(PopulRFLP&, SampleDriver&);
template bool fu_fs(PopulDNA&, SampleDriver&);
template bool fu_fs(PopulRFLP&, SampleDriver&);

}  // namespace sequence_tasks
