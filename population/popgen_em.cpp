// Haplotype frequencies of a sample of unphased genotypes by EM: the zipper
// pass over windows of loci, the conventional pass on all loci with its
// bootstrap standard deviations, and the two-locus and one-locus passes.
#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/references.h"
#include "config/settings.h"
#include "core/public.h"
#include "core/random.h"
#include "core/report.h"
#include "phase/em_engine.h"
#include "phase/pheno.h"
#include "population/popgen.h"

namespace {

constexpr int kStopped = -1000;

// The last EM run of one locus order.
struct ZipperRun {
  std::unique_ptr<TPhenDB> records = std::make_unique<TPhenDB>();
  std::unique_ptr<TPopHaploDB> haplotypes = std::make_unique<TPopHaploDB>();
  double lnL = LN_LIKELIHOOD_SENTINEL;
  int maxima = 0;
};

void log_line(const char* text) { log_stream() << text; }

void log_done(const char* text) { log_stream() << text << std::endl; }

// The four lines that open the zipper and conventional blocks.
void run_parameters(std::ostream& out, double geneCopies, const settings& s, int maxima) {
  out << "No. of gene copies in sample                : " << geneCopies << "\n";
  out << "No. of random initial conditions for EM     : " << s.InitialConditionsEM << "\n";
  out << "No. of different maximum likelihoods found  : " << maxima << "\n";
  out << "Epsilon value for stopping iterations       : ";
  add_scientific_notation(out);
  out << s.EpsilonValue << "\n";
}

void conventional_banner(std::ostream& out) {
  out << "\n" << std::string(37, '-') << "\n" << "Conventional EM algorithm  (one pass)\n" << std::string(37, '-') << "\n";
}

void zipper_banner(std::ostream& out) {
  out << "\n" << std::string(34, '-') << "\n" << "Zipper version of the EM algorithm\n" << std::string(34, '-') << "\n";
}

// Why a pass has no individual left to estimate from: recessive data over
// more loci than the enumeration takes, or too many phasings for each.
std::string nothing_to_phase(const PhasingCount& c, int loci, const char* bound, const char* pass) {
  std::ostringstream why;
  if (c.refusedRecessiveLoci > 0)
    why << "With recessive data an individual is phased over at most " << kMaxRecessiveLoci
        << " loci, and the data have " << loci;
  else
    why << "No individual has few enough heterozygous loci" << bound;
  why << ": the " << pass << " is skipped";
  return why.str();
}

// A pass skipped for want of individuals: a numbered warning, the reason in
// the log and under the pass's banner.
void skip_pass(std::ostream& out, const settings& s, const std::string& why, void (*banner)(std::ostream&)) {
  log_stream() << "\t\t" << why << "\n";
  report(WARNING, my_string("PopGenetics::comp_gam_phase_EM()"), 114);
  if (s.sample_header_flag) banner(out);
  out << why << ".\n";
}

void left_out_line(std::ostream& out, const PhasingCount& c) {
  if (c.refusedRecords > 0)
    out << "Individuals left out (too many loci to phase): " << static_cast<long>(c.refusedIndividuals) << "\n";
}

void inbreeding_line(std::ostream& out, const settings& s, const TPhenDB& records) {
  if (s.EMEstimateInbreedingCoeff)
    out << "Inbreeding coefficient                      : " << records.inbreeding << "\n";
}

// Drops the sample's EM estimate: the genotype lists first, as they point
// into the haplotype set.
void release_estimate(PopGenetics& p) {
  for (long r = 0; r < p.phenotypes.items.count(); ++r) p.phenotypes.items[r]->kill_gen_list();
  p.phenotypes.phasings.reset();
  p.haploDB.empty();
}

// The EM of every pair of loci, or of every single locus, under its header.
int locus_pass(PopGenetics& p, std::ostream& out, settings& s, bool pairs) {
  out << " \n \n" << std::string(61, '*') << " \n\n"
      << (pairs ? "Bi-locus ML haplotype frequencies : \n\n" : "Allele frequencies : \n\n") << "("
      << s.NumBootstrapReplicatesEM << " bootstrap replicates)\n";
  log_line(pairs ? "\t\tAnalyzing all pairs of loci...\n" : "\t\tAnalyzing all loci...\n");
  if (pairs)
    p.calc_all_pairs(out, p.phenotypes, s, s.InitialConditionsEM, s.NumBootstrapReplicatesEM,
                     s.MaximumNumOfIterationsEM, s.EpsilonValue);
  else
    p.calc_all_sites(out, p.phenotypes, s, s.InitialConditionsEM, s.NumBootstrapReplicatesEM,
                     s.MaximumNumOfIterationsEM, s.EpsilonValue);
  if (s.stop_requested) return kStopped;
  log_done("\t\tdone !");
  return 1;
}

}  // namespace

