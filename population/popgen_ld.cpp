// Exact test of linkage disequilibrium between every pair of polymorphic
// loci of a sample of known haplotypes, its significance grid and the
// histogram of linked loci.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <new>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "config/errors.h"
#include "config/glbobj.h"
#include "config/settings.h"
#include "config/sumstat.h"
#include "core/plainfile.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "stats/exact_chain.h"
#include "stats/ld_coefficients.h"
#include "stats/ld_exact.h"
#include "population/popgen.h"
#include "population/sample_driver.h"

namespace {

// Steps of one batch in calc_gam_des_prob3(), which rebuilds its table for every batch. The
// progress added there after a batch, 20.0, is this number in thousands and must change with it.
constexpr int kBatchSteps = 20000;

// A null pointer counts as missing, which lets the result of allele_of() be passed straight in.
// Otherwise the first character of the name decides, and a name that is_null() counts as present.
bool missing_allele(const TAllele* a, char missing) { return !a || (!a->name.is_null() && a->name[0] == missing); }

// Position of `key` in `keys`, appended when new.
template <class Key>
int class_of(std::vector<Key>& keys, const Key& key) {
  // A linear search, so classes are numbered by first appearance. Allele keys are pointers and
  // compare by address: two TAllele objects of the same name would make two classes.
  const auto it = std::find(keys.begin(), keys.end(), key);
  if (it != keys.end()) return static_cast<int>(it - keys.begin());
  keys.push_back(key);
  return static_cast<int>(keys.size()) - 1;
}

// A table of the entries' (row, column) classes, r + 2 rows of c + 2 cells;
// loci[0], loci[1] become r and c. False with fewer than two of either.
bool fill_table(Population& p, const std::vector<std::pair<int, int>>& cells, const std::vector<int>& counts, int rows,
                int columns, std::array<int, 3>& loci) {
  // With a single row or column there is no association to test. The monomorphic flag lets callers
  // tell this ordinary case from a real failure, and the zeroed dimensions make swap_in_table()
  // return at once.
  if (rows < 2 || columns < 2) {
    p.monomorphic = 1;
    p.clear_table();
    loci[0] = loci[1] = 0;
    return false;
  }
  // Classes occupy cells 0 to rows - 1 and 0 to columns - 1; the two further rows and columns stay
  // zero here. Several entries may share a cell, hence the sum over cells and counts, which run in
  // parallel.
  p.table.assign(static_cast<std::size_t>(rows) + 2, std::vector<int>(static_cast<std::size_t>(columns) + 2, 0));
  for (std::size_t e = 0; e < cells.size(); ++e)
    p.table[static_cast<std::size_t>(cells[e].first)][static_cast<std::size_t>(cells[e].second)] += counts[e];
  // The dimensions overwrite the caller's array, including the first locus number in loci[1]. For
  // {2, 3, 7} and a 4 by 2 table it becomes {4, 2, 7}, so a second build from the same array would
  // take 2 for a locus.
  loci[0] = rows;
  loci[1] = columns;
  return true;
}

// Bad input of any kind, such as a null entry, no definition or a locus out of range, gives null,
// which missing_allele() then treats as missing data.
const TAllele* allele_of(const PHaploDef* entry, int locus) {
  if (!entry || !entry->def || locus < 0 || locus >= entry->def->num_loci()) return nullptr;
  return entry->def->haplovect[locus];
}

}  // namespace

namespace {

// The row (locus a) and column (locus b) alleles of the two-locus table in
// order of first appearance, and each kept entry's cell and count; entries
// with a missing allele at a or b are left out.
struct PairScan {
  std::vector<const TAllele*> rows;
  std::vector<const TAllele*> columns;
  // cells[k] and counts[k] describe the same kept entry; k is not the entry's index in the sample
  // once an entry has been left out.
  std::vector<std::pair<int, int>> cells;
  std::vector<int> counts;
};

PairScan scan_pair(const PopGenetics& p, int a, int b) {
  const char missing = p.profile.MissingData;
  PairScan scan;
  for (long i = 0; i < p.haplotypes.count(); ++i) {
    const TAllele* x = allele_of(p.haplotypes[i], a);
    const TAllele* y = allele_of(p.haplotypes[i], b);
    // Both alleles are tested before either gets a class. Otherwise an allele seen only beside a
    // missing one would add an empty row or column and could make a monomorphic locus look
    // polymorphic.
    if (missing_allele(x, missing) || missing_allele(y, missing)) continue;
    // The row class is found in its own statement, and the column class inside the next. For
    // entries (A,x), (B,x), (A,y) the cells are (0,0), (1,0), (0,1).
    const int r = class_of(scan.rows, x);
    scan.cells.emplace_back(r, class_of(scan.columns, y));
    scan.counts.push_back(p.haplotypes[i]->count);
  }
  return scan;
}

}  // namespace

