// Excoffier, L., T. Hofer and M. Foll. 2009. Heredity 103: 285-298.
#include "stats/outlier_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

namespace outlier {

namespace {

// Keeps the format of a stream and gives it back.
class FormatGuard {
public:
  // Only flags and precision are kept, since these are what the table writers below change for
  // good; a width set with setw is used up by the next field.
  explicit FormatGuard(std::ostream& out) : out_(out), flags_(out.flags()), precision_(out.precision()) {}
  ~FormatGuard() {
    out_.flags(flags_);
    out_.precision(precision_);
  }
  // A copy would put the format back when it is destroyed, while the first guard is still in
  // scope.
  FormatGuard(const FormatGuard&) = delete;
  FormatGuard& operator=(const FormatGuard&) = delete;

private:
  // The stream must outlive the guard, whose destructor writes to it.
  std::ostream& out_;
  std::ios::fmtflags flags_;
  std::streamsize precision_;
};

// Both ends are excluded, and a NaN fails both comparisons, so it counts as outside.
bool in_open_unit(double x) { return x > 0.0 && x < 1.0; }

}  // namespace

// Solves F = 1 - Hw / Hb for Hb: F = 0.25 and Hw = 0.3 give 0.3 / 0.75 = 0.4. F = 1 would divide
// by zero, so it gives 1, as does a locus without data.
double between_population_het(double F, double Hw) {
  if (F == 1.0 || F == kNoLocusData) return 1.0;
  return Hw / (1.0 - F);
}

// Mean weighted by sample size: sizes 10 and 30 with hets 0.2 and 0.4 give (2 + 12) / 40 = 0.35.
// Entries beyond the end of the shorter vector are ignored, and a total size of 0 gives 0.
double mean_within_het(const std::vector<double>& sizes, const std::vector<double>& hets) {
  double W = 0.0, A = 0.0;
  for (std::size_t s = 0; s < sizes.size() && s < hets.size(); ++s) {
    W += sizes[s];
    A += sizes[s] * hets[s];
  }
  return W != 0.0 ? A / W : 0.0;
}

double group_frequency(const std::vector<double>& sizes, const std::vector<double>& freqs) {
  double W = 0.0, A = 0.0;
  for (std::size_t s = 0; s < sizes.size() && s < freqs.size(); ++s) {
    W += sizes[s];
    A += sizes[s] * freqs[s];
  }
  return W != 0.0 ? A / W : A;
}

// The means weight each locus by its heterozygosity between populations, so they are ratios of
// sums, not averages of ratios. Two loci with FST 0.2 and 0.5 and within hets 0.4 and 0.1 get hbp
// 0.5 and 0.2, hence (0.1 + 0.1) / 0.7 = 0.286 instead of 0.35. A locus without FST data still
// gets an entry in each vector, which keeps the indices equal to those of the loci, but adds
// nothing to S or SF.
ObservedLoci observed_loci(const std::vector<LocusValues>& loci, bool hierarchical) {
  ObservedLoci o;
  double S = 0.0, SF = 0.0, SC = 0.0;
  for (const LocusValues& l : loci) {
    const double F = l.fst;
    double hbp = 1.0;
    o.fst.push_back(F);
    // 1 - F is zero here, so the locus keeps hbp = 1 and weighs 1.
    if (F == 1.0) {
      S += 1.0;
      SF += F;
    } else if (F != kNoLocusData) {
      hbp = l.hetWithin / (1.0 - F);
      S += hbp;
      SF += F * hbp;
    }
    o.hbp.push_back(hbp);
    if (hierarchical) {
      if (l.fct != kNoLocusData) SC += l.fct * hbp;
      o.fct.push_back(l.fct);
    }
  }
  // Without any locus with data both sums are 0, and the mean is 0 rather than 0 / 0.
  o.meanFst = S != 0.0 ? SF / S : SF;
  o.meanFct = S != 0.0 && hierarchical ? SC / S : SC;
  return o;
}

bool valid_mean_statistics(double meanFst, double meanFct, bool twoLevels) {
  const auto outside = [](double F) { return F >= 1.0 || F <= kFstRounding; };
  // The hierarchical rates need FCT below FST as well.
  return !(outside(meanFst) || (twoLevels && (outside(meanFct) || meanFct >= meanFst)));
}

// Inverts the expected heterozygosity of each mutation model to get theta. H = 0.5 gives (4 - 1) /
// 2 = 1.5 for MICROSAT and 2 - 1 = 1 for the default; H = 0.4 gives 0.4 / 0.2 = 2 for DNA and
// RFLP.
double theta_for_het(TDataType type, double H, const std::function<double()>& draw) {
  switch (type) {
    case MICROSAT:
      return (1.0 / ((1.0 - H) * (1.0 - H)) - 1.0) / 2.0;
    case DNA:
    case RFLP:
      // With two states H stays below 0.5, where the formula divides by zero. Such a target is
      // replaced by one from 0.45 up, so theta is at least 0.45 / 0.1 = 4.5; the draw must stay
      // below 1. No random number is used up for lower targets.
      if (H >= 0.5) H = 0.45 + 0.05 * draw();
      return H / (1.0 - 2.0 * H);
    default:
      return 1.0 / (1.0 - H) - 1.0;
  }
}

// The cap falls below 1 only when the mean FST exceeds 0.5: 0.2 gives min(4, 1) = 1, and 0.8 gives
// 0.25. A mean of 0 or less gives 0 instead of a division by zero.
double theta_cap(double meanFst) { return meanFst > 0.0 ? std::min(1.0 / meanFst - 1.0, 1.0) : 0.0; }

// A value above the cap drops to 95% of it, not to the cap itself: theta 5 over 4 demes is 1.25,
// which a cap of 1 turns into 0.95, whereas 0.97 would be kept.
double theta_per_deme(double theta, int demes, double cap) {
  const double perDeme = theta / demes;
  return perDeme > cap ? 0.95 * cap : perDeme;
}

ScanParameters read_scan_parameters(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < 13 && std::getline(in, line)) lines.push_back(line);
  // Lines absent from a short file become empty strings, which parse as 0, so the accesses below
  // stay in range.
  lines.resize(13);
  // n counts lines from 1. Text after the number is ignored, and a line without a number gives 0.
  auto integer = [&](int n) -> std::int64_t { return std::strtoll(lines[n - 1].c_str(), nullptr, 10); };
  auto real = [&](int n) { return std::strtod(lines[n - 1].c_str(), nullptr); };
  ScanParameters p;
  // Values stand on the odd lines from 3 to 13; the lines between them are read but not used.
  p.files = integer(3);
  p.lociPerFile = integer(5);
  p.groups = integer(7);
  p.demesPerGroup = integer(9);
  p.fsc = real(11);
  p.fct = real(13);
  return p;
}

