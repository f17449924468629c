// Exact test of population differentiation (Raymond & Rousset 1995).
#include "distances/diffpop.h"

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>
#include <unordered_map>

#include "config/escape.h"
#include "config/errors.h"
#include "config/references.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "core/report.h"
#include "population/popbase.h"
#include "population/samples.h"

// Splits the requested length into equal batches, whose spread later gives the standard deviation.
// Integer division drops the remainder: 54999 gives 5 batches of 10000, and 25000 gives 5 of 5000.
// A request from 1 to 19999 runs 10 batches of 2000, so short chains are raised to 20000 steps.
ExactChainPlan exact_chain_plan(long L) {
  if (L < 1) return {};
  if (L > 50000) return {L / 10000, 10000};
  if (L >= 20000) return {L / 5000, 5000};
  return {10, 2000};
}

namespace {

// Draws an index from 0 to n - 1 other than avoid; -1 excludes nothing. A draw of exactly n is
// repeated because it would lie past the end. With an index to avoid, n must be at least 2 or the
// loop could not end.
long draw_index(long n, long& seed, long avoid) {
  long i;
  do i = static_cast<long>(ran3(&seed) * static_cast<double>(n));
  while (i == n || i == avoid);
  return i;
}

// One move; an accepted one adds the log of its ratio to *S from the table
// of ln k, whose terms give the ratio of the two products without a log.
double chain_move(CountTable& t, long& seed, bool drawRows, const std::vector<long double>* logs, long double* S) {
  // One Metropolis step on tables with fixed margins: one individual moves from c1 to c2 in row r1
  // and another from c2 to c1 in row r2, so row and column totals never change. Returns the
  // probability ratio of the new table to the old, or 1.0 when the move is rejected or the table
  // is too small.
  const long rows = static_cast<long>(t.size());
  if (rows < 2 || t[0].size() < 2) return 1.0;
  const long C = static_cast<long>(t[0].size());
  long r1 = 0, r2 = 1, c1, c2;
  // With two rows fixed, drawing the columns in either order already makes both directions of the
  // exchange possible. Otherwise the row pair is drawn too.
  if (!drawRows) {
    c1 = draw_index(C, seed, -1);
    c2 = draw_index(C, seed, c1);
  } else {
    r1 = draw_index(rows, seed, -1);
    c1 = draw_index(C, seed, -1);
    r2 = draw_index(rows, seed, r1);
    c2 = draw_index(C, seed, c1);
  }
  // a and b are the cells that lose one, c and d the cells that gain one, taken at their new size.
  // For rows {3, 1} and {2, 4} with c1 = 0 and c2 = 1, the ratio is 3 * 4 / (2 * 3) = 2, and the
  // table becomes {2, 2} and {3, 3}.
  const long a = t[r1][c1], b = t[r2][c2], c = t[r1][c2] + 1, d = t[r2][c1] + 1;
  // The products are formed in 64 bits because long has only 32 on some platforms.
  const std::int64_t num = static_cast<std::int64_t>(a) * b;
  const std::int64_t den = static_cast<std::int64_t>(c) * d;
  const double r = static_cast<double>(num) / static_cast<double>(den);
  double u = 0.0;
  // A random number is used up only when the ratio is below 1, so changing this condition would
  // alter the whole chain that follows.
  if (r < 1.0) u = ran3(&seed);
  // The test for r > 0 rejects a move out of an empty cell even if u is 0; without it a count
  // could turn negative.
  if (r > 0.0 && (r >= 1.0 || u <= r)) {
    --t[r1][c1];
    --t[r2][c2];
    ++t[r1][c2];
    ++t[r2][c1];
    // A ratio of exactly 1 leaves the probability unchanged, so skipping it avoids adding rounding
    // error to the sum.
    if (S && r != 1.0) {
      const long double* ln = logs->data();
      *S += ((ln[a] + ln[b]) - ln[c]) - ln[d];
    }
    return r;
  }
  return 1.0;
}

}  // namespace

// Runs without the log table, for callers that need only the changed table and the ratio.
double exact_chain_move(CountTable& t, long& seed, bool drawRows) {
  return chain_move(t, seed, drawRows, nullptr, nullptr);
}