// Takes the two locus numbers from loci[1] and loci[2] and leaves the table's dimensions in
// loci[0] and loci[1]. The flag and the table are reset first, so a false return with monomorphic
// set refers to this pair.
bool PopGenetics::make_all_table(std::array<int, 3>& loci) {
  monomorphic = 0;
  clear_table();
  const PairScan scan = scan_pair(*this, loci[1], loci[2]);
  return fill_table(*this, scan.cells, scan.counts, static_cast<int>(scan.rows.size()),
                    static_cast<int>(scan.columns.size()), loci);
}

// Tests locus loci[1] against all other loci taken together: each distinct combination of their
// alleles is one column. loci[2] is not read, and the dimensions come back in loci[0] and loci[1]
// as with make_all_table().
bool PopGenetics::make_all_table4(std::array<int, 3>& loci) {
  monomorphic = 0;
  clear_table();
  const int a = loci[1];
  const char missing = profile.MissingData;
  std::vector<const TAllele*> rows;
  std::vector<std::vector<const TAllele*>> backgrounds;
  std::vector<std::pair<int, int>> cells;
  std::vector<int> counts;
  for (long i = 0; i < haplotypes.count(); ++i) {
    const PHaploDef* entry = haplotypes[i];
    const TAllele* x = allele_of(entry, a);
    // Missing data matter at locus a alone. A missing allele elsewhere stays in the background and
    // is compared there like any other pointer.
    if (missing_allele(x, missing)) continue;
    std::vector<const TAllele*> background;
    const int n = entry->def ? entry->def->num_loci() : 0;
    for (int l = 0; l < n; ++l)
      if (l != a) background.push_back(entry->def->haplovect[l]);
    const int r = class_of(rows, x);
    // Two backgrounds are the same column when they have equal length and the same pointers in the
    // same order. With 4 loci and a = 1 the background holds loci 0, 2 and 3.
    cells.emplace_back(r, class_of(backgrounds, background));
    counts.push_back(entry->count);
  }
  return fill_table(*this, cells, counts, static_cast<int>(rows.size()), static_cast<int>(backgrounds.size()), loci);
}

double PopGenetics::swap_in_table(std::array<int, 3>& loci, long& seed) {
  // Here loci must hold the dimensions left by a build, not locus numbers. Without a usable table
  // no step is made and the seed is untouched.
  if (table.empty() || loci[0] < 2 || loci[1] < 2) return 1.0;
  return ld_swap_step(table, loci[0], loci[1], seed);
}