// Returns an empty string for an accepted plan, otherwise the first reason found. The parameter
// file, if there is one, is checked before the plan's own numbers.
std::string refused_plan(const SimulationPlan& plan) {
  std::ostringstream why;
  if (plan.parameterFile) {
    const ScanParameters& f = plan.file;
    // The order matters: the number of files and the loci per file are each held to their limit
    // before they are multiplied.
    if (f.files < 1)
      why << "\tThe number of simulated project files (" << f.files << ") must be at least 1\n";
    else if (f.files > kMaxSimulatedFiles)
      why << "\tThe number of simulated project files (" << f.files << ") exceeds the limit of " << kMaxSimulatedFiles
          << "\n";
    else if (f.lociPerFile < 1)
      why << "\tThe number of loci per simulated project file (" << f.lociPerFile << ") must be at least 1\n";
    else if (f.lociPerFile > kMaxLociPerFile)
      why << "\tThe number of loci per simulated project file (" << f.lociPerFile << ") exceeds the limit of "
          << kMaxLociPerFile << "\n";
    else if (f.files * f.lociPerFile > kMaxSimulatedLoci)
      why << "\tThe simulated loci of all files (" << f.files << " x " << f.lociPerFile << ") exceed the limit of "
          << kMaxSimulatedLoci << "\n";
    else if (!in_open_unit(f.fsc))
      why << "\tThe FSC of the scan parameters (" << f.fsc << ") is not within ]0..1[\n";
    else if (!in_open_unit(f.fct))
      why << "\tThe FCT of the scan parameters (" << f.fct << ") is not within ]0..1[\n";
  }
  // The position stays at 0 until something is written, so this tells whether the parameter file
  // was refused.
  if (why.tellp() > 0) return why.str();
  // Within [0, 1] the drawn heterozygosity gives a mutation rate of at least 0.
  const bool hetBounds = plan.hetLow >= 0.0 && plan.hetLow <= 1.0 && plan.hetHigh >= 0.0 && plan.hetHigh <= 1.0;
  if (plan.simulations < 1)
    why << "\tThe number of coalescent simulations (" << plan.simulations << ") must be at least 1\n";
  else if (!hetBounds)
    why << "\tThe bounds of the target heterozygosity (" << plan.hetLow << ", " << plan.hetHigh
        << ") are not within [0..1]\n";
  else if (plan.hierarchical && plan.groups < plan.structureGroups)
    why << "\tThe number of simulated groups (" << plan.groups << ") is below the number of groups of the structure ("
        << plan.structureGroups << ")\n";
  else if (plan.hierarchical && plan.demes < plan.largestGroup)
    why << "\tThe number of simulated demes per group (" << plan.demes
        << ") is below the number of samples of the largest group (" << plan.largestGroup << ")\n";
  // Each sample of the island model takes a deme of its own.
  else if (!plan.hierarchical && plan.demes < std::max(plan.largestGroup, 1))
    why << "\tThe number of simulated demes (" << plan.demes << ") is below the number of samples ("
        << plan.largestGroup << ")\n";
  else if (plan.demes > kMaxSimulatedDemes || (plan.hierarchical && plan.groups > kMaxSimulatedDemes / plan.demes)) {
    // The groups were compared with the limit divided by the demes, which avoids a product that
    // could overflow. With a limit of 100 and 30 demes, 3 groups (90 demes) would pass and 4 (120)
    // would not.
    why << "\tThe number of simulated demes (" << plan.demes;
    if (plan.hierarchical) why << " per group x " << plan.groups << " groups";
    why << ") exceeds the limit of " << kMaxSimulatedDemes << " demes\n";
  }
  return why.str();
}

