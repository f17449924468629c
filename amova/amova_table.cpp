/*
 * Prints the results of many loci as tables and combines them into one average analysis. For the
 * table of all loci and the average, the type of the first record selects a layout, whose pointers
 * to members say which sums, components and indices to read from each record. The average adds the
 * variance components over loci before it forms any ratio, so a locus weighs by its variance. The
 * same sums serve the bootstrap over loci and the combined permutation tests. The records must be
 * filled and typed beforehand.
 */
#include "amova/amova_table.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <new>
#include <string>

#include "config/glbobj.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/random.h"
#include "core/report.h"

namespace {

// Pointers to members let one layout serve every record: r.*s.ssd reads the field from whichever
// record is being printed.
struct Source {
  double amova_results::*ssd;
  int amova_results::*df;
  double amova_results::*sigma;
};

// The order matters: stat_name uses the value as an index into its list of names.
enum Stat { S_FST, S_FSC, S_FCT, S_FIT, S_FIS };

// Columns of the table of all loci by result type.
struct RowLayout {
  std::vector<const char*> labels;
  std::vector<Source> sources;
  std::vector<Stat> stats;
};

bool valid_type(int type) { return type >= 1 && type <= 9; }

// Sources stand in the order of their columns, and labels run parallel to them. An unknown type
// yields an empty layout, so the callers test valid_type before they print rows.
RowLayout row_layout(int type) {
  using R = amova_results;
  // Degrees of freedom and components are lettered by position, sums of squares by source. Without
  // groups, the populations are the first source, so ssdAP goes with dfA and sigmaA.
  const Source AP_A{&R::ssdAP, &R::dfA, &R::sigmaA};
  switch (type) {
    case 1:
      return {{"Among populations:", "Within populations:"}, {AP_A, {&R::ssdWP, &R::dfB, &R::sigmaB}}, {S_FST}};
    case 7:
    case 8:
      return {{"Among Populations:", "Within Populations:"}, {AP_A, {&R::ssdWP, &R::dfB, &R::sigmaB}}, {S_FST}};
    case 2:
      return {{"Among populations:", "Among Individuals:", "Within Individuals:"},
              {AP_A, {&R::ssdWP, &R::dfB, &R::sigmaB}, {&R::ssdWI, &R::dfC, &R::sigmaC}},
              {S_FIS, S_FST, S_FIT}};
    case 3:
    case 5:
    case 9:
      return {{"Among Groups:", "Among Population:", "Within Populations:"},
              {{&R::ssdAG, &R::dfA, &R::sigmaA}, {&R::ssdAP, &R::dfB, &R::sigmaB}, {&R::ssdWP, &R::dfC, &R::sigmaC}},
              {S_FSC, S_FST, S_FCT}};
    case 4:
      return {{"Among Groups:", "Among Population:", "Within Populations:", "Within Individuals:"},
              {{&R::ssdAG, &R::dfA, &R::sigmaA},
               {&R::ssdAP, &R::dfB, &R::sigmaB},
               {&R::ssdWP, &R::dfC, &R::sigmaC},
               {&R::ssdWI, &R::dfD, &R::sigmaD}},
              {S_FIS, S_FSC, S_FCT, S_FIT}};
    // There is no population level here, so the sum within populations, ssdWP, is shown as the
    // first source, among individuals.
    case 6:
      return {{"Among Individuals:", "Within Individuals:"},
              {{&R::ssdWP, &R::dfA, &R::sigmaA}, {&R::ssdWI, &R::dfB, &R::sigmaB}},
              {S_FIS}};
    default:
      return {};
  }
}

const char* stat_name(Stat s) {
  static const char* const names[] = {"FST", "FSC", "FCT", "FIT", "FIS"};
  return names[s];
}

double stat_value(const amova_results& r, Stat s) {
  switch (s) {
    case S_FST: return r.fst;
    case S_FSC: return r.fsc;
    case S_FCT: return r.fct;
    case S_FIT: return r.fit;
    default: return r.fis;
  }
}

double stat_p(const amova_results& r, Stat s) {
  switch (s) {
    case S_FST: return r.pFST;
    case S_FSC: return r.pFSC;
    case S_FCT: return r.pFCT;
    case S_FIT: return r.pFIT;
    default: return r.pFIS;
  }
}

// The permutation tests of a record ran when they left null distributions.
bool tested(const amova_results& r) {
  return r.nullVa.count() > 0 || r.nullVb.count() > 0 || r.nullVc.count() > 0 || r.nullVd.count() > 0;
}

double stat_of(const AverageFStatistics& f, Stat s) {
  switch (s) {
    case S_FST: return f.fst;
    case S_FSC: return f.fsc;
    case S_FCT: return f.fct;
    case S_FIT: return f.fit;
    default: return f.fis;
  }
}

TSumStat::FStatistic sumstat_of(Stat s) {
  switch (s) {
    case S_FST: return TSumStat::FST;
    case S_FSC: return TSumStat::FSC;
    case S_FCT: return TSumStat::FCT;
    case S_FIT: return TSumStat::FIT;
    default: return TSumStat::FIS;
  }
}

// A zero denominator gives 0 instead of an infinity or a NaN in the report.
double ratio(double num, double den) { return den != 0.0 ? num / den : 0.0; }

// The average table of one result type.
struct AverageSource {
  const char* label;
  double amova_results::*ssd;
  // Width of the sum of squares, counted from the end of the label's last line. It lines the
  // numbers up: " populations" has 12 characters and takes 20, " groups" has 7 and takes 25, both
  // ending at column 32.
  int width;
};
struct AverageTest {
  const char* label;
  MY_TArrayAsVector<double> amova_results::*nulls;
  double ComponentSums::*component;
  // Set for the innermost source in the designs that test it: its component is extreme when small,
  // since more variance among units leaves less within them.
  bool lowerTail;
};
// Sources must follow the order a, b, c, d of ComponentSums, because the printing loop pairs them
// by position. The printed, bootstrap and test lists have orders of their own.
struct AverageLayout {
  std::vector<AverageSource> sources;
  bool lastAfterSingleBreak = false;
  std::vector<std::pair<const char*, Stat>> printed;  // label, statistic
  std::vector<Stat> bootstrapOrder;
  std::vector<AverageTest> tests;
};

const char* const kVa = "Va and FST : P(rand. value > obs. value)  = ";

// Gives the average section its labels, indices and tests. Types 8 and 9 have no entry and get the
// empty layout; print_average_loci stops after the table head for them.
AverageLayout average_layout(int type) {
  using R = amova_results;
  using C = ComponentSums;
  const AverageSource amongPops{" Among\n populations", &R::ssdAP, 20};
  const AverageSource withinPops{" Within\n populations", &R::ssdWP, 20};
  const AverageSource amongGroups{" Among\n groups", &R::ssdAG, 25};
  const AverageSource popsInGroups{" Among\n populations\n within\n groups", &R::ssdAP, 25};
  const AverageSource withinInds{" Within\n individuals", &R::ssdWI, 20};
  switch (type) {
    case 1:
    case 7:
      return {{amongPops, withinPops}, false, {{"       FST : ", S_FST}}, {S_FST},
              {{kVa, &R::nullVa, &C::a, false}}};
    case 2:
      return {{amongPops, {" Among\n individuals\n within\n populations", &R::ssdWP, 20}, withinInds},
              false,
              {{"      FIS : ", S_FIS}, {"      FST : ", S_FST}, {"      FIT : ", S_FIT}},
              {S_FIT, S_FST, S_FIS},
              {{"Vb and FIS : P(rand. value > obs. value)  = ", &R::nullVb, &C::b, false},
               {kVa, &R::nullVa, &C::a, false},
               {"Vc and FIT : P(rand. value &lt; obs. value)  = ", &R::nullVc, &C::c, true}}};
    case 3:
    case 5: {
      AverageLayout l{{amongGroups, popsInGroups, withinPops},
                      false,
                      {{"      FSC : ", S_FSC}, {"      FST : ", S_FST}, {"      FCT : ", S_FCT}},
                      {S_FCT, S_FST, S_FSC},
                      {{"Vc and FST : P(rand. value &lt; obs. value)  = ", &R::nullVc, &C::c, true},
                       {"Vb and FSC : P(rand. value > obs. value)  = ", &R::nullVb, &C::b, false},
                       {"Va and FCT : P(rand. value > obs. value)  = ", &R::nullVa, &C::a, false}}};
      // Type 5 shares the layout of type 3 except that FST is printed before FSC.
      if (type == 5) std::swap(l.printed[0], l.printed[1]);
      return l;
    }
    case 4:
      return {{amongGroups, popsInGroups, {" Among\n individuals\n within\n populations", &R::ssdWP, 20}, withinInds},
              true,
              {{"      FIS : ", S_FIS}, {"      FSC : ", S_FSC}, {"      FCT : ", S_FCT}, {"      FIT : ", S_FIT}},
              {S_FCT, S_FIT, S_FIS, S_FSC},
              {{"Vd and FIT : P(rand. value &lt; obs. value)  = ", &R::nullVd, &C::d, true},
               {"Vc and FIS:  P(rand. value > obs. value)  = ", &R::nullVc, &C::c, false},
               {"Vb and FSC : P(rand. value > obs. value)  = ", &R::nullVb, &C::b, false},
               {"Va and FCT : P(rand. value > obs. value)  = ", &R::nullVa, &C::a, false}}};
    case 6:
      return {{{" Among\n individuals", &R::ssdWP, 20}, withinInds},
              true,
              {{"       FIS : ", S_FIS}},
              {S_FIS},
              {{"\nVa and FIS : P(rand. value > obs. value)  = ", &R::nullVa, &C::a, false}}};
    default:
      return {};
  }
}

// The index is a position in the sorted bootstrap values and fits 20000 replicates: 2.5 % of 20000
// is 500. The highest entry, 19990, requires more than 19990 replicates.
struct Percentile {
  const char* label;
  int index;
};
const Percentile kPercentiles[] = {
    {" 0.05 %    : ", 10},    {" 0.1 %     : ", 20},    {" 0.25 %    : ", 50},    {" 0.5 %     : ", 100},
    {" 1 %       : ", 200},   {" 2.5 %     : ", 500},   {" 5 %       : ", 1000},  {" 10 %      : ", 2000},
    {" 50 %      : ", 10000}, {" 90 %      : ", 18000}, {" 95 %      : ", 19000}, {" 97.5 %    : ", 19500},
    {" 99 %      : ", 19800}, {" 99.5 %    : ", 19900}, {" 99.75 %   : ", 19950}, {" 99.9 %    : ", 19980},
    {" 99.95 %   : ", 19990}};

// Sets alignment and notation only; the callers choose the precision themselves.
void fixed5(std::ostream& out) {
  out.setf(std::ios::right, std::ios::adjustfield);
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.setf(std::ios::showpoint);
}

}  // namespace