namespace {

// The single chain of one pair on a table built by `build`.
double single_chain(PopGenetics& p, const std::function<bool()>& build, std::array<int, 3>& loci, long chainLength,
                    settings& s, long& stepsDone, double& sd, const char* where) {
  // Both outputs are set before anything can end the function, so the early returns leave defined
  // values.
  stepsDone = 0;
  sd = 0.0;
  const ChainLayout layout = chain_layout(chainLength);
  bool built = false;
  try {
    built = build();
  } catch (const std::bad_alloc&) {
    p.clear_table();
    report_out_of_memory(where);
  }
  // A pair that cannot be tested gets P = 1 with zero steps. Its share of the progress is still
  // added, or the total would fall short; the integer division counts whole thousands, so 2500
  // steps add 2.
  if (!built || layout.batches < 1) {
    settings::global_work_done += static_cast<double>(chainLength / 1000);
    settings::print_message();
    p.clear_table();
    return 1.0;
  }
  // Captured by reference in the step below, so the generator's state carries over from one step
  // to the next, while each pair starts again from 1.
  long seed = 1;
  ChainControl control;
  control.dememorisation = s.MarkovChainDememorisationStepsLD;
  // Tables as probable as the observed one count despite rounding in S.
  control.tolerance = 1e-6;
  control.everyStep = true;
  // Progress is counted in thousands of steps, one step per batch in a round: 50 batches add 0.05.
  control.everyBatchRound = [&layout]() {
    settings::global_work_done += 0.001 * static_cast<double>(layout.batches);
    settings::print_message();
  };
  control.stop = [&s]() { return s.stop_requested != 0; };
  // Each step changes p.table in place and reads its dimensions from loci, where build() has just
  // put them, so the chain has to come after the build.
  const ChainResult r = run_chain(layout, [&p, &loci, &seed]() { return p.swap_in_table(loci, seed); }, control);
  // Cleared before the stop test so that a stopped chain leaves no table behind either.
  p.clear_table();
  // A value no probability can take marks a stopped chain; calc_all_gam_des() compares with
  // exactly this number.
  if (r.stopped) return -1000.0;
  sd = r.sd;
  stepsDone = r.steps;
  return r.P;
}

}  // namespace

double PopGenetics::calc_gam_des_prob2(std::array<int, 3>& loci, long& chainLength, settings& s, long& stepsDone,
                                       double& sd) {
  // The lambda holds loci by reference because the build must write the dimensions into the same
  // array that the steps read.
  return single_chain(*this, [this, &loci]() { return make_all_table(loci); }, loci, chainLength, s, stepsDone, sd,
                      "PopGenetics::calc_gam_des_prob2()");
}

double PopGenetics::calc_gam_des_prob4(std::array<int, 3>& loci, long& chainLength, settings& s, long& stepsDone,
                                       double& sd) {
  // Same chain as calc_gam_des_prob2(), with the table of one locus against the rest as its start.
  return single_chain(*this, [this, &loci]() { return make_all_table4(loci); }, loci, chainLength, s, stepsDone, sd,
                      "PopGenetics::calc_gam_des_prob4()");
}

double PopGenetics::calc_gam_des_prob3(std::array<int, 3>& loci, long& chainLength, settings& s, long& stepsDone,
                                       double& sd) {
  stepsDone = 0;
  sd = 1.0;
  // Building the table overwrites the first two cells: every batch rebuilds
  // from the pair itself.
  const std::array<int, 3> pair = loci;
  long seed = 1;
  RestartRun run;
  // At least two batches, otherwise one more than the whole batches in the chain: 10000 steps give
  // 2, 250000 give 12 + 1 = 13.
  run.batches = chainLength < kBatchSteps ? 2 : chainLength / kBatchSteps + 1;
  run.cycle = kBatchSteps;
  run.dememorisation = s.MarkovChainDememorisationStepsLD;
  run.precision = s.PrecisionOnPValueLD;
  run.stopBeforeBatch = true;
  run.build = [this, &loci, &pair]() {
    // Restores the locus numbers that the previous batch's build replaced by dimensions; without
    // this the second batch would tabulate the wrong loci.
    loci = pair;
    try {
      return make_all_table(loci);
    } catch (const std::bad_alloc&) {
      clear_table();
      report_out_of_memory("PopGenetics::calc_gam_des_prob3()");
    }
  };
  // The seed lives outside the batches, so each batch carries on the random sequence instead of
  // repeating the one before.
  run.step = [this, &loci, &seed]() { return swap_in_table(loci, seed); };
  run.clear = [this]() { clear_table(); };
  run.afterBatch = []() {
    settings::global_work_done += 20.0;
    settings::print_message();
  };
  run.stop = [&s]() { return s.stop_requested != 0; };
  const RestartResult r = run_restarted(run);
  if (r.stopped) return -1000.0;
  // A monomorphic pair is an expected outcome and gives P = 1 silently; any other failed build is
  // reported first. The sd, set to 1 at the start, becomes 0 as in the single chain.
  if (r.failed) {
    if (!monomorphic) report(ERROR, my_string("PopGenetics::calc_gam_des_prob3()"), 155);
    sd = 0.0;
    return 1.0;
  }
  sd = r.tally.sd;
  stepsDone = r.tally.steps;
  return r.tally.P;
}