NullDistribution::NullDistribution(long room, long step)
    : fst(room, step), het(room, step), thirdColumn(room, step), seventhColumn(room, step) {}

// fst and het grow together, so equal positions belong to the same simulation. The third and
// seventh columns are left to the caller.
void NullDistribution::add(double f, double h) {
  fst.Add(f);
  het.Add(h);
  minHet = std::min(minHet, h);
  maxHet = std::max(maxHet, h);
  maxHetFromZero = std::max(maxHetFromZero, h);
}

// Skips the header line, then adds each row to the null distribution and returns the number kept;
// an empty stream gives 0. Columns past those needed are ignored.
long read_earlier_simulations(std::istream& in, bool hierarchical, NullDistribution& null) {
  std::string line;
  if (!std::getline(in, line)) return 0;
  const int columns = hierarchical ? 7 : 3;
  long kept = 0;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double v[7];
    int read = 0;
    while (read < columns && row >> v[read]) ++read;
    // The reading stops at the first row that is not complete.
    if (read < columns) break;
    // The heterozygosity paired with FST is in the fifth column of a hierarchical file and the
    // third of the other: an island row starting 0.1 0.4 0.35 adds 0.1 and 0.35.
    null.add(v[0], hierarchical ? v[4] : v[2]);
    if (hierarchical) {
      null.thirdColumn.Add(v[2]);
      null.seventhColumn.Add(v[6]);
    }
    ++kept;
  }
  return kept;
}

// Counts are cumulative: p = 0.03 with F above the mean adds one to high at every level of 0.03 or
// more. An F equal to the mean goes to neither side, yet the locus still counts as tested if its p
// was computed.
void BatchCounts::count(double F, double meanFst, double p) {
  for (int k = 0; k < 5; ++k) {
    if (p > kLevels[k]) continue;
    if (meanFst > F) ++low[k];
    if (F > meanFst) ++high[k];
  }
  if (p < kUncomputed) ++tested;
}

void write_batch_line(std::ostream& out, const std::string& projectPath, long simulations, const BatchCounts& c) {
  out << projectPath << "\t" << simulations << "\t" << c.tested;
  for (const long n : c.low) out << "\t" << n;
  for (const long n : c.high) out << "\t" << n;
  // The flush hands each finished line over at once, so it is not left in the buffer if the run
  // stops later.
  out << "\n" << std::flush;
}

// This is one line because read_earlier_simulations skips exactly one before the rows.
void write_sim_header(std::ostream& out, bool hierarchical, double meanFst) {
  out << (hierarchical ? "FST\tTarget Het.\tExpHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = "
                       : "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = ")
      << meanFst << "\n";
}

void write_sim_row(std::ostream& out, double fst, bool targetShown, double target, double hbp, double hw,
                   long mutations) {
  out << fst << "\t";
  if (targetShown)
    out << target;
  else
    out << "NA";
  out << "\t" << hbp << "\t" << hw << "\t" << mutations << "\n";
}

void write_obs_header(std::ostream& out) {
  out << "Locus\tObs. Het. BP\tObs FST\tFST P-value\t1-FST quantile\t(if P-value=2 -> uncomputed value because "
         "Obs.Het.BP is out of simulated bounds)\n";
}

