/*
 * Runs the steps that the AMOVA designs share: printing the observed table, planning the
 * permutations, testing each variance component and writing its null distribution. A design checks
 * its degrees of freedom, prints its rows, starts the batch line with batch_first, and goes on to
 * the tests only if prepare_tests returns true. Each run_test call then takes one permuted value
 * per pass from the design's own function, and finish completes the batch line and prints the
 * histograms. A component number from 0 to 3 links the null values, P-values, file names and
 * labels across these steps. Memory for the null values is obtained before the first test, so that
 * a shortage is met before any permutation is made.
 */
#include "amova/amova_procedure.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <new>
#include <ostream>

#include "config/glbobj.h"
#include "config/refusal.h"
#include "config/references.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/arrays.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/report.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "population/structure.h"

namespace amova_procedure {

namespace {

const char* const kComponentNames[4] = {"Va", "Vb", "Vc", "Vd"};

// The flags and precision stay on the stream after the call, unlike setw, which lasts for one
// field. Callers therefore set the precision again whenever the number of decimals changes.
void fixed(std::ostream& os, int precision) { os << std::setiosflags(std::ios::fixed | std::ios::showpoint | std::ios::right) << std::setprecision(precision); }

}  // namespace

// Splits the request into about its square root of equal batches, which p_value needs for a
// standard error. A request of 1000 gives s = 31 and 1000 / 31 + 1 = 33 per batch, hence 1023
// permutations. A request of zero or less returns the default plan.
PermutationPlan plan_permutations(long requested) {
  PermutationPlan plan;
  if (requested <= 0) return plan;
  // In 64 bits: a cast to int of the root of a count near 2^62 overflows.
  long s = static_cast<long>(std::sqrt(static_cast<double>(requested)));
  // By division, so that no square overflows near the largest long.
  while (s > 1 && s > requested / s) --s;
  while (s + 1 <= requested / (s + 1)) ++s;
  // The added one makes the total always exceed the request, and keeps it an exact multiple of the
  // number of batches.
  const long perBatch = requested / s + 1;
  // Compares by division, because s * perBatch could overflow before the limit was tested.
  if (perBatch > kMaxPermutations / s) {
    plan.refused = true;
    return plan;
  }
  plan.batches = static_cast<int>(s);
  plan.permutations = s * perBatch;
  const int h = static_cast<int>(std::sqrt(static_cast<double>(plan.permutations)));
  // At least 3 classes are needed, since histogram divides by the number of classes less 2.
  plan.histogramClasses = std::clamp(h, 3, 20);
  return plan;
}

// Two limits appear because plan_permutations rounds a request up: one bounds what is asked for,
// the other the resulting number of values.
std::string permutations_beyond_limit() {
  return "above " + std::to_string(kMaxPermutationRequest) +
         ", the most permutations that can be asked for (their null distributions hold at most " +
         std::to_string(kMaxPermutations) + " values)";
}

// The standard error comes from the spread of the batch proportions around p. Counts of 1 and 3 in
// two batches of 5 give p = 4 / 10, shares 0.2 and 0.6, and sqrt(0.08 / (2 * 1)) = 0.2. The number
// of permutations must be a multiple of the number of batches. The observed arrangement is not
// added to the count, so p can be exactly 0.
PValue p_value(const std::vector<float>& batchCounts, long extremeOrEqual, long permutations) {
  PValue r;
  if (permutations <= 0) return r;
  r.p = static_cast<double>(extremeOrEqual) / static_cast<double>(permutations);
  const int s = static_cast<int>(batchCounts.size());
  // One batch has no spread, and s - 1 would be a zero divisor. Requests below 4 end here, as
  // their plan has a single batch.
  if (s < 2) return r;
  const long q = permutations / s;
  float sum = 0.0f;
  for (const float c : batchCounts) {
    const float share = c / static_cast<float>(q);
    sum += static_cast<float>((share - r.p) * (share - r.p));
  }
  r.standardError = std::sqrt(sum / static_cast<float>(s * (s - 1)));
  return r;
}

// The heapsort works on elements 1 to n and leaves element 0 alone, so the smallest record is
// first moved there. Values 5, 9, 2 become 2, 9, 5 and the sort then orders the last two.
void sort_arrangements(std::vector<FloatsAndPops>& records) {
  if (records.empty()) return;
  std::size_t smallest = 0;
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i] < records[smallest]) smallest = i;
  std::swap(records[0], records[smallest]);
  heapsort_one_based(static_cast<long>(records.size()) - 1, records.data(),
                     [](const FloatsAndPops& x, const FloatsAndPops& y) { return x < y; });
}