// Gives, for each locus, the gene copies of its second most frequent allele, leaving out missing
// data. An entry without a definition or too short for a locus ends the scan with false, and
// minorCount is then not to be used.
bool PopGenetics::init_all_min_allele(const std::vector<int>& loci, std::vector<int>& minorCount) {
  const char missing = profile.MissingData;
  minorCount.assign(loci.size(), 0);
  for (std::size_t k = 0; k < loci.size(); ++k) {
    std::vector<const TAllele*> alleles;
    std::vector<long> sums;
    for (long i = 0; i < haplotypes.count(); ++i) {
      const PHaploDef* entry = haplotypes[i];
      if (!entry || !entry->def || loci[k] >= entry->def->num_loci()) {
        report(ERROR, my_string("PopGenetics::init_all_min_allele()"), 60);
        return false;
      }
      const TAllele* a = entry->def->haplovect[loci[k]];
      if (missing_allele(a, missing)) continue;
      const int c = class_of(alleles, a);
      // class_of() returns the old size when it appends, so c equals sums.size() exactly when the
      // allele is new and needs its own sum.
      if (static_cast<std::size_t>(c) == sums.size()) sums.push_back(0);
      sums[static_cast<std::size_t>(c)] += entry->count;
    }
    std::sort(sums.begin(), sums.end(), std::greater<>());
    // Sums of 12, 5 and 3 give 5, the second largest and not the rarest. A locus with one allele,
    // or with nothing but missing data, gets 0.
    minorCount[k] = sums.size() >= 2 ? static_cast<int>(sums[1]) : 0;
  }
  return true;
}