// Forms the indices from components already summed over loci, a ratio of sums and not a mean of
// ratios. Indices that the design lacks keep their defaults, as do all of them for a bootstrap
// replicate whose total is 0.
AverageFStatistics average_fstatistics(int type, const ComponentSums& s, bool bootstrap) {
  AverageFStatistics f;
  if (bootstrap && s.total == 0.0) return f;
  switch (type) {
    case 1:
    case 7:
      f.fst = ratio(s.a, s.total);
      break;
    case 2:
      // With a = 1, b = 2, c = 7 and a total of 10, FIS is 2 / 9, FST 0.1 and FIT 0.3, which
      // satisfies 1 - FIT = (1 - FIS)(1 - FST).
      f.fis = ratio(s.b, s.b + s.c);
      f.fst = ratio(s.a, s.total);
      f.fit = ratio(s.a + s.b, s.total);
      break;
    case 3:
    case 5:
      // FSC leaves the group component out of its denominator. With a = 1, b = 1, c = 8 and a
      // total of 10, FSC is 1 / 9, FST 0.2 and FCT 0.1.
      f.fsc = ratio(s.b, s.b + s.c);
      f.fst = ratio(s.a + s.b, s.total);
      f.fct = ratio(s.a, s.total);
      break;
    case 4:
      f.fis = ratio(s.c, s.c + s.d);
      f.fsc = ratio(s.b, s.b + s.c + s.d);
      f.fct = ratio(s.a, s.total);
      f.fit = ratio(s.a + s.b + s.c, s.total);
      break;
    case 6:
      f.fis = bootstrap ? ratio(s.a, s.total) : ratio(s.a, s.a + s.b);
      break;
    default:
      break;
  }
  return f;
}

