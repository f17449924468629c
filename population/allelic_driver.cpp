// The per-sample drivers of allelic data: microsatellite samples and samples
// of standard or frequency data. Both run the same tasks in the same order;
// they differ in the distance between haplotypes (allele sizes or allele
// identity), in the theta estimators, and in some wording.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iomanip>
#include <optional>
#include <ostream>

#include "config/datatype.h"
#include "config/glbobj.h"
#include "config/references.h"
#include "config/settings.h"
#include "stats/ewens.h"
#include "population/popallelic.h"
#include "population/popmic.h"
#include "population/popsta.h"
#include "population/sample_driver.h"
#include "population/sample_tasks.h"

namespace {

using ewens::Fixed;
using TaskStart = SampleDriver::TaskStart;

// One allelic sample under analysis and what sets its kind apart.
struct AllelicSample {
  // The struct borrows everything it holds: the sample, the driver and the pointers below refer to
  // objects of run_allelic_driver and its caller, so a copy must not outlive that call.
  PopGenetics& p;
  SampleDriver& d;
  bool microsat = false;
  bool frequency = false;  // haplotype frequencies: no distances
  // The microsatellite distance flag (1: squared size differences, 0:
  // number of different alleles); none for standard data.
  int* sizeDistance = nullptr;
  // Reads its result off the distance matrix, so it may run only after distances() has returned
  // true.
  std::function<int(settings&)> molecularDiversity{};
  // The same from the allele counts of each locus, without a matrix.
  std::function<std::optional<double>()> pairDifferenceSum{};
  // Takes the sum that pairDifferenceSum yields and leaves the same statistics in the sample as
  // molecularDiversity does from the matrix.
  std::function<int(double)> molecularDiversityFromSum{};
  // Mean number of pairwise differences and gene diversity over loci, with
  // their standard deviations, where the sample keeps them.
  double* meanDifferences = nullptr;
  // The pointers for means and diversities lead to fields of the sample; molecular_diversity reads
  // them only after one of the two computations above has run.
  double* meanDifferencesSd = nullptr;
  double* geneDiversity = nullptr;
  double* geneDiversitySd = nullptr;
  sample_tasks::EwensWording ewens{};