void PopGenetics::print_ld_histo(const std::vector<int>& loci, TriMat& pValues, settings& s, std::ostream& result) {
  const int n = static_cast<int>(loci.size());
  std::vector<int> minor;
  if (!init_all_min_allele(loci, minor)) return;
  const double level = s.SignificanceLevelLD;
  // Rows stop at the largest minor count, capped at 5: counts of 1, 3 and 2 give Y = 3. With Y = 0
  // the tables keep their headings and have no rows.
  const int Y = std::min(minor.empty() ? 0 : *std::max_element(minor.begin(), minor.end()), 5);
  // linked[y - 1][l] and W(y).
  std::vector<std::vector<int>> linked(static_cast<std::size_t>(std::max(Y, 0)), std::vector<int>(loci.size(), 0));
  std::vector<int> W(static_cast<std::size_t>(std::max(Y, 0)), 0);
  for (int y = 1; y <= Y; ++y) {
    auto& row = linked[static_cast<std::size_t>(y - 1)];
    for (int a = 0; a < n; ++a) {
      // W(y) counts the loci whose minor count is at least y, so it can only fall or stay level as
      // y grows.
      if (minor[static_cast<std::size_t>(a)] >= y) ++W[static_cast<std::size_t>(y - 1)];
      for (int b = a + 1; b < n; ++b)
        if (pValues(b, a) < level && minor[static_cast<std::size_t>(a)] >= y && minor[static_cast<std::size_t>(b)] >= y) {
          // A linked pair counts once for each of its two loci. It is read as pValues(b, a) with b
          // > a, the half that calc_all_gam_des() fills, and a P equal to the level is not linked.
          ++row[static_cast<std::size_t>(a)];
          ++row[static_cast<std::size_t>(b)];
        }
    }
  }
  auto percent = [&](int y, int l) {
    // A locus can be linked to at most G - 1 others. Taking at least 2 avoids a division by zero
    // when one locus is left. With W = 5 and 2 linked loci the result is 100 * 2 / 4 = 50.
    const int G = std::max(W[static_cast<std::size_t>(y - 1)], 2);
    return 100.0 * linked[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(l)] / (G - 1);
  };
  // Marks a locus too rare for row y, so that it is not mistaken for one with zero links: the
  // result document prints a star, the files -1.
  auto hidden = [&](int y, int l) { return minor[static_cast<std::size_t>(l)] < y; };

  auto table = [&](const char* title, int width, bool percentages) {
    const std::string cell(static_cast<std::size_t>(width), '-');
    // Both rules grow by one cell per locus; with three loci of width 5 they are 44 and 42 dashes
    // long.
    std::string rule29(29, '-');
    for (int l = 0; l < n; ++l) rule29 += cell;
    std::string rule27(27, '-');
    for (int l = 0; l < n; ++l) rule27 += cell;
    result << title << std::setprecision(4) << level << "):\n" << rule27 << "\n" << "y\\Locus: ";
    for (int l : loci) result << std::setw(width) << l;
    result << std::setw(13) << "   No. of Loci" << "\n" << rule29 << "\n";
    for (int y = 1; y <= Y; ++y) {
      const int Wy = W[static_cast<std::size_t>(y - 1)];
      result << std::setw(6) << y << "   ";
      for (int l = 0; l < n; ++l) {
        if (hidden(y, l))
          result << std::setw(width) << "*";
        else if (percentages)
          result << std::setw(width) << std::fixed << std::setprecision(1) << percent(y, l);
        else
          result << std::setw(width) << linked[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(l)];
      }
      // The percentage table shows the same raised count that percent() divides by, less one, so
      // the printed figures agree with each other.
      result << "  " << std::setw(11) << (percentages ? std::max(Wy, 2) : Wy) << "\n" << rule29 << "\n";
    }
  };
  table("\nNumber of linked loci per polymorphic locus (significance level=", 5, false);
  result << "\n\n" << std::endl;
  table("\nPercentage of linked loci per locus (significance level=", 8, true);
  result << "\n\nRemark: All these results can be found in the file: " << s.ld_histogram_file << "\n" << std::endl;

  // Each sample's block is appended under its name: the file gathers the
  // samples of the pass.
  PlainOFStream file(s.ld_histogram_file.str(), std::ios::app);
  if (file) {
    file << "Histogram for population : " << name << "\n\n";
    // The same two tables separated by tabs, with -1 for hidden cells so that each column stays
    // numeric.
    auto block = [&](bool percentages) {
      file << "y\\Locus: ";
      for (int l : loci) file << "\t" << l;
      file << "\t" << "   No. of Loci" << std::endl;
      for (int y = 1; y <= Y; ++y) {
        file << y;
        for (int l = 0; l < n; ++l) {
          file << "\t";
          if (hidden(y, l))
            file << "-1";
          else if (percentages)
            file << std::fixed << std::setprecision(1) << percent(y, l);
          else
            file << linked[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(l)];
        }
        const int Wy = W[static_cast<std::size_t>(y - 1)];
        file << "\t" << (percentages ? std::max(Wy, 2) : Wy) << std::endl;
      }
      file << "\n\n" << std::endl;
    };
    block(false);
    block(true);
  }

  // A null stream means that no batch output is wanted here, and the block is skipped.
  if (std::ostream* sum = SampleDriver::batch(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis)) {
    *sum << "\t\t\t";
    // The three leading tabs skip the level, y and W(y) columns, so each locus number stands over
    // its own counts.
    for (int l : loci) *sum << l << "\t";
    *sum << "\n";
    for (int y = 1; y <= Y; ++y) {
      *sum << level << "\t" << y << "\t" << W[static_cast<std::size_t>(y - 1)] << "\t";
      for (int l = 0; l < n; ++l) {
        if (hidden(y, l))
          *sum << "-1\t";
        else
          *sum << linked[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(l)] << "\t";
      }
      *sum << "\n";
    }
  }
}