// Joins the p-th permutation of every locus into one permuted mean and compares it with the
// observed mean. Two loci with nulls 3, 1 and 1, 1 and an observed sum of 3 compare 2 and 1 with
// 1.5: one more extreme, none equal. At least one locus is needed, since both means divide by
// their number.
CombinedTest combined_permutation_test(const std::vector<const MY_TArrayAsVector<double>*>& nulls, double observedSum,
                                       long nperm, bool lowerTail) {
  CombinedTest t;
  const double loci = static_cast<double>(nulls.size());
  const double observed = observedSum / loci;
  for (long p = 0; p < nperm; ++p) {
    double sum = 0.0;
    // A locus with fewer permutations adds 0 for the missing ones but still counts in the divisor.
    for (const auto* values : nulls)
      if (values->count() > p) sum += (*values)[p];
    const double permuted = sum / loci;
    // The strict comparison comes first, so an excess of even 1e-12 is extreme. The tolerance
    // below then catches exact ties and values that rounding put just on the other side.
    const bool extreme = lowerTail ? permuted < observed : permuted > observed;
    if (extreme)
      ++t.moreExtreme;
    else if (std::fabs(permuted - observed) < 1e-10)
      ++t.equal;
  }
  return t;
}

// ---------------------------------------------------------------- table of all loci