int PopGenetics::comp_gam_phase_EM(settings& s) {
  // Without a result document the estimates are still made, their text dropped.
  std::ostream dropped(nullptr);
  std::ostream& out = s.result_stream ? *s.result_stream : dropped;
  if (s.EMUseZipper == 1) {
    if (s.ComputeAllHaplotypesEM && zipper_pass(s, out) == kStopped) return kStopped;
    if (s.ComputeAllAllelesEM == 0) return 1;
  }
  if (s.ComputeAllHaplotypesEM && conventional_pass(s, out) == kStopped) return kStopped;
  if (s.ComputeAllAllelesEM) {
    if (locus_pass(*this, out, s, false) == kStopped) return kStopped;
  }
  return 1;
}

int PopGenetics::zipper_pass(settings& s, std::ostream& out) {
  const int W = s.EMWinSize;
  if (W < 1) {
    // No window holds a locus: the pass cannot run.
    report(WARNING, my_string("PopGenetics::comp_gam_phase_EM()"), 190);
    log_line("\t\tEMWinSize is below 1: zipper EM skipped\n");
    return 1;
  }
  phenotypes.explode_base();
  // Individuals of too many phasings for the walk at every window are left
  // out, as the conventional pass leaves out those it cannot enumerate.
  std::vector<char> taken;
  const PhasingCount phasings = count_phasings(phenotypes, alleleDB, recessive, kMaxZipperPhasings, &taken);
  if (phasings.refusedRecords > 0 && phasings.refusedRecords == phenotypes.count()) {
    const std::string bound = " (at most " + std::to_string(kMaxZipperPhasings) + " phasings each)";
    skip_pass(out, s, nothing_to_phase(phasings, phenotypes.num_loci(), bound.c_str(), "zipper EM"), zipper_banner);
    return 1;
  }
  TPhenDB kept;
  if (phasings.refusedRecords > 0) {
    log_stream() << "\t\t" << static_cast<long>(phasings.refusedIndividuals) << " individual(s) of more than "
                 << kMaxZipperPhasings << " phasings left out of the zipper EM\n";
    report(WARNING, my_string("PopGenetics::comp_gam_phase_EM()"), 114);
    for (long r = 0; r < phenotypes.items.count(); ++r)
      if (taken[static_cast<std::size_t>(r)]) {
        auto copy = std::make_unique<TPhenotype>(*phenotypes.items[r]);
        if (kept.items.Add(copy.get()) == 0) report_out_of_memory("PopGenetics::comp_gam_phase_EM()");
        copy.release();
      }
  }
  const TPhenDB& records = phasings.refusedRecords > 0 ? kept : phenotypes;
  log_line("\t\tComputing ML haplotype frequencies using the EM algorithm...\n");
  const int L = phenotypes.num_loci();
  const int R = s.EMNumZipRandOrders != 0 ? s.EMNumZipRandOrders : 1;
  const int windows = (L + W - 1) / W;
  std::vector<int> mask(static_cast<std::size_t>(L));
  std::vector<int> previousMask(static_cast<std::size_t>(L));
  std::vector<int> order(static_cast<std::size_t>(L));
  std::vector<int> bestMask;
  std::vector<int> bestOrder;
  ZipperRun best;
  bool haveBest = false;

  for (int k = 0; k < R; ++k) {
    std::fill(mask.begin(), mask.end(), 0);
    std::fill(previousMask.begin(), previousMask.end(), 0);
    std::iota(order.begin(), order.end(), 0);
    if (s.EMNumZipRandOrders != 0) {
      for (int j = L - 1; j >= 1; --j) {
        long seed = 1;
        const int r = static_cast<int>(ran3(&seed) * j);
        std::swap(order[static_cast<std::size_t>(j)], order[static_cast<std::size_t>(r)]);
      }
    }
    // Marks the loci of window w in m.
    auto mark = [&order, W, L](std::vector<int>& m, int w) {
      for (int p = w * W; p < std::min((w + 1) * W, L); ++p) m[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] = 1;
    };
    ZipperRun current;
    TPopHaploDB* previous = nullptr;
    for (int w = 0; w < std::max(windows, 1); ++w) {
      mark(mask, w);
      ZipperRun next;
      next.records->build_sub_PhenDB(mask, records);
      // Every run starts from the settings: an F estimated on an earlier
      // window is not held fixed here.
      double F = s.EMInbreedingFixedVal;
      next.lnL = calc_ML_hapl_freq_hill95_LD(*next.records, *next.haplotypes, s, next.maxima,
                                             s.EMEstimateInbreedingCoeff, F, previous,
                                             previous ? &previousMask : nullptr, 0, s.InitialConditionsEM,
                                             s.MaximumNumOfIterationsEM, s.EpsilonValue);
      if (s.stop_requested) return kStopped;
      mark(previousMask, w);
      current = std::move(next);
      previous = current.haplotypes.get();
    }
    // The first order is the result until a later one is strictly better.
    if (!haveBest || current.lnL > best.lnL) {
      haveBest = true;
      best = std::move(current);
      bestMask = mask;
      bestOrder = order;
    }
  }

  if (s.sample_header_flag) {
    zipper_banner(out);
    run_parameters(out, sampleSize, s, best.maxima);
    left_out_line(out, phasings);
    out << "\nWindow size for zipper EM                   : " << W << "\n";
    out << "Number or loci order                        : " << R << "\n";
    out << "Loci within window                          : ";
    for (std::size_t p = 0; p < bestOrder.size(); ++p)
      if (bestMask[static_cast<std::size_t>(bestOrder[p])]) out << bestOrder[p] + 1 << " ";
    out << "\n";
    out << "LogLhood  : ";
    add_fixed_notation(out);
    out.precision(10);
    out << best.lnL << "\n";
    inbreeding_line(out, s, *best.records);
    log_done("\t\tdone.");
    best.haplotypes->print(out, 1, s.FrequencyThreshold, false);
    out << "\n//" << std::string(54, '-') << "\n\n";
    best.records->printGenotypeFrequencies(out, s.FrequencyThreshold);
  }
  return 1;
}