void PopGenetics::calc_all_gam_des(std::ostream& result, long chainLength, settings& s) {
  if (haplotypes.count() == 0) {
    report(ERROR, my_string("PopGenetics::calc_all_gam_des()"), 108);
    return;
  }
  // The locus count comes from the first haplotype; the loop below is also bounded by
  // polymorphicLoci, which may be shorter. The indexes in loci are positions in the full
  // haplotype, counted from 0.
  const int numLoci = first_haplotype_loci();
  std::vector<int> loci;
  for (int l = 0; l < numLoci && l < static_cast<int>(polymorphicLoci.size()); ++l)
    if (polymorphicLoci[static_cast<std::size_t>(l)] == 1) loci.push_back(l);
  const int n = static_cast<int>(loci.size());
  // Without a pair neither the exact test nor the coefficients below have anything to work on.
  if (n < 2) {
    report(WARNING, my_string("PopGenetics::calc_all_gam_des()"), 167);
    return;
  }
  if (s.MakeExactTestLD && chainLength > 0) {
    result << "Test of linkage disequilibrium for all pairs of loci:\n" << std::string(53, '-') << "\n\n\n"
           << "Exact test using a Markov chain :" << "\nChain length     :" << chainLength
           << "\nDememorization   :" << s.MarkovChainDememorisationStepsLD
           << "\nNote: The test is only performed for polymorphic pairs of loci" << "\n\n";
    TriMat pValues(n);
    std::ostream* pro = SampleDriver::batch(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis_pro);
    // Visits the pairs in the order (1,0), (2,0), (2,1), so pb > pa throughout and the results
    // fill the lower half of pValues.
    for (int pb = 1; pb < n && !s.stop_requested; ++pb) {
      for (int pa = 0; pa < pb && !s.stop_requested; ++pa) {
        const int a = loci[static_cast<std::size_t>(pa)];
        const int b = loci[static_cast<std::size_t>(pb)];
        // Made afresh for every pair, since building a table overwrites the locus numbers.
        std::array<int, 3> pair{2, a, b};
        long length = chainLength;
        long steps = 0;
        double sd = 0.0;
        // Chains of up to 100000 steps run on a single table; longer ones are split into batches
        // that each start from a rebuilt table.
        const double P = chainLength <= 100000 ? calc_gam_des_prob2(pair, length, s, steps, sd)
                                               : calc_gam_des_prob3(pair, length, s, steps, sd);
        // Leaves the inner loop before the marker value can be stored as a probability; the stop
        // request that caused it then ends the outer loop.
        if (P == -1000.0) break;
        pValues(pb, pa) = P;
        result << "Pair (" << a << ", " << b << ") Exact P=" << P << "  +-  " << sd << " (" << steps
               << " Steps done)" << std::endl;
        if (pro) {
          SampleDriver(*this, s).batch_prefix(*pro);
          *pro << a << "\t" << b << "\t" << steps << "\t" << P << "\t" << sd << "\n";
        }
      }
    }
    // Changes the caller's settings, so the value still holds after this call. It must be set
    // before the grid is printed on the next line.
    if (s.PrintFlagHistogramLD != 3) s.PrintFlagHistogramLD = 2;
    s.print_diseq_table(pValues, n, loci.data());
    print_ld_histo(loci, pValues, s, result);
  }
  // Outside the test's condition: the coefficients are worked out even when the exact test is
  // turned off.
  calc_all_d_values(loci, s, result);
}

void PopGenetics::calc_all_d_values(const std::vector<int>& loci, settings& s, std::ostream& result) {
  const int n = static_cast<int>(loci.size());
  if (n < 2) return;
  LdSums sums;
  for (int pb = 1; pb < n && !s.stop_requested; ++pb) {
    for (int pa = 0; pa < pb && !s.stop_requested; ++pa) {
      const int a = loci[static_cast<std::size_t>(pa)];
      const int b = loci[static_cast<std::size_t>(pb)];
      result << "\n" << std::string(20, '-') << "\nLoci " << a << " and " << b << "\n" << std::string(20, '-') << "\n";
      std::array<int, 3> pair{2, a, b};
      // The first and last polymorphic loci go along so that the callee can recognise the pair
      // that spans the whole set.
      calc_d_sd_values(result, pair, s, sums, loci.front(), loci.back());
    }
  }
  // Each mean is over the pairs that gave a value, stored at this sample's
  // place in the line; without such a pair it stays undefined.
  const int at = SumStat.passSample;
  // The count test avoids dividing by zero and leaves the place unset when no pair contributed.
  // Three pairs summing to 1.5 store 0.5.
  auto store_mean = [at](bool wanted, TSumStat::ValueList& list, double sum, int count) {
    if (wanted && count > 0) TSumStat::place(list, at, sum / count);
  };
  // D' and r2 have separate counts because a pair can have an r2 while its D' is undefined; one
  // shared count would bias the D' means.
  store_mean(SumStat.wantMeanAllDprime, SumStat.meanAllDprime, sums.dprimeSum, sums.dprimePairs);
  store_mean(SumStat.wantMeanAllR2, SumStat.meanAllR2, sums.r2Sum, sums.r2Pairs);
  store_mean(SumStat.wantMeanAdjDprime, SumStat.meanAdjDprime, sums.adjDprimeSum, sums.adjDprimePairs);
  store_mean(SumStat.wantMeanAdjR2, SumStat.meanAdjR2, sums.adjR2Sum, sums.adjR2Pairs);
}