Run::Run(Amova& amova, const char* designName) : a(amova), name(designName) {}

// A null pointer means that nothing is to be printed, so every writer of the report has to test
// it.
std::ostream* Run::doc() const { return a.printResults && a.runSettings->result_stream ? a.runSettings->result_stream : nullptr; }

// Only zero is refused, as it would be a divisor in the mean squares. The first one found is
// reported and the design stops.
bool Run::dfs_defined(std::initializer_list<int> dfs) const {
  for (const int df : dfs)
    if (df == 0) {
      report(ERROR, name.c_str(), 2);
      return false;
    }
  return true;
}

void Run::report_head() {
  std::ostream* os = doc();
  if (!os) return;
  *os << "\n" << std::string(26, '-') << "\nAMOVA design and results :\n" << std::string(26, '-') << "\n\n";
  // The references are elements of their own in the XML output, so the open data element is closed
  // before them and opened again for the table.
  if (xmlOutput) {
    *os << "</data>" << std::endl;
    for (const char* key : RefKeys::Amova) *os << "<Reference>" << References::get_reference(key) << "</Reference>" << std::endl;
    *os << "<data>" << std::endl;
  } else {
    for (const char* key : RefKeys::Amova) *os << std::string(11, ' ') << "<i>" << References::get_reference(key) << "</i>" << std::endl;
  }
  *os << std::string(70, '-') << "\n"
      << " Source of                  Sum of      Variance         Percentage\n"
      << " variation      d.f.        squares     components       of variation\n"
      << std::string(70, '-') << "\n";
}

// Each label goes on its own line and the numbers follow the last one. dfWidth must complete that
// label to 19 characters: " groups" has 7 and takes 12, " populations" has 12 and takes 7. The
// flag `last` only suppresses the blank line after the row.
void Run::row(std::initializer_list<const char*> labels, int df, int dfWidth, double ssd, double sigma,
              const char* component, bool last) {
  std::ostream* os = doc();
  if (!os) return;
  std::size_t i = 0;
  for (const char* label : labels) {
    *os << label;
    if (++i < labels.size()) *os << "\n";
  }
  fixed(*os, 3);
  *os << std::setw(dfWidth) << df << std::setw(15) << ssd;
  fixed(*os, 5);
  *os << std::setw(15) << sigma << " " << component;
  // Relies on the design having replaced a zero sigmaTotal.
  fixed(*os, 2);
  *os << std::setw(17) << sigma / a.sigmaTotal * 100.0 << "\n";
  if (!last) *os << "\n";
}

// Expects sigmaTotal and ssdTotal to be set. The width of 13 after " Total" ends the d.f. in the
// same column 19 as in the rows.
void Run::total_and_indices(bool single, std::initializer_list<std::pair<const char*, double>> indices) {
  std::ostream* os = doc();
  if (!os) return;
  *os << std::string(70, '-') << "\n Total";
  fixed(*os, 3);
  *os << std::setw(13) << static_cast<int>(a.totalGeneCopies) - 1 << std::setw(15) << a.ssdTotal;
  fixed(*os, 5);
  *os << std::setw(15) << a.sigmaTotal << "\n" << std::string(70, '-') << "\n";
  if (single) {
    for (const auto& index : indices) *os << index.first << " : " << std::setw(12) << index.second << "\n";
  } else {
    *os << " Fixation Indices\n";
    for (const auto& index : indices) *os << "      " << index.first << " : " << std::setw(12) << index.second << "\n";
  }
  *os << std::string(70, '-') << std::endl;
}