void AMOVA_table::print_table_header(std::ostream& out) const {
  if (locusResults.empty()) return;
  // The first record decides the columns for the whole table, so all loci must come from the same
  // design.
  const int type = locusResults.front()->type;
  const int W = columnWidth;
  out.setf(std::ios::right, std::ios::adjustfield);
  if (!valid_type(type)) {
    out << "Invalid AMOVA case" << std::endl;
    return;
  }
  const RowLayout layout = row_layout(type);
  for (std::size_t i = 0; i < layout.labels.size(); ++i)
    out << std::setw(i == 0 ? W + 10 : 3 * W + 10) << layout.labels[i];
  out << std::setw(2 * W + 20) << "Fixation indices:" << std::endl;
  static const char* const components[] = {"Va", "Vb", "Vc", "Vd"};
  out << std::setw(7) << "Locus";
  for (std::size_t i = 0; i < layout.sources.size(); ++i)
    out << std::setw(W) << "SSD" << std::setw(7) << "d.f." << std::setw(W) << components[i] << std::setw(W)
        << "% variation";
  for (const Stat s : layout.stats) out << std::setw(10) << stat_name(s) << std::setw(10) << "P-value";
  out << std::endl;
}

void AMOVA_table::print_table(std::ostream& out) const {
  if (locusResults.empty()) return;
  const int type = locusResults.front()->type;
  const int W = columnWidth;
  fixed5(out);
  out << std::setprecision(5);
  const RowLayout layout = row_layout(type);
  for (const auto& record : locusResults) {
    const amova_results& r = *record;
    // Skips loci without variance, whose percentages would divide by zero. Written as a negation,
    // the test also skips a NaN total.
    if (!(r.sigmaTotal > 1e-17)) continue;
    if (!valid_type(type)) {
      out << "Invalid AMOVA case" << std::endl;
      continue;
    }
    out << std::setw(7) << r.locus + 1;
    for (const Source& s : layout.sources)
      out << std::setw(W) << r.*s.ssd << std::setw(7) << r.*s.df << std::setw(W) << r.*s.sigma << std::setw(W)
          << r.*s.sigma / r.sigmaTotal * 100.0;
    for (const Stat s : layout.stats) {
      out << std::setw(10) << stat_value(r, s) << std::setw(10);
      // Without tests the p-values still hold 0, which would read as highly significant, so the
      // table shows N.A. instead.
      if (tested(r))
        out << stat_p(r, s);
      else
        out << "N.A.";
    }
    out << std::endl;
  }
}

namespace {
// An FST (or FIS) of a locus without variance among populations (or among
// individuals) is 0 up to the rounding of its variance components; relative
// to it, nothing is defined.
constexpr double kZeroIndex = 1e-12;
}  // namespace