bool PopGenetics::calc_d_sd_values(std::ostream& result, std::array<int, 3>& loci, settings& s, LdSums& sums,
                                   int firstLocus, int lastLocus) {
  // Copied out first, as make_all_table() replaces loci[1] by the number of columns.
  const int a = loci[1];
  const int b = loci[2];
  bool built = false;
  try {
    built = make_all_table(loci);
  } catch (const std::bad_alloc&) {
    clear_table();
    report_out_of_memory("PopGenetics::calc_d_sd_values");
  }
  if (!built) {
    // A monomorphic pair is passed over without a warning; other failed builds give one. Nothing
    // is added to sums in either case.
    if (!monomorphic) report(WARNING, my_string("PopGenetics::calc_d_sd_values"), 155);
    clear_table();
    return true;
  }
  const int rows = loci[0];
  const int columns = loci[1];
  // Computed from the table as built, with no chain steps made on it, so the figures describe the
  // observed sample.
  const LdCoefficients t = ld_coefficients(table, rows, columns);
  // The table holds counts without names. This second scan uses the same function on the same
  // entries as the build, so scan.rows[i] and scan.columns[j] name row i and column j.
  const PairScan scan = scan_pair(*this, a, b);
  // At least 3 characters, then the longest allele name at either locus, so that names fit the
  // observed and expected tables.
  std::size_t longest = 3;
  for (const TAllele* x : scan.rows) longest = std::max<std::size_t>(longest, x->name.str().size());
  for (const TAllele* y : scan.columns) longest = std::max<std::size_t>(longest, y->name.str().size());
  const int w = static_cast<int>(longest);

  const std::string corner = "Locus" + std::to_string(a) + "\\Locus" + std::to_string(b);
  // The tables switch the stream to fixed notation; the saved flags are put back at the end for
  // the writers that follow.
  const auto saved = result.flags();
  auto header = [&](int width) {
    result << std::setw(15) << corner << "|";
    for (const TAllele* y : scan.columns) result << std::setw(width) << y->name.str() << "|";
    result << "\n";
  };
  auto row_name = [&](int i) { result << std::setw(15) << scan.rows[static_cast<std::size_t>(i)]->name.str() << "|"; };

  result << "\n  1: Observed contingency table\n" << "\n";
  header(w + 1);
  for (int i = 0; i < rows; ++i) {
    row_name(i);
    for (int j = 0; j < columns; ++j)
      result << std::setw(w + 1) << table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] << "|";
    result << "   " << t.rowTotals[static_cast<std::size_t>(i)] << "\n";
  }
  result << std::setw(15) << "   " << "|";
  for (int j = 0; j < columns; ++j) result << std::setw(w + 1) << t.columnTotals[static_cast<std::size_t>(j)] << "|";
  result << "\n" << "  Total number of gametes : " << t.N << "\n";

  result << "\n  2: Expected table\n" << "\n";
  header(w + 5);
  for (int i = 0; i < rows; ++i) {
    row_name(i);
    for (int j = 0; j < columns; ++j)
      result << std::setw(w + 5) << std::fixed << std::setprecision(2) << t.at(i, j).expected << "|";
    result << "\n";
  }

  if (s.ComputeDvalues) {
    // Sets both field and decimals: names of up to 3 characters give w2 = 3, a field of 8 and 4
    // decimals, and so do names of 6. Names of 10 give w2 = 7, a field of 12 and 8 decimals.
    const int w2 = w == 3 ? w : w - 3;
    // One printer for all coefficients: value returns an optional, and an empty one prints a star.
    // In this function D' alone can be empty.
    auto coefficient_table = [&](const char* title, auto value) {
      result << title;
      header(w2 + 5);
      for (int i = 0; i < rows; ++i) {
        row_name(i);
        for (int j = 0; j < columns; ++j) {
          const LdCell& c = t.at(i, j);
          if (const auto v = value(c))
            result << std::setw(w2 + 5) << std::fixed << std::setprecision(w2 + 1) << *v << "|";
          else
            result << std::setw(w2 + 5) << "*" << "|";
        }
        result << "\n";
      }
    };
    using Value = std::optional<double>;
    coefficient_table("\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n",
                      [](const LdCell& c) { return Value(c.D); });
    coefficient_table("\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n",
                      [](const LdCell& c) { return c.hasDprime() ? Value(c.Dprime) : Value(); });
    coefficient_table("\n 4: Table of standardized disequilibrium values (r2)\n",
                      [](const LdCell& c) { return Value(c.r2); });
    coefficient_table("\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n",
                      [](const LdCell& c) { return Value(c.chi2); });
    coefficient_table("\n 6: Table of Chi-square P values (1 d.f.)\n", [](const LdCell& c) { return Value(c.P); });

    // A single cell stands for the pair in the sums, the summary statistics and the batch line,
    // whereas the tables above show every cell.
    const LdCell& last = t.last();
    // Adjacent by locus number, not by place in the list of polymorphic loci: if locus 3 is
    // monomorphic, loci 2 and 4 are not adjacent.
    const bool adjacent = std::abs(a - b) == 1;
    // This order of comparison suffices because calc_all_d_values() passes the lower locus first.
    const bool flanking = a == firstLocus && b == lastLocus;
    // Each value goes to its fixed place in the line: the sample's, or the
    // sample's block of adjacent pairs at the pair's first locus.
    const int first = std::min(a, b);
    if (last.hasDprime()) {
      // The absolute value keeps pairs of opposite sign from cancelling in the means; the batch
      // line below keeps the sign.
      const double d = std::fabs(last.Dprime);
      if (adjacent && SumStat.wantAllAdjDprime) SumStat.placeAdjacent(SumStat.allAdjDprime, first, d);
      if (adjacent) {
        sums.adjDprimeSum += d;
        ++sums.adjDprimePairs;
      }
      if (flanking && SumStat.wantFlankDprime) TSumStat::place(SumStat.flankDprime, SumStat.passSample, d);
      sums.dprimeSum += d;
      ++sums.dprimePairs;
    }
    if (adjacent && SumStat.wantAllAdjR2) SumStat.placeAdjacent(SumStat.allAdjR2, first, last.r2);
    if (adjacent) {
      sums.adjR2Sum += last.r2;
      ++sums.adjR2Pairs;
    }
    if (flanking && SumStat.wantFlankR2) TSumStat::place(SumStat.flankR2, SumStat.passSample, last.r2);
    // r2 is added for every pair that gets here, with no test like the one on D'.
    sums.r2Sum += last.r2;
    ++sums.r2Pairs;

    // The pair's batch line is written whole, once its values are known.
    if (std::ostream* out = SampleDriver::batch(_LINKAGE_DISEQUILIBRIUM_, ofs_distrib_LD)) {
      std::ostringstream line;
      SampleDriver(*this, s).batch_prefix(line);
      line << a << "\t" << b << "\t" << std::fixed << std::setprecision(3);
      auto field = [&line](std::optional<double> v) {
        if (v)
          line << std::setw(7) << *v << "\t";
        else
          line << std::setw(7) << "*" << "\t";
      };
      field(last.D);
      field(last.hasDprime() ? std::optional<double>(last.Dprime) : std::nullopt);
      // The global D' is shown under the same condition as the cell's own, so both columns have a
      // star together.
      field(last.hasDprime() ? std::optional<double>(t.globalDprime) : std::nullopt);
      field(last.r);
      field(last.r2);
      line << std::setw(7) << t.globalR2 << "\n";
      *out << line.str();
    }
  }
  // Done last, since the observed table above is printed straight from the member.
  clear_table();
  result.flags(saved);
  // Precision is not among the saved flags, so it is set separately; the P values of later pairs
  // or samples would otherwise print with the decimals of these tables.
  result << std::setprecision(8);
  return true;
}