// Leaves the line unfinished on purpose: batch_second appends the P-values to it, or prepare_tests
// ends it when no test will run.
void Run::batch_first(std::initializer_list<double> fields) {
  if (!a.printResults || !_AMOVA_RES_ || !ofs_amova_res) return;
  bool first = true;
  for (const double v : fields) {
    if (!first) *ofs_amova_res << "\t";
    first = false;
    // A zero is written as a bare 0 whatever number format the stream carries, and a negative zero
    // loses its sign.
    if (v == 0.0)
      *ofs_amova_res << 0;
    else
      *ofs_amova_res << v;
  }
}

// The first factor is widened before multiplying, so the product is formed in 64 bits. For 1024
// values, 3 components and 2 copies of 8-byte doubles it gives 49152.
long long null_store_bytes(long permutations, int components, long copies) {
  return static_cast<long long>(permutations) * components * copies * static_cast<long long>(sizeof(double));
}

// Returns true only when the plan is accepted and its memory is held. In every other case
// numPermutations becomes 0, which tells later code that no test was made.
bool Run::prepare_tests(std::initializer_list<int> components) {
  if (a.numPermutations < 0) {
    log_stream() << "\tWARNING: " << name << ": negative number of permutations (" << a.numPermutations
                 << "), no permutation test\n";
    a.numPermutations = 0;
  }
  if (a.numPermutations > 0) {
    plan = plan_permutations(a.numPermutations);
    if (plan.refused) {
      // The refusal quotes the number asked for, so it must come before numPermutations is
      // cleared.
      refuse_setting(name.c_str(), 55, "NumPermutationsAMOVA", a.numPermutations, permutations_beyond_limit(),
                     kAmovaTests);
      a.numPermutations = 0;
    } else if (!hold_null_stores(components)) {
      a.numPermutations = 0;
    }
  }
  if (a.numPermutations == 0) {
    // batch_second will not be reached without tests, so the batch line is ended here.
    if (_AMOVA_RES_ && ofs_amova_res && a.batchLineOpen) {
      *ofs_amova_res << std::endl;
      a.batchLineOpen = false;
    }
    return false;
  }
  // From here on the count is the rounded one, for example 1023 for a request of 1000, and this is
  // the number that fis_table prints.
  a.numPermutations = plan.permutations;
  return true;
}