double exact_chain_move(CountTable& t, long& seed, bool drawRows, const std::vector<long double>& logs,
                        long double& S) {
  return chain_move(t, seed, drawRows, &logs, &S);
}

// Makes ln k available for every value a move can look up. Moves keep the total, so one call per
// starting table is enough: a total of 10 needs indices up to 11, hence 12 entries. The table only
// grows, and entries already present are reused.
void extend_log_table(std::vector<long double>& logs, const CountTable& t) {
  long total = 0;
  for (const auto& row : t)
    for (long n : row) total += n;
  // A cell plus one never exceeds the total plus one.
  const auto size = static_cast<std::size_t>(total) + 2;
  if (logs.size() >= size) return;
  logs.reserve(size);
  if (logs.empty()) logs.push_back(0.0L);  // ln 0: never read, a move from an empty cell is rejected
  for (std::size_t k = logs.size(); k < size; ++k) logs.push_back(std::log(static_cast<long double>(k)));
}

// Estimates the exact P value as the share of chain steps whose table is no more probable than the
// observed one. Each batch rebuilds the observed table through build, runs dememo uncounted steps
// and then counts batchSize steps. If build fails the result is marked impossible with P = -1 and
// deviation 1.
ExactTestResult run_exact_test(const std::function<bool(CountTable&)>& build, long numPermut, long dememo,
                               double prec, bool global, const std::function<bool()>& stopped,
                               const std::function<void(long)>& batchDone) {
  ExactTestResult res;
  const ExactChainPlan plan = exact_chain_plan(numPermut);
  if (plan.batches < 1) return res;
  std::vector<double> batchP(static_cast<std::size_t>(plan.batches + 2), 0.0);
  long seed = 1;
  long hits = 0, steps = 0;
  double p = 0.0, sd = 1.0;
  std::vector<long double> logs;
  for (long b = 0; b < plan.batches; ++b) {
    CountTable t;
    if (!build(t)) {
      res.impossible = true;
      res.pValue = -1.0;
      res.pValueSd = 1.0;
      return res;
    }
    // Asked once per batch, so a stop request takes effect only between batches.
    if (stopped && stopped()) return res;
    extend_log_table(logs, t);
    // S is the log of the current table's probability relative to the observed one. It starts at
    // zero because the batch starts from the observed table, and it must also follow the uncounted
    // steps.
    long double S = 0.0L;
    // A rejected move (ratio 1) adds nothing.
    auto step = [&] { exact_chain_move(t, seed, global, logs, S); };
    for (long i = 0; i < dememo; ++i) step();
    long batchHits = 0;
    for (long i = 0; i < plan.batchSize; ++i) {
      step();
      ++steps;
      // The small tolerance keeps a table as probable as the observed one counted even when the
      // summed logs end slightly above zero.
      if (S <= 1e-6L) {
        ++batchHits;
        ++hits;
      }
    }
    batchP[b] = static_cast<double>(batchHits) / static_cast<double>(plan.batchSize);
    p = static_cast<double>(hits) / static_cast<double>(steps);
    // Until the third batch sd keeps its starting value of 1.0, which avoids dividing by zero and
    // stops an ordinary precision target from ending the chain early.
    if (b >= 2) {
      double ss = 0.0;
      for (long k = 0; k < b; ++k) ss += (batchP[k] - p) * (batchP[k] - p);
      sd = std::sqrt(ss / (static_cast<double>(b) * static_cast<double>(b - 1)));
    }
    if (batchDone) batchDone(plan.batchSize);
    // The global test also stops when sd equals the target. With a target of 0 it can therefore
    // end once the batches agree exactly, while a pair test runs every batch.
    if (global ? sd <= prec : sd < prec) break;
  }
  res.stepsDone = steps;
  res.pValue = p;
  res.pValueSd = sd;
  return res;
}