void AMOVA_table::print_Fst_per_pop_table(std::ostream& out, int width, bool relative) const {
  if (locusResults.empty()) return;
  // The number of population columns, which holds where dfA is the number of populations less one.
  // The first locus sets it for all rows.
  const int n = locusResults.front()->dfA + 1;
  fixed5(out);
  for (const auto& record : locusResults) {
    const amova_results& r = *record;
    if (!(r.ssdTotal > 0.0)) continue;
    out << std::setprecision(5) << std::setw(7) << r.locus + 1 << std::setw(14) << r.fst;
    for (int j = 0; j < n; ++j) {
      const double v = j < r.popFST.count() ? r.popFST[j] : 0.0;
      // Relative cells give the deviation from the locus value in percent: 0.3 against an FST of
      // 0.2 prints 50. When that FST is practically 0 the cells are left out.
      if (!relative)
        out << std::setw(width) << std::setprecision(5) << v;
      else if (std::fabs(r.fst) > kZeroIndex)
        out << std::setw(width) << std::setprecision(3) << (v - r.fst) * 100.0 / r.fst;
    }
    out << "\n";
  }
}

void AMOVA_table::print_Fis_per_pop_table(std::ostream& out, int width, bool relative) const {
  if (locusResults.empty()) return;
  const int n = locusResults.front()->popFIS.count();
  fixed5(out);
  for (const auto& record : locusResults) {
    const amova_results& r = *record;
    if (!(r.ssdTotal > 0.0)) continue;
    out << std::setprecision(5) << std::setw(7) << r.locus + 1 << std::setw(14) << r.fis;
    for (int j = 0; j < n; ++j) {
      // A missing value is given the same marker that population_fis uses for an undefined index.
      // The strict comparison on the next line excludes the marker itself, so both cases print
      // N.A.
      const double v = j < r.popFIS.count() ? r.popFIS[j] : -9.99999;
      const bool defined = v > -9.99999;
      if (!relative && defined)
        out << std::setw(width) << std::setprecision(5) << v;
      else if (relative && defined && std::fabs(r.fis) > kZeroIndex)
        out << std::setw(width) << std::setprecision(3) << (v - r.fis) * 100.0 / r.fis;
      else
        out << std::setw(width) << "N.A.";
    }
    out << "\n";
  }
}

// ---------------------------------------------------------------- average over loci