// Takes the memory for all listed components or for none. Both the size limit and a failed
// allocation lead to the same release and refusal.
bool Run::hold_null_stores(std::initializer_list<int> components) {
  MY_TArrayAsVector<double>* stores[4] = {nullptr, nullptr, nullptr, nullptr};
  if (a.results)
    for (auto [c, store] : {std::pair{0, &a.results->nullVa}, std::pair{1, &a.results->nullVb},
                            std::pair{2, &a.results->nullVc}, std::pair{3, &a.results->nullVd}})
      stores[c] = store;
  const long n = plan.permutations;
  // The record's store and the sorted working list of every tested component.
  const long long bytes = null_store_bytes(n + 1, static_cast<int>(components.size()), 2);
  bool held = bytes <= kMaxNullStoreBytes;
  for (const int c : components) {
    if (!held) break;
    try {
      if (stores[c]) {
        stores[c]->Reallocate(0);
        // Resize signals failure by returning 0. Throwing here joins that case to the failure of
        // the vector's own reserve.
        if (stores[c]->Resize(n) == 0) throw std::bad_alloc();
      }
      nulls[c].clear();
      // Reserving up front lets run_test append its values without allocating again.
      nulls[c].reserve(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
      held = false;
    }
  }
  if (held) return true;
  for (const int c : components) {
    if (stores[c]) stores[c]->Reallocate(0);
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    std::vector<double>().swap(nulls[c]);
  }
  refuse_setting(name.c_str(), 55, "NumPermutationsAMOVA", a.numPermutations,
                 "its null distributions need " + std::to_string((bytes + (1 << 20) - 1) / (1 << 20)) +
                     " MB, which cannot be had",
                 kAmovaTests);
  return false;
}

// Needs a successful prepare_tests, which sets the plan and empties the value list. It returns
// false on a stop request or a missing file name, and then no P-value is set.
bool Run::run_test(ComponentTest& test) {
  settings& s = *a.runSettings;
  const long t0 = get_sys_clock();
  std::vector<float> batchCounts(static_cast<std::size_t>(plan.batches), 0.0f);
  long extreme = 0;
  long equal = 0;
  std::vector<double>& values = nulls[test.component];
  MY_TArrayAsVector<double>* stores[4] = {nullptr, nullptr, nullptr, nullptr};
  if (a.results) {
    stores[0] = &a.results->nullVa;
    stores[1] = &a.results->nullVb;
    stores[2] = &a.results->nullVc;
    stores[3] = &a.results->nullVd;
  }
  std::vector<FloatsAndPops> arrangements;
  if (test.fileExtra == 2) arrangements.reserve(static_cast<std::size_t>(plan.permutations) + 1);
  for (long i = 0; i < plan.permutations; ++i) {
    const double v = test.permute();
    const double diff = v - test.observed;
    bool counted = false;
    // Values within epsilon of the observed one count as ties, since rounding can part results
    // that are equal in theory. The tie is tested first, so a value just above the observed one is
    // not also counted as extreme.
    if (std::fabs(diff) < a.epsilon) {
      ++equal;
      counted = true;
    } else if (test.lowerIsExtreme ? v < test.observed : v > test.observed) {
      ++extreme;
      counted = true;
    }
    // Deals the permutations out in turn. As the total is a multiple of the batches, each gets the
    // same number, such as 33 in each of 31 batches for 1023.
    if (counted) batchCounts[static_cast<std::size_t>(i % plan.batches)] += 1.0f;
    values.push_back(v);
    if (stores[test.component]) stores[test.component]->Add(v);
    if (test.fileExtra == 2) {
      double value = v;
      // Recorded in the same pass as its value, because the next permutation changes the order of
      // the populations.
      arrangements.emplace_back(value, static_cast<int>(a.populations.size()), a.populations.data());
    }
    // Progress and stop requests are handled on the first pass and then every 100, so a stop can
    // wait for up to 100 permutations.
    if (i % 100 == 0) {
      settings::global_work_done = static_cast<float>(settings::global_work_done) + static_cast<float>(test.workStep);
      settings::print_message();
      if (s.stop_requested) return false;
    }
  }
  // The histogram reads the smallest and largest value from the two ends of this list. The copy in
  // the results record stays in permutation order.
  std::sort(values.begin(), values.end());
  if (test.fileExtra == 2) sort_arrangements(arrangements);
  const long ms = elapsed_ms(t0);
  const my_string& file = s.sigma_histo_file_names[static_cast<std::size_t>(test.component)];
  // A missing file name ends the test even when KeepNullDistrib is off.
  if (file.is_null()) {
    report(test.missingFile, name.c_str(), 4 + test.component);
    return false;
  }
  if (s.KeepNullDistrib) {
    write_null_file(test, ms, test.fileExtra == 2 ? &arrangements : nullptr);
    log_stream() << "\t\tdone ! (" << ms << " ms)" << (test.logBreak ? "\n" : "") << "\tResults in file : \"" << file
                 << "\"" << std::endl;
  }
  // Ties count towards the P-value, although the report also shows them on a line of their own.
  const PValue p = p_value(batchCounts, extreme + equal, plan.permutations);
  if (std::ostream* os = doc()) {
    // The heading is written once for each Run, by whichever test prints first.
    if (!significanceHeadWritten) {
      *os << "\nSignificance tests (" << plan.permutations << " permutations)\n" << std::string(18, '-') << "\n\n";
      significanceHeadWritten = true;
    }
    const double n = static_cast<double>(plan.permutations);
    *os << std::setiosflags(std::ios::fixed) << std::setprecision(5);
    *os << test.firstLine << std::setw(8) << extreme / n << std::endl;
    *os << "             P(rand. value = obs. value)  = " << std::setw(8) << equal / n << std::endl;
    *os << "                                  P-value = " << std::setw(8) << p.p << "+-" << p.standardError << "\n\n";
  }
  pValues[test.component] = p.p;
  return true;
}

// Overwrites an earlier file. If it cannot be opened, this is only logged and the test still gives
// its P-value. With arrangements, each sorted value is written with its populations instead of
// alone.
void Run::write_null_file(const ComponentTest& test, long ms, std::vector<FloatsAndPops>* arrangements) {
  const my_string& file = a.runSettings->sigma_histo_file_names[static_cast<std::size_t>(test.component)];
  PlainOFStream out(file.text(), std::ios::trunc);
  if (!out) {
    log_stream() << "\t\tCannot write " << file << "\n";
    return;
  }
  out << "File creation time    " << a.timeStamp << "\n" << std::string(47, '=') << "\n\n";
  out << "Number of permutations : " << plan.permutations << "\n";
  out << "Time for computation   : " << ms << " ms\n\n";
  out << "Results : " << kComponentNames[test.component] << "\n" << std::string(12, '=') << "\n\n";
  if (test.fileExtra >= 1) a.print_popvect(&out);
  if (arrangements) {
    for (FloatsAndPops& r : *arrangements) a.print_p(r, &out);
  } else {
    for (double v : nulls[test.component]) print_VEL_DOUBLE(v, &out);
  }
}

// Call it after the last test, since it reads the P-values and the sorted null values of all
// listed components.
void Run::finish(std::initializer_list<int> components) {
  batch_second();
  if (a.runSettings->KeepNullDistrib) histogram(components);
}

void Run::batch_second() {
  if (_AMOVA_RES_ && ofs_amova_res) {
    *ofs_amova_res << "\t" << plan.permutations;
    // All four columns are written whatever the design tested, so that batch lines have the same
    // number of fields.
    for (int c = 0; c < 4; ++c) {
      *ofs_amova_res << "\t";
      if (pValues[c] == 0.0)
        *ofs_amova_res << 0;
      else
        *ofs_amova_res << pValues[c];
    }
    *ofs_amova_res << std::endl;
    a.batchLineOpen = false;
  }
}

void Run::histogram(std::initializer_list<int> components) {
  std::ostream* osp = a.runSettings->result_stream;
  if (!osp || !a.runSettings->KeepNullDistrib) return;
  std::ostream& os = *osp;
  const int h = plan.histogramClasses;
  std::vector<std::vector<float>> bounds;
  std::vector<std::vector<long>> counts;
  for (const int c : components) {
    const std::vector<double>& v = nulls[c];
    std::vector<float> e(static_cast<std::size_t>(h), 0.0f);
    std::vector<long> n(static_cast<std::size_t>(h), 0);
    if (!v.empty()) {
      const float lo = static_cast<float>(v.front());
      // Dividing by h - 2 puts the lower bound of class h - 2 at the largest value, which
      // therefore falls inside a class although upper bounds are exclusive. Values from 0 to 18 in
      // 20 classes give a width of 1: the value 18 goes to class 18, and the last class stays at
      // 0.
      const float w = static_cast<float>((v.back() - v.front()) / (h - 2));
      for (int k = 0; k < h; ++k) e[static_cast<std::size_t>(k)] = lo + static_cast<float>(k) * w;
      for (const double x : v)
        for (int k = 0; k + 1 < h; ++k)
          if (e[static_cast<std::size_t>(k)] <= x && x < e[static_cast<std::size_t>(k) + 1]) {
            ++n[static_cast<std::size_t>(k)];
            break;
          }
    }
    bounds.push_back(std::move(e));
    counts.push_back(std::move(n));
  }
  os << "\n\nHistogram of variance components null distributions\n" << std::string(51, '=') << "\n" << std::endl;
  for (const int c : components) os << std::setw(10) << " " << std::setw(10) << kComponentNames[c];
  os << std::endl;
  for (int k = 0; k < h; ++k) {
    for (std::size_t c = 0; c < bounds.size(); ++c) {
      const std::vector<float>& e = bounds[c];
      // All classes have equal width, so half of the first one added to the lower bound gives the
      // middle.
      const double middle = e[static_cast<std::size_t>(k)] + (e[1] - e[0]) * 0.5;
      os << std::setiosflags(std::ios::fixed) << std::setprecision(5) << std::setw(10) << middle << std::setw(10)
         << counts[c][static_cast<std::size_t>(k)];
    }
    os << std::endl;
  }
  // These are the fields of the Amova object, so permutation functions must not overwrite the
  // sigma values.
  const double observed[4] = {a.sigmaA, a.sigmaB, a.sigmaC, a.sigmaD};
  os << "\nObserved  values:\n" << std::string(17, '-');
  for (const int c : components)
    os << "\n" << kComponentNames[c] << " : " << std::setiosflags(std::ios::fixed) << std::setprecision(8) << observed[c];
  os << std::setprecision(5) << std::endl;
}

// Repeats the FIS estimate for one population. With 20 copies, perCopy 14 and withinIndividuals 5,
// vd = 5 / 10 = 0.5, vc = (9 / 9 - 0.5) * 0.5 = 0.25 and FIS = 0.25 / 0.75 = 0.333. A single
// individual has no variance among individuals, so vc is 0. When vc + vd is 0, the result is
// undefined_fis and `defined` is set to false.
double population_fis(double copies, double perCopy, double withinIndividuals, bool* defined) {
  const double individuals = copies / 2.0;
  const double vd = individuals > 0 ? withinIndividuals / individuals : 0.0;
  const double vc = individuals > 1 ? ((perCopy - withinIndividuals) / (individuals - 1.0) - vd) * 0.5 : 0.0;
  const bool ok = vc + vd != 0.0;
  if (defined) *defined = ok;
  return ok ? vc / (vc + vd) : undefined_fis;
}

// Turns the counts into proportions in place, so it may be called only once for a set of counts. A
// count of 51 in 1023 permutations becomes 0.0499.
void Run::fis_after_tests(const std::vector<double>& fis, std::vector<double>& counts) {
  for (double& t : counts) t /= static_cast<double>(plan.permutations);
  fis_table(fis, &counts);
}

// A null pValues selects the narrow table without P-values. Row k takes element k of both vectors,
// so they must follow the order of the rows built here; an element beyond the end prints as 0.
void Run::fis_table(const std::vector<double>& fis, const std::vector<double>* pValues) {
  std::ostream* os = doc();
  if (!os) return;
  const bool pooled = a.samples && a.samples->pooledGroups;
  a.print_amova_anchor(2, *a.runSettings, pooled ? "GR_AMOVA_FIS" : "POP_AMOVA_FIS",
                       pooled ? "FIS per group" : "FIS per pop");
  // Rows in structure order, group after group.
  std::vector<const Population*> rows;
  for (int g = 0; g < a.structure->nbGroups; ++g)
    if (const Structure::GroupList* members = a.structure->group(g))
      for (long m = 0; m < members->count(); ++m) rows.push_back((*members)[m]);
  int longest = 0;
  for (const Population* p : rows) longest = std::max(longest, p->name.len());
  // Names of up to 7 characters use a fixed column of 10; longer ones widen it to their length
  // plus 2.
  const bool raised = longest + 2 <= 9 || rows.empty();
  const int w = raised ? 10 : longest + 2;
  // The rule spans the header: 6 + 10 + 10 = 26, or 51 with the P-value column of 25. For a
  // longest name of 12 the name column is 14, giving 12 + 18 = 30 or 12 + 43 = 55.
  const int dashes = pValues ? (raised ? 51 : longest + 43) : (raised ? 26 : longest + 18);
  const std::string rule(static_cast<std::size_t>(dashes), '-');
  if (pValues)
    *os << "\n" << std::string(55, '-') << "\nPopulation specific FIS indices (" << a.numPermutations << " permutations)\n";
  else
    *os << "\n" << std::string(31, '-') << "\nPopulation specific FIS indices\n";
  *os << rule << "\n" << std::setw(6) << "Pop#" << std::setw(w) << "Name";
  if (pValues)
    *os << std::setw(10) << "FIS" << std::setw(25) << "P(Rand FIS>=Obs FIS)\n";
  else
    *os << std::setw(10) << "FIS\n";
  *os << rule << "\n";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    fixed(*os, 5);
    *os << std::setw(6) << k + 1 << std::setw(w) << rows[k]->name << std::setw(10) << (k < fis.size() ? fis[k] : 0.0);
    if (pValues) {
      fixed(*os, 6);
      *os << std::setw(20) << (k < pValues->size() ? (*pValues)[k] : 0.0);
    }
    *os << "\n";
  }
  *os << rule << "\n\n";
}

}  // namespace amova_procedure