  // The flag lives in the sample and keeps its value from one task to the next, so each task that
  // needs distances sets it first. Without a flag, as for standard data, the call does nothing.
  void use_size_distance(int flag) const {
    if (sizeDistance) *sizeDistance = flag;
  }
  // The distance matrix with the current distance; false (and no matrix)
  // when it cannot be had, the reason being on the log.
  bool distances() const { return p.compute_distance_matrix(nullptr, &d.options, 0) != 0; }
  // The same distances summed pair by pair, no matrix kept: all that the
  // sums over pairs of gene copies read.
  bool pair_distances() const { return p.compute_pair_distances(&d.options, 0) != 0; }
  // Either option needs the full matrix, which rules out the shortcut through allele counts in
  // molecular_diversity.
  bool prints_distance_matrix() const { return d.options.PrintHaplDistMat || d.options.PrintMinSpannNetworkPop; }
};

// The original haplotypes are shown for haplotypic data whose haplotypes are
// defined from the distance matrix.
bool shows_original_haplotypes(const AllelicSample& a) {
  return a.d.options.InferHaplotypeDefinitionFromDistanceMatrix && a.p.profile.GenotypicData == 0 && !a.frequency;
}

// ---------------------------------------------------------------- task 1

bool standard_indices(AllelicSample& a) {
  // Like the other tasks called by run_tasks, it returns true to let the next task run, also when
  // its own was not selected or not possible, and false to end the run for this sample.
  SampleDriver& d = a.d;
  // Microsatellites of recessive data have no such section at all.
  if (!d.selected(settings::TASK_STANDARD_INDICES) || (a.microsat && d.recessive())) return true;
  d.log("\tComputing standard diversity indices ...\n");
  if (!d.progress("Computing standard diversity indices ...")) return false;
  d.start_clock();
  d.banner("Standard diversity indices", 31);
  if (a.microsat)
    d.cite(RefKeys::StandardIndicesMicrosat);
  else
    d.cite(RefKeys::StandardIndices);
  // Only standard data get here with recessive alleles, microsatellites having left above. The
  // section then holds just the number of gene copies, and the preparation below is not asked for.
  if (d.recessive()) {
    d.result() << "Most standard diversity indices cannot be computed \n"
               << "for recessive data\n\n"
               << "No. of gene copies in sample       : " << static_cast<int>(a.p.sampleSize) << std::endl;
    d.log_done_timed();
    return true;
  }
  // Molecular diversity asks for the same preparation, because either task may be selected without
  // the other.
  d.prepare_once();
  sample_tasks::standard_indices_report(
      d, {"No. haplotypes           : ", "haplotypes in sample     : ", "No. of polymorphic loci  : "},
      shows_original_haplotypes(a));
  if (a.microsat) {
    sample_tasks::phenotype_heterozygosity(d);
    d.log_done();
  } else {
    d.log_done_timed();
  }
  return true;
}

// ---------------------------------------------------------------- task 2

void microsat_theta(AllelicSample& a) {
  PopGenetics& p = a.p;
  std::ostream& out = a.d.result();
  const int bits = a.d.options.ComputeTheta;
  if (bits & 15) out << "\nUnable to compute some theta values for microsatellite data type\n";
  // With as many haplotypes as gene copies, say 10 among 10, no two copies are alike; the
  // homozygosity that theta(Hom) is derived from is then missing, so no estimate is attempted.
  if (p.haplotype_count() == p.sampleSize) {
    if (bits & 1) out << "\nUnable to compute theta(Hom) when all gene copies are different\n";
  } else if (bits & 1) {
    // Must precede the output, which reads the estimate and its deviation from the sample's
    // fields.
    p.calc_theta_Hom();
    out << "\nInfinite allele model:\n\n";
    sample_tasks::theta_lines(out, "Theta(Hom) : ", p.thetaH, "S.D. Theta(Hom) : ", p.thetaHSd);
  }
  // Written for every sample, theta(Hom) computed or not (-1).
  if (std::ostream* b = SampleDriver::batch(_THETA_, ofs_theta)) {
    a.d.batch_prefix(*b);
    *b << std::setprecision(6) << p.thetaH << "\t(Hom)\t"
       << "\n";
  }
}

void standard_theta(AllelicSample& a) {
  PopGenetics& p = a.p;
  std::ostream& out = a.d.result();
  // ComputeTheta is a set of bits: 1 asks for theta(Hom), 2 for theta(S), 4 for theta(k) and 8 for
  // theta(Pi). A value of 5 thus prints theta(Hom) and, if the phase is known, theta(k).
  const int bits = a.d.options.ComputeTheta;
  if (p.haplotype_count() == p.sampleSize) {
    out << "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different" << std::endl;
  } else {
    if (bits & 1) {
      p.calc_theta_Hom();
      sample_tasks::theta_lines(out << "\n", "Theta(Hom) : ", p.thetaH, "S.D. Theta(Hom) : ", p.thetaHSd);
    }
    // Theta(k) rests on the number of distinct haplotypes, which can be counted directly only when
    // the gametic phase is known.
    if ((bits & 4) && a.d.phase_known_in_settings()) sample_tasks::theta_k_lines(p, a.d);
  }
  if (bits & 2) out << "\nUnable to compute theta(S) for standard data type " << std::endl;
  if (bits & 8) out << "\nUnable to compute theta(Pi) for standard data type " << std::endl;
}

// Gets the diversity either from a sum over allele counts or from the distance matrix, then writes
// the report and, in step with it, one row of the batch file. The theta estimates close the
// section.
bool molecular_diversity(AllelicSample& a) {
  SampleDriver& d = a.d;
  if (!d.selected(settings::TASK_MOLECULAR_DIVERSITY)) return true;
  if (d.recessive()) {
    sample_tasks::refuse_recessive_molecular(d);
    return true;
  }
  PopGenetics& p = a.p;
  settings& s = d.options;
  std::ostream& out = d.result();
  d.banner("Molecular diversity indices", 32);
  d.cite(RefKeys::MolecularDiversity);
  d.prepare_once();
  // True once the distance-based statistics are in the sample. Despite the name no matrix need
  // exist: the shortcut through pairSum sets it too. Frequency data leave it false.
  bool matrix = false;
  if (!a.frequency) {
    d.log("\tComputing molecular diversity...\n");
    d.start_clock();
    // Selects the number of different alleles, the distance that the microsatellite report names
    // below.
    a.use_size_distance(0);
    // Where no matrix is printed, the allele counts of each locus give the
    // same sum as the n x n matrix over haplotypes (gene copies, for
    // genotypes), at a fraction of its time and memory.
    std::optional<double> pairSum;
    // An empty result, whether the shortcut was not tried or could not give a sum, leads to the
    // matrix instead.
    if (!a.prints_distance_matrix() && !s.stop_requested) pairSum = allelic_pair_sum(p, a.pairDifferenceSum);
    if (pairSum) {
      matrix = true;
      a.molecularDiversityFromSum(*pairSum);
    } else {
      // Diversity is read off the matrix: none without it.
      matrix = a.distances();
      if (matrix) a.molecularDiversity(s);
    }
    // The standard timing ends here, before the report; that of microsatellites goes on until
    // their theta values are written.
    if (!a.microsat) d.log_done_timed();
  }

  const bool originals = shows_original_haplotypes(a);
  if (a.microsat) {
    out << "Sample size                         : " << p.sampleSize << "\n"
        << "No. of haplotypes                   : " << p.haplotype_count() << "\n";
    if (originals) out << "No. of original haplotypes in sample         : " << p.original_haplotype_count();
    out << "\nAllowed level of missing data       : " << p.missingLevel * 100.0 << " %"
        << "\nNumber of usable loci               : " << p.numUsableSites << "\n"
        << "\n";
  } else {
    out << "Sample size                                  : " << p.sampleSize << "\n"
        << "No. of haplotypes                            : " << p.haplotype_count() << "\n";
    if (originals) out << "No. of original haplotypes in sample         : " << p.original_haplotype_count();
    out << "\nAllowed level of missing data                : " << p.missingLevel * 100.0 << " %"
        << "\nNumber of polymorphic loci                   : " << p.numPolymorphicSites
        << "\nNumber of usable loci                        : " << p.numUsableSites << "\n"
        << std::endl;
  }

  // The columns of the sequence data that allelic data lack hold "none".
  std::ostream* molDiv = SampleDriver::batch(_MOLECULAR_DIVERSITY_, ofs_mol_div);
  // The row is built in two steps. Thirteen fields are written here, each followed by a tab;
  // exactly one of the three branches below then adds the last two and the line end. A new branch
  // there must do the same, or the next sample's row would continue this one.
  if (molDiv) {
    d.batch_prefix(*molDiv);
    *molDiv << std::defaultfloat << std::noshowpoint << std::setprecision(3) << "none\tnone\tnone\t" << p.missingLevel << "\tnone\tnone\tnone\tnone\t"
            << p.numPolymorphicSites << "\tnone\t" << p.numUsableSites << "\tnone\tnone\t";
  }

  if (a.microsat) {
    out << "\nDistance method                     : "
        << "No. of different alleles";
    // Here the matrix really exists: when it is to be printed the shortcut is not taken, so a true
    // value can only come from distances().
    if (matrix && a.prints_distance_matrix()) p.print_out_dist_mat(&out, s);
  }
  if (a.frequency) {
    if (molDiv) *molDiv << std::fixed << std::setprecision(6) << "none\tnone\n";
  } else if (matrix) {
    const char* const meanLabel = a.microsat ? "\nMean number of pairwise differences : "
                                             : "\nMean number of pairwise differences           : ";
    const char* const diversityLabel = a.microsat ? "\nAverage gene diversity over loci    : "
                                                  : "\nAverage gene diversity over loci              : ";
    // The mean number of differences compares whole haplotypes and is shown only with a known
    // phase; gene diversity is an average over single loci and is shown regardless.
    if (d.phase_known_in_settings())
      out << meanLabel << Fixed{*a.meanDifferences, 12, 6} << " +/- " << Fixed{*a.meanDifferencesSd, 12, 6} << "\n";
    out << diversityLabel << Fixed{*a.geneDiversity, 12, 6} << " +/- " << Fixed{*a.geneDiversitySd, 12, 6} << "\n\n"
        << (a.microsat ? "(Standard deviations are for both the sampling and the stochastic processes)"
                       : "(Standard deviations are for both sampling and stochastic processes)")
        << std::endl;
    if (molDiv) *molDiv << Fixed{*a.meanDifferences, 0, 6} << "\t" << Fixed{*a.geneDiversity, 0, 6} << "\n";
    // The matrix is computed again just before printing, and the listing is left out if that
    // fails.
    if (!a.microsat && a.prints_distance_matrix() && a.distances()) p.print_out_dist_mat(&out, s);
  } else if (molDiv) {
    // The line ends whatever became of the matrix.
    *molDiv << "N.A.\tN.A.\n";
  }

  if (a.microsat) {
    microsat_theta(a);
    // Closes the clock started above; microsatellites are never frequency data, so it has been
    // started.
    d.log_done_timed();
  } else {
    standard_theta(a);
  }
  return true;
}

// ---------------------------------------------------------------- task 3

// The observed and expected pairs per number of differences, the moments of
// the distribution and the moment estimates of the sudden expansion.
void write_mismatch_report(const PopGenetics& p, std::ostream& out) {
  out << std::right << std::setw(8) << "#Diff." << std::setw(8) << "Count" << std::setw(12) << "Exp. Count" << "\n"
      << std::setw(8) << "------" << std::setw(8) << "-----" << std::setw(12) << "----------" << "\n";
  // The last class with a row is lastMismatchClass, or maxDistance when that is not positive. It
  // is then cut to the shorter of the two arrays, since each row reads both: with maxDistance 7
  // and arrays of 6 and 8 entries, c becomes 5 and rows 0 to 5 are printed.
  int c = p.lastMismatchClass > 0 ? p.lastMismatchClass : p.maxDistance;
  const int classes = static_cast<int>(std::min(p.observedMismatch.size(), p.expectedMismatch.size()));
  c = std::min(c, classes - 1);
  // With no class beyond 0, or with empty arrays, a single row puts all n(n - 1)/2 pairs at zero
  // differences; 10 gene copies give 45.
  if (c <= 0) {
    const double n = p.sampleSize;
    out << std::setw(8) << 0 << std::setw(8) << static_cast<long>((n - 1.0) * n * 0.5) << std::setw(8) << 0 << "\n";
  } else {
    for (int i = 0; i <= c; ++i)
      out << std::setw(8) << i << std::setw(8) << p.observedMismatch[static_cast<std::size_t>(i)]
          << Fixed{p.expectedMismatch[static_cast<std::size_t>(i)], 12, 3} << "\n";
  }
  out << "\n\nMismatch observed mean              : " << Fixed{p.mismatchMean, 12, 3}
      << "\nMismatch observed variance          : " << Fixed{p.mismatchVariance, 12, 3};
  // The moment estimates take the square root of variance minus mean, so the variance must not be
  // the smaller one. The second bound catches a distribution without spread, where 0 >= 0 would
  // pass. Negating the whole condition also sends NaN values to this message.
  if (!(p.mismatchVariance >= p.mismatchMean && p.mismatchVariance > 1e-7)) {
    out << "\n\nImposible to estimate the parameters of the sudden expansion model of Rogers 1995\n"
        << "using the current observed mismatch distribution\n";
    return;
  }
  out << "\n\nParameters estimated under the sudden expansion model of Rogers 1995\n"
      << "\nTheta_0                             : " << Fixed{p.mismatchTheta0, 12, 3}
      << "\nTau                                 : " << Fixed{p.mismatchTau, 12, 3}
      << "\nHarpending's Raggedness index       : " << Fixed{p.raggedness, 12, 3};
  // Zero degrees of freedom serve as the mark that no expected distribution was obtained, in which
  // case chi-square and P value are not shown.
  if (p.mismatchDf == 0) {
    out << "\n\nImpossible to perform a test of goodness of fit between observed "
        << "\nand expected mismatch counts : Expected distribution could not be computed";
  } else {
    out << "\n\nTest of goodness of fit between observed and expected mismatch counts \n"
        << "\nChi2 value                          : " << Fixed{p.mismatchChi2, 15, 3}
        << "\nP value                             : " << Fixed{p.mismatchPValue, 15, 3} << " (" << p.mismatchDf
        << " d.f.)";
  }
}

bool mismatch(AllelicSample& a) {
  SampleDriver& d = a.d;
  if (!d.selected(settings::TASK_MISMATCH)) return true;
  // Frequency data are answered before open_task, so they get this explanation in place of its
  // handling.
  if (a.frequency) {
    d.banner("Mismatch distribution", 26);
    d.cite(RefKeys::Mismatch);
    d.result() << "Mismatch distribution cannot be computed \n"
               << "in case of FREQUENCY data type." << std::endl;
    return true;
  }
  const auto start = d.open_task({settings::TASK_MISMATCH, "Mismatch distribution cannot be computed \n",
                                  "Mismatch distribution", 26, RefKeys::Mismatch,
                                  "Computing mismatch distribution ..."});
  // A skipped task lets the run go on; any outcome other than started or skipped ends it.
  if (start != TaskStart::started) return start == TaskStart::skipped;
  settings& s = d.options;
  d.census_once();
  d.log("\tComputing mismatch distribution...\n");
  d.start_clock();
  // Replaces the distance that molecular diversity may have left in the flag; it must be set
  // before the distances are computed.
  a.use_size_distance(s.MismatchDistanceMethod);
  // Without distances there is no distribution to show.
  if (a.pair_distances()) {
    {
      // The listing of the distances between gene copies is not wanted here.
      std::fstream scratch;
      // A stream in a failed state ignores formatted output, so the listing vanishes without a
      // file being opened, while the results kept in the sample remain for the report.
      scratch.setstate(std::ios::failbit);
      a.p.compute_mm_distr(scratch, s);
    }
    write_mismatch_report(a.p, d.result());
  }
  d.result() << "\n";
  d.log_done_timed();
  return true;
}

// ---------------------------------------------------------------- tasks 8 and 9

void tests_not_possible(AllelicSample& a) {
  // Computes nothing: each selected neutrality test gets its heading, its reference and a refusal.
  // There is no status to return, so it cannot end the run.
  SampleDriver& d = a.d;
  if (d.selected(settings::TASK_TAJIMA)) {
    d.banner("Tajima's test of selective neutrality", 42);
    d.cite(RefKeys::TajimaD);
    d.result() << (a.microsat ? "\n\n Tajima's test is not possible for Microsatellite data\n\n"
                              : "\n\nTajima's test is not possible for standard data type\n\n")
               << std::endl;
  }
  if (d.selected(settings::TASK_FU_FS)) {
    d.banner("Fu's Fs test of selective neutrality", 42);
    d.cite(RefKeys::FuFs);
    d.result() << (a.microsat ? "\n\n Fu's Fs test is not possible for Microsatellite data\n\n"
                              : "\n Fu's Fs test is not possible for standard data type\n\n")
               << std::endl;
  }
}

// ---------------------------------------------------------------- the driver

void run_tasks(AllelicSample& a) {
  // The order of the calls is the order of the sections in the report. The first task that returns
  // false ends the run, and the later sections as well as export_tail are then left out.
  SampleDriver& d = a.d;
  settings& s = d.options;
  d.begin();
  for (bool (*task)(AllelicSample&) : {standard_indices, molecular_diversity, mismatch})
    if (!task(a)) return;
  if (!sample_tasks::haplotype_frequencies(d, "Computing haplotype frequencies ... ", "\tdone!")) return;
  if (!sample_tasks::linkage_disequilibrium(d, !a.microsat)) return;
  // The two calls differ only in their log texts.
  const bool hardyWeinberg =
      a.microsat ? sample_tasks::hardy_weinberg(d, "\tTesting Hardy-Weinberg equilibrium ...\n", "\tdone !\n")
                 : sample_tasks::hardy_weinberg(d, "\tTesting Hardy-Weinberg equilibrium ...", nullptr);
  if (!hardyWeinberg) return;
  // The distance is chosen inside the callback, so that it is in place whenever the task builds
  // the matrix, whatever mismatch left in the flag.
  if (!sample_tasks::internal_distance_matrix(d, [&a, &s] {
        a.use_size_distance(s.DistanceMethodAMOVA);
        return a.distances();
      }))
    return;
  tests_not_possible(a);

  if (!sample_tasks::ewens_watterson(d, a.ewens)) return;
  if (!sample_tasks::chakraborty(d, a.ewens)) return;
  sample_tasks::export_tail(d);
}

// What one kind of allelic sample sets apart.
struct AllelicKind {
  // Both test_methods below fill this struct by position, so changing the order of the fields
  // means changing those two lists.
  bool microsat = false;
  int* sizeDistance = nullptr;
  double* meanDifferences = nullptr;
  double* meanDifferencesSd = nullptr;
  sample_tasks::EwensWording ewens{};
};

// A template because the lambdas call members of the concrete sample class, while the tasks see
// only its PopGenetics part.
template <class Sample>
void run_allelic_driver(Sample& sample, settings& options, const AllelicKind& kind) {
  SampleDriver d(sample, options);
  // The driver is declared first because the sample record keeps a reference to it.
  AllelicSample a{sample, d};
  a.microsat = kind.microsat;
  // The data type is a global setting, looked at only for samples that are not microsatellites.
  a.frequency = !kind.microsat && ProfileSettings::DataType == FREQUENCY;
  a.sizeDistance = kind.sizeDistance;
  a.molecularDiversity = [&sample](settings& s) { return sample.compute_molecular_diversity(s); };
  a.pairDifferenceSum = [&sample] { return sample.pair_difference_sum(); };
  a.molecularDiversityFromSum = [&sample](double sum) { return sample.molecular_diversity_from_sum(sum); };
  a.meanDifferences = kind.meanDifferences;
  a.meanDifferencesSd = kind.meanDifferencesSd;
  // These two fields have the same name in both classes and are taken here; the mean differences
  // are named differently and so come through kind.
  a.geneDiversity = &sample.geneDiversityOverLoci;
  a.geneDiversitySd = &sample.geneDiversityOverLociSd;
  a.ewens = kind.ewens;
  run_tasks(a);
}

}  // namespace

// Hands over the address of the sample's own flag, through which the tasks switch between squared
// size differences and the number of different alleles.
void PopulMicrosat::test_methods(settings& options) {
  run_allelic_driver(*this, options,
                     {true, &useSquaredSizeDifference, &meanPairwiseDiff, &meanPairwiseDiffSd,
                      {"Ewens-Watterson test cannot be computed \n",
                       "\t\tFile 500k100.bnb not found... skipping task !\n",
                       "\t\t\tFile not found... skipping task !\n", "PopulMicrosat::test_methods(settings& www)",
                       false}});
}

// With a null flag use_size_distance has no effect, so the tasks' choice of distance changes
// nothing for standard data.
void PopulStandard::test_methods(settings& options) {
  run_allelic_driver(*this, options,
                     {false, nullptr, &meanLocusDifferences, &meanLocusDifferencesSd,
                      {"Ewens-Watterson test cannot be computed \n",
                       "\t\t\tFile *.bnb not found... skipping task !\n", "\tFile not found... skipping task !\n",
                       "PopulStandard::test_methods(settings& www)", false}});
}