// The caller must pass the same widened flag for all rows of a table, since it records that the
// stream's precision was already changed.
void write_obs_row(std::ostream& out, bool hierarchical, int locus, double hbp, double fst, double p, double q,
                   bool& widened) {
  out << locus << "\t" << hbp << "\t" << fst;
  // An island row without a computed P-value ends here, with no quantile field.
  if (!hierarchical && p >= kUncomputed) {
    out << "\t2\n";
    return;
  }
  out << "\t" << p << "\t";
  if (!hierarchical && !widened) {
    // Set after this row's p is written and never put back: the first computed row shows p in the
    // earlier precision, while its quantile and all later numbers get 8 digits.
    out.precision(8);
    widened = true;
  }
  out << q << "\n";
}

void write_pvalue_head(std::ostream& out, bool hierarchical, int groups, int demes, long simulations) {
  FormatGuard keep(out);
  out << std::right;
  // write_pvalue_foot repeats these two widths, so change them together.
  const int rule = hierarchical ? 84 : 53;
  if (hierarchical) {
    out << "--------------------------\nHierarchical island model:\n--------------------------\n"
        << "No. of simulated groups:                 " << std::setw(8) << groups << "\n"
        << "No. of simulated demes per groups:       " << std::setw(8) << demes << "\n";
  } else {
    out << "--------------------\nFinite island model:\n--------------------\n"
        << "No. of simulated demes:       " << std::setw(8) << demes << "\n";
  }
  out << "No. of coalescent simulations performed: " << std::setw(8) << simulations << "\n\n"
      << std::string(rule, '=') << "\n"
      << std::setw(8) << "Locus" << std::setw(15) << "Obs. Het. BP" << std::setw(15) << "Obs. FST" << std::setw(20)
      << "FST P-value" << std::setw(20) << "1-FST quantile"
      << (hierarchical ? "\t(if P-value=2 -> uncomputed value due to Obs.Het.BP out of simulated bounds)\n"
                       : "\t(if P-value=2 -> uncomputed value due to Obs.Het.BP out. of simulated bounds)\n")
      << std::string(rule, '=') << "\n";
}

void write_pvalue_row(std::ostream& out, bool hierarchical, int locus, double hbp, double fst, double p, double q) {
  FormatGuard keep(out);
  out << std::right << std::fixed << std::setprecision(8) << std::setw(8) << locus << std::setw(15) << hbp
      << std::setw(15) << fst << std::scientific;
  // Written as text because the stream is now in scientific notation, which would show the number
  // as 2.00000000e+00. Unlike in write_obs_row, the quantile still follows.
  if (!hierarchical && p >= kUncomputed)
    out << std::setw(20) << "2";
  else
    out << std::setw(20) << p;
  out << std::setw(20) << q << std::fixed << "\n";
}

void write_pvalue_foot(std::ostream& out, bool hierarchical) {
  out << std::string(hierarchical ? 84 : 53, '=') << "\n\n";
}

void write_limits_head(std::ostream& out) {
  FormatGuard keep(out);
  out << std::right << std::string(94, '-') << "\n"
      << std::setw(10) << "Het. BP." << std::setw(60) << "FST null distribution quantiles" << "\n"
      << std::setw(15) << "-" << std::string(79, '-') << "\n"
      << std::setw(22) << "0.01";
  // The widths add up to the rule: 22 for the first level and 6 x 12 for these make 94.
  // write_limits_row lines up with them through 10 + 12 for its first limit and 12 for each later
  // one.
  for (const char* level : {"0.05", "0.10", "0.50", "0.90", "0.95", "0.99"}) out << std::setw(12) << level;
  out << "\n" << std::setw(95) << std::string(91, '-') << "\n";
}

void write_limits_row(std::ostream& out, double het, const MY_TArrayAsVector<double>& limits) {
  FormatGuard keep(out);
  out << std::right << std::fixed << std::setprecision(6) << std::setw(10) << het;
  // The limits must come in the order of the levels in the head, 0.01 to 0.99, as no label is
  // written. A blank limit still fills its 12 characters, so later ones stay under their level.
  for (long k = 0; k < limits.count(); ++k) {
    // A limit past the grid has no value to show.
    if (limits[k] > 1.0)
      out << std::setw(12) << " ";
    else
      out << std::setw(12) << limits[k];
  }
  out << "\n";
}

void write_limits_foot(std::ostream& out) { out << std::string(94, '-') << "\n\n"; }

}  // namespace outlier