void AMOVA_table::print_average_loci(std::ostream& out, settings* s) {
  if (locusResults.empty()) return;
  const int L = count();
  const int type = locusResults.front()->type;
  const AverageLayout layout = average_layout(type);
  const bool global = SumStat.wantGlobalFstat;
  // Zeros go in first, so that a return on failed memory below does not leave the values of an
  // earlier analysis in place.
  if (global)
    for (const auto& p : layout.printed) SumStat.storeFStatistic(sumstat_of(p.second), 0.0);

  std::vector<int> drawn;
  try {
    // Reserved before any output, so a failure leaves no half-written section in the report.
    drawn.assign(static_cast<std::size_t>(L), 0);
  } catch (const std::bad_alloc&) {
    report(MEMORY, " Project::AMOVA_table::print_table()", 0);
    return;
  }

  const std::string eq52(52, '='), dash52(52, '-'), dash72(72, '-');
  out << "\n" << eq52 << "\nGlobal AMOVA results as a weighted average over loci"
      << "\n" << eq52 << "\n"
      << "\n" << dash52 << "\nAMOVA design and results (average over " << L << " loci):"
      << "\n" << dash52 << "\n\n"
      << dash72 << "\n"
      << " Source of               Sum of           Variance            Percentage\n"
      << " variation               squares          components          variation\n"
      << dash72 << "\n";
  if (type == 0 || type > 9) {
    out << "Invalid AMOVA case" << std::endl;
    return;
  }
  if (type == 8 || type == 9) return;

  ComponentSums sums;
  double ssdTotal = 0.0;
  for (const auto& r : locusResults) {
    sums.add(*r);
    ssdTotal += r->ssdTotal;
  }
  const AverageFStatistics f = average_fstatistics(type, sums, false);

  fixed5(out);
  // Same order as layout.sources, which the loop below indexes in step.
  const double ComponentSums::*components[] = {&ComponentSums::a, &ComponentSums::b, &ComponentSums::c,
                                                &ComponentSums::d};
  for (std::size_t i = 0; i < layout.sources.size(); ++i) {
    const AverageSource& src = layout.sources[i];
    if (i > 0) out << (layout.lastAfterSingleBreak && i + 1 == layout.sources.size() ? "\n" : "\n\n");
    double ssd = 0.0;
    for (const auto& r : locusResults) ssd += (*r).*src.ssd;
    const double component = sums.*components[i];
    out << src.label << std::setprecision(3) << std::setw(src.width) << ssd << std::setprecision(5)
        << std::setw(20) << component << std::setw(20) << ratio(component, sums.total) * 100.0;
  }
  out << "\n" << dash72 << "\n"
      << " Total" << std::setprecision(3) << std::setw(26) << ssdTotal << std::setprecision(5) << std::setw(20)
      << sums.total << "\n"
      << dash72 << "\n";

  out << "\n\n" << "Average F-Statistics over all loci\n" << " Fixation Indices\n";
  for (const auto& p : layout.printed) out << p.first << std::setw(12) << stat_of(f, p.second) << "\n";
  if (global)
    for (const auto& p : layout.printed) SumStat.storeFStatistic(sumstat_of(p.second), stat_of(f, p.second));

  // The bootstrap needs more than five loci: 5 skip it, 6 run it.
  if (L > 5) {
    if (anchor) anchor(2, SumStat.groupPass ? "gr_bootstrap" : "bootstrap", "F-stat bootstraps");
    (void)s;
    std::vector<std::vector<double>> values(layout.bootstrapOrder.size());
    for (auto& v : values) v.reserve(numBootstraps);
    for (int b = 0; b < numBootstraps; ++b) {
      // Either way drawn receives L locus numbers, which must lie within 0 .. L - 1 because they
      // index locusResults directly. A locus drawn twice is added twice to the replicate.
      if (drawLoci)
        drawLoci(drawn.data(), L);
      else
        bootstrap_index(drawn.data(), L);
      ComponentSums replicate;
      for (const int l : drawn) replicate.add(*locusResults[static_cast<std::size_t>(l)]);
      // The true flag makes a replicate with a zero total return default indices, so each list
      // still receives one value per replicate and the percentile positions stay right.
      const AverageFStatistics rf = average_fstatistics(type, replicate, true);
      for (std::size_t k = 0; k < values.size(); ++k) values[k].push_back(stat_of(rf, layout.bootstrapOrder[k]));
    }
    const std::string dash55(55, '-');
    out.unsetf(std::ios::adjustfield);
    for (std::size_t k = 0; k < values.size(); ++k) {
      // The percentiles are read by position, so they mean something only after this sort.
      std::sort(values[k].begin(), values[k].end());
      out << "\n" << stat_name(layout.bootstrapOrder[k]) << " bootstrap percentile values (over " << numBootstraps
          << " bootstraps)" << "\n" << dash55 << "\n\n";
      for (const Percentile& p : kPercentiles)
        out << p.label << std::setprecision(5) << values[k][static_cast<std::size_t>(p.index)] << "\n";
      out << "\n" << std::endl;
    }
    // Restores the right alignment that was cleared for the percentile lists, since the test
    // results below use field widths again.
    fixed5(out);
  }

  // Va serves as the measure because each layout with tests includes it. A count of 0 must return
  // here, as the proportions below divide by it.
  const long nperm = locusResults.front()->nullVa.count();
  if (nperm == 0) {
    out << "\nNo permutations were done and significance levels cannot be reported\n" << std::endl;
    return;
  }
  const std::string dash18(18, '-');
  out << "\n" << dash18 << "\nSignificance tests (" << nperm << " permutations)" << "\n" << dash18
      << (type == 6 ? "\n" : "\n\n");
  for (std::size_t i = 0; i < layout.tests.size(); ++i) {
    const AverageTest& test = layout.tests[i];
    std::vector<const MY_TArrayAsVector<double>*> nulls;
    nulls.reserve(locusResults.size());
    // Only addresses are collected, so the records must stay in place while the test runs. The
    // order of the loci does not affect the result.
    for (const auto& r : locusResults) nulls.push_back(&((*r).*test.nulls));
    const CombinedTest t = combined_permutation_test(nulls, sums.*test.component, nperm, test.lowerTail);
    const double n = static_cast<double>(nperm);
    // Of 1000 permutations, 30 beyond and 20 equal to the observed value print 0.03, 0.02 and a
    // P-value of 0.05.
    out << test.label << std::setprecision(5) << std::setw(8) << t.moreExtreme / n
        << "\n             P(rand. value = obs. value)  = " << std::setw(8) << t.equal / n
        << "\n                                  P-value = " << std::setw(8) << (t.moreExtreme + t.equal) / n;
    out << (i + 1 < layout.tests.size() ? "\n\n" : "\n\n");
  }
  out.flush();
}