int PopGenetics::conventional_pass(settings& s, std::ostream& out) {
  // A pass stopped before its tables leaves its estimate behind.
  if (haploDB.count() > 0) release_estimate(*this);
  // Counted before anything is built: beyond the bound the enumeration
  // would not fit in memory, and with no record left nothing is estimated.
  const PhasingCount phasings = count_phasings(phenotypes, alleleDB, recessive);
  if (phasings.genotypes > kMaxEmGenotypes || (phasings.refusedRecords > 0 && phasings.refusedRecords == phenotypes.count())) {
    std::ostringstream why;
    if (phasings.genotypes > kMaxEmGenotypes)
      why << "The data have " << phasings.genotypes << " genotypes to enumerate (more than " << kMaxEmGenotypes
          << "): the conventional EM is skipped; the zipper EM (EMUseZipper = 1, with a window size EMWinSize)"
          << " needs far fewer";
    else
      why << nothing_to_phase(phasings, phenotypes.num_loci(), "", "conventional EM");
    skip_pass(out, s, why.str(), conventional_banner);
  } else if (estimate_all_loci(s, out, phasings) == kStopped) {
    return kStopped;
  }
  if (s.ComputeAllSubHaplotypesEM) {
    settings::message = "Computing bi-locus haplotype ML frequencies ...";
    settings::print_message();
    if (s.stop_requested) return kStopped;
    if (locus_pass(*this, out, s, true) == kStopped) return kStopped;
  }
  return 1;
}

int PopGenetics::estimate_all_loci(settings& s, std::ostream& out, const PhasingCount& phasings) {
  int maxima = 0;
  // From the settings, whatever a zipper pass before it estimated.
  double F = s.EMInbreedingFixedVal;
  // On all loci the set may hold millions of haplotypes.
  haploDB.use_flat_storage();
  const double lnL = calc_ML_hapl_freq_hill95_LD(phenotypes, haploDB, s, maxima, s.EMEstimateInbreedingCoeff, F,
                                                 s.CompactHaplotypeDataBaseEM, s.InitialConditionsEM,
                                                 s.MaximumNumOfIterationsEM, s.EpsilonValue);
  if (s.stop_requested) return kStopped;
  if (s.sample_header_flag) {
    conventional_banner(out);
    run_parameters(out, sampleSize, s, maxima);
    left_out_line(out, phasings);
    out << "LogLHood  : ";
    add_fixed_notation(out);
    out.setf(std::ios::showpoint);
    out.setf(std::ios::right, std::ios::adjustfield);
    out.precision(10);
    out << lnL << "\n\n";
    const my_string citation = References::get_reference(my_string(RefKeys::EmHaplotypes[0]));
    if (s.XMLOutput)
      out << "Reference: </data>\n<Reference>" << citation << "</Reference>\n<data>\n";
    else
      out << "Reference: <i>" << citation << "</i>" << "\n";
    out << "\n";
    inbreeding_line(out, s, phenotypes);
    log_done("\t\tdone.");
  }
  if (s.NumBootstrapReplicatesEM == 0) {
    out << "Standard deviations not computed " << "\n";
  } else {
    out << "No. of bootstraps for generating s.d.'s      : " << s.NumBootstrapReplicatesEM << "\n";
    settings::message = "Computing ML hapl. freq. standard deviations ...";
    settings::print_message();
    if (s.stop_requested) return kStopped;
    log_line("\t\tComputing ML haplotype frequencies standard deviations ...\n");
    calc_sd_hapl_freq(phenotypes, haploDB, s, s.InitialConditionsEM, s.NumBootstrapReplicatesEM,
                      s.MaximumNumOfIterationsEM, 1e-7);
    if (s.stop_requested) return kStopped;
    log_done("\t\tdone !");
  }
  // A standard deviation needs two replicates.
  haploDB.print(out, 1, s.FrequencyThreshold, s.NumBootstrapReplicatesEM > 1);
  phenotypes.printGenotypeFrequencies(out, s.FrequencyThreshold);
  // No later task reads the haplotype set or the genotype lists, which can
  // take gigabytes on many loci: they go before the next pass or sample.
  release_estimate(*this);
  return 1;
}