// Turns lists of key and count into a table with one column per distinct key, in order of first
// appearance. Rows {A:2, B:1} and {B:3, C:1} become {2, 1, 0} and {0, 3, 1}. With fewer than two
// columns there is nothing to compare, so it returns false and leaves out empty.
bool build_contingency_table(const TableEntries& rows, const std::function<bool(const void*, const void*)>& same,
                             CountTable& out) {
  out.clear();
  std::vector<const void*> columns;
  std::unordered_map<const void*, std::size_t> byKey;
  CountTable t(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const auto& entry : rows[r]) {
      std::size_t c = columns.size();
      // With a comparison function the known columns are searched one by one, since equal contents
      // may sit at different addresses; without one, the address itself is the key and a hash
      // lookup is enough.
      if (same) {
        for (std::size_t k = 0; k < columns.size(); ++k)
          if (same(columns[k], entry.first)) {
            c = k;
            break;
          }
      } else if (const auto it = byKey.find(entry.first); it != byKey.end()) {
        c = it->second;
      }
      if (c == columns.size()) {
        columns.push_back(entry.first);
        if (!same) byKey.emplace(entry.first, c);
      }
      if (t[r].size() <= c) t[r].resize(c + 1, 0);
      // Adds rather than assigns, because several entries of one row can fall in the same column.
      t[r][c] += entry.second;
    }
  }
  if (columns.size() < 2) return false;
  // Rows end at the last column they used, so they are padded with zeros; chain_move takes the
  // width from the first row and indexes the others with it.
  for (auto& row : t) row.resize(columns.size(), 0);
  out = std::move(t);
  return true;
}

// ---------------------------------------------------------------- DiffInterPop

bool DiffInterPop::genotype_columns() const {
  return samples->profile.GenotypicData == 1 && samples->profile.GameticPhase == 0;
}

// Returns 1 with table and numColumns filled, or 0 with both empty when a population is null or
// fewer than two columns are found.
int DiffInterPop::build_from(const std::vector<Population*>& rows, bool genotypes, const char* where) {
  table.clear();
  numColumns = 0;
  TableEntries entries(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Population* p = rows[r];
    if (!p) {
      report(ERROR, where, 60);
      return 0;
    }
    if (genotypes) {
      for (int g = 0; g < p->phenotypes.count(); ++g) {
        const TPhenotype* record = p->phenotypes.items[g];
        // A record stands for `count` individuals, counted whole.
        entries[r].emplace_back(record, static_cast<long>(record->count));
      }
    } else {
      for (long h = 0; h < p->haplotypes.count(); ++h) {
        const HaploDef* def = p->haplotypes[h]->def;
        // Haplotypes are matched by the address of their definition, so mapping several
        // definitions to one here merges them into a single column.
        if (countedAs)
          if (const auto as = countedAs->find(def); as != countedAs->end()) def = as->second;
        entries[r].emplace_back(def, p->haplotypes[h]->count);
      }
    }
  }
  std::function<bool(const void*, const void*)> same;
  if (genotypes)
    same = [](const void* a, const void* b) {
      return *static_cast<const TPhenotype*>(a) == *static_cast<const TPhenotype*>(b);
    };
  if (!build_contingency_table(entries, same, table)) return 0;
  numColumns = static_cast<long>(table[0].size());
  return 1;
}

namespace {
std::vector<Population*> all_samples(const Samples& s) {
  std::vector<Population*> rows;
  for (int i = 0; i < s.count(); ++i) rows.push_back(s[i]);
  return rows;
}
}  // namespace

int DiffInterPop::build_all_table() { return build_from(all_samples(*samples), false, "DiffInterPop::build_all_table()"); }

int DiffInterPop::build_all_table(Population* first, Population* second) {
  return build_from({first, second}, false, "DiffInterPop::build_all_table()");
}

int DiffInterPop::build_pheno_table() {
  return build_from(all_samples(*samples), true, "DiffInterPop::build_pheno_table()");
}

int DiffInterPop::build_pheno_table(Population* first, Population* second) {
  return build_from({first, second}, true, "DiffInterPop::build_pheno_table()");
}

// Requires exactly two rows of the given width. A wrong shape is reported and returns 1.0, the
// same value as a rejected move, and the table stays as it was.
double DiffInterPop::swap_in_table(long& seed, long const& columns) {
  if (table.size() != 2 || columns < 2 || table[0].size() != static_cast<std::size_t>(columns) ||
      table[1].size() != static_cast<std::size_t>(columns)) {
    report(ERROR, "DiffInterPop::swap_in_table()", 60);
    return 1.0;
  }
  return exact_chain_move(table, seed, false);
}

double DiffInterPop::swap_in_table2(long& seed, long const& columns) {
  // Every row is checked, since a move may draw any pair of them.
  bool fits = table.size() >= 2 && columns >= 2;
  for (const auto& row : table) fits = fits && row.size() == static_cast<std::size_t>(columns);
  if (!fits) {
    report(ERROR, "DiffInterPop::swap_in_table2()", 60);
    return 1.0;
  }
  return exact_chain_move(table, seed, true);
}

void DiffInterPop::run_test(bool global, const char* where) {
  // A test that never runs (no chain, or stopped before its first batch)
  // shows the values of an impossible one rather than the previous pair's.
  pValue = -1.0;
  pValueSd = 1.0;
  stepsDone = 0;
  settings& s = *runSettings;
  const bool genotypes = genotype_columns();
  bool built = false;
  CountTable observed;
  // The observed table is built once; every batch restarts from a copy.
  auto build = [&](CountTable& t) {
    if (!built) {
      const int ok = global ? (genotypes ? build_pheno_table() : build_all_table())
                            : (genotypes ? build_pheno_table((*samples)[popI], (*samples)[popJ])
                                         : build_all_table((*samples)[popI], (*samples)[popJ]));
      if (!ok) return false;
      // The built table is moved out of the member, so the chain works on copies and each batch
      // can start again from the observed counts.
      observed = std::move(table);
      table.clear();
      built = true;
    }
    t = observed;
    return true;
  };
  auto stopped = [&s] { return s.stop_requested != 0; };
  auto batchDone = [](long batchSize) {
    // Progress grows by 0.001 per counted step, so a batch of 10000 adds 10.
    settings::global_work_done += 0.001 * static_cast<double>(batchSize);
    settings::print_message();
  };
  ExactTestResult r;
  try {
    r = run_exact_test(build, s.NumPermutPopDiff, s.NumDememoPopDiff, s.PrecProbPopDiff, global, stopped, batchDone);
  } catch (const std::bad_alloc&) {
    // After running out of memory the values set at the start remain, and the results show -1 and
    // 1.
    report(MEMORY, where, 0);
    return;
  }
  table.clear();
  // Set but not cleared here, so one impossible test is enough for make_all_tests to print its
  // closing note.
  if (r.impossible) testImpossible = 1;
  pValue = r.pValue;
  pValueSd = r.pValueSd;
  stepsDone = r.stepsDone;
}

void DiffInterPop::make_sample_test() { run_test(true, "DiffInterPop::make_sample_test()"); }

void DiffInterPop::make_diff_test() { run_test(false, "DiffInterPop::make_diff_test()"); }

void DiffInterPop::make_all_tests() {
  if (!samples || !runSettings || !runSettings->result_stream) {
    report(ERROR, "DiffInterPop::make_all_tests()", 59);
    return;
  }
  const ProfileSettings& profile = samples->profile;
  // Recessive genotypic data of unknown phase is left out: nothing is written for it.
  if (profile.GenotypicData == 1 && profile.GameticPhase == 0 && profile.RecessiveData == 1) return;
  const int R = samples->count();
  if (R < 2) return;
  settings& s = *runSettings;
  std::ostream& doc = *s.result_stream;
  settings::message = "Making population differentiation test...";

  const std::string bar80(80, '=');
  doc << "\n" << bar80
      << (profile.GameticPhase != 0 ? "\n== Exact Test of Sample Differentiation Based on Haplotype Frequencies"
                                    : "\n== Exact Test of Sample Differentiation Based on Genotype Frequencies")
      << "\n" << bar80 << "\n";
  write_references(doc, RefKeys::ExactDifferentiation);

  stepsDone = 0;
  make_sample_test();

  doc << "\nList of labels for population samples used below:\n" << std::string(49, '-') << "\n";
  const TXmlTag labels("exactTestPopLabels");
  if (xmlOutput) doc << labels.open();
  doc << "Label  \tPopulation name\n"
      << "-----  \t---------------\n";
  for (int i = 0; i < R; ++i) doc << "  " << i + 1 << "\t" << esc::xml_text((*samples)[i]->name.view()) << "\n";
  doc << "\n";
  if (xmlOutput) doc << labels.close();

  doc << "\n" << std::string(74, '-') << "\nGlobal test of differentiation among sample:\n" << std::string(44, '-')
      << "\n\n Non-differentiation: Exact P value = " << std::fixed << std::setprecision(5) << pValue << " +- "
      << std::setw(5) << pValueSd << "  (" << stepsDone << " Markov steps done)";

  doc << "\n\n" << std::string(74, '-') << "\nDifferentiation test between all pairs of samples:\n"
      << std::string(50, '-') << "\n\nMarkov chain length : " << s.NumPermutPopDiff << " steps)\n\n"
      << "Non-differentiation exact P values :\n\n";
  // Each cell below takes 10 characters for P, 2 for the sign and 6 for a deviation such as
  // 0.0123, which is the spacing of 18 used for the headings.
  doc << std::right << std::setw(17) << 1;
  for (int k = 2; k < R; ++k) doc << std::setw(18) << k;
  doc << "\n";

  std::vector<std::vector<double>> p(static_cast<std::size_t>(R), std::vector<double>(static_cast<std::size_t>(R), 0.0));
  // The loops run on the members popI and popJ because run_test reads them to choose the pair.
  // Only pairs below the diagonal are tested, and the results are mirrored into p.
  for (popI = 0; popI < R; ++popI) {
    if (popI > 0) doc << std::setw(12) << popI + 1;
    for (popJ = 0; popJ < popI; ++popJ) {
      stepsDone = 0;
      make_diff_test();
      p[static_cast<std::size_t>(popI)][static_cast<std::size_t>(popJ)] = pValue;
      p[static_cast<std::size_t>(popJ)][static_cast<std::size_t>(popI)] = pValue;
      doc << std::fixed << std::setprecision(5) << std::setw(10) << pValue << "+-" << std::setprecision(4) << pValueSd;
    }
    doc << std::endl;
  }

  if (s.PrintHistoPopDiff != 0) write_significance(doc, p);

  if (testImpossible) {
    doc << "\nAt for one population pair the test was not possible to\n"
        << "be done. This is indicated by an absurde P-value of -1:";
    report(ERROR, "DiffInterPop::make_diff_test()", 58);
  }
}

void DiffInterPop::write_significance(std::ostream& doc, const std::vector<std::vector<double>>& p) const {
  const double alpha = runSettings->SignLevelPopDiff;
  const std::size_t R = p.size();
  // An impossible test has P = -1, which is below every alpha; the lower bound keeps it from being
  // marked significant.
  auto significant = [alpha](double v) { return v >= 0.0 && v < alpha; };
  doc << "\n\n" << std::string(32, '-') << "\nTable of significant differences (significance level=" << std::setprecision(4)
      << alpha << "):\n" << std::string(32, '-') << "\n\n";
  doc << std::setw(22) << 1;
  for (std::size_t k = 2; k <= R; ++k) doc << std::setw(10) << k;
  doc << "\n";
  std::vector<long> counts(R, 0);
  for (std::size_t i = 0; i < R; ++i) {
    doc << std::setw(12) << i + 1;
    for (std::size_t j = 0; j < R; ++j) {
      char mark = ' ';
      // The diagonal of p holds 0.0 and would otherwise count each population as different from
      // itself.
      if (i != j) {
        mark = significant(p[i][j]) ? '+' : '-';
        if (mark == '+') ++counts[i];
      }
      doc << "         " << mark;
    }
    doc << std::endl;
  }
  doc << "\n\n" << std::string(60, '-')
      << "\nHistogram of the number of significant different populations (significance level=" << std::setprecision(4)
      << alpha << "):\n" << std::string(60, '-') << "\n\n";
  // Each cell is 10 characters and a bar, 11 in all, and the remainder covers the left edge: three
  // populations give 35 dashes.
  const std::string rule(11 * R + 2, '-');
  doc << rule << std::endl << "|";
  for (std::size_t k = 1; k <= R; ++k) doc << std::setw(10) << k << "|";
  doc << "\n" << rule << std::endl << "|";
  for (const long c : counts) doc << std::setw(10) << c << "|";
  doc << "\n" << rule << std::endl;
}
