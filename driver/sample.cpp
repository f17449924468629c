/*
 * Writes the summary tables that set the samples of one pass side by side, with mean and s.d.
 * columns after them. write_summary_statistics picks the sections by task, data type and phase,
 * and hands each the same TableWriter, which carries the pass, the settings, the output stream and
 * the common column width. A table's rows belong between begin() and end(), and the length
 * returned by the first goes to the second. The store functions copy cells and row summaries into
 * the caller's result variables, and the last two functions work out figures from the samples and
 * loci themselves.
 */
#include "driver/sample.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "config/escape.h"
#include "config/html_out.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/numtext.h"
#include "core/plainfile.h"
#include "driver/sample_tables.h"
#include "driver/sitecount.h"
#include "input/alldb.h"
#include "stats/locusdiv.h"
#include "population/popdna.h"
#include "population/poprflp.h"

// ---------------------------------------------------------------- frame

int TableWriter::begin(const TableSpec& t) {
  print_computation_anchor(out, options, pass.pooledGroups, 2, my_string(t.tag), my_string(t.navigation));
  out << "\n" << std::string(t.title.size(), '-') << "\n" << t.title;
  if (t.element && xmlOutput) {
    TXmlTag tag(t.element);
    tag.attributeName = "samp";
    tag.attributeValue = t.samp;
    out << tag.open();
    if (t.blankAfterElement) out << "\n";
  } else {
    out << "\n";
  }
  // The rule spans the fixed part and one column per sample: a lineBase of 30 with 4 samples of
  // width 12 gives 78.
  const int length = t.lineBase + n * width;
  line(length);
  heading(t.label, t.labelWidth, t.third);
  line(length);
  return length;
}

// Takes the same spec as begin() and the length it returned, so that the lower rule matches the
// upper ones and the element closed is the one opened.
void TableWriter::end(const TableSpec& t, int length) {
  line(length);
  if (t.element) close_element(t.element);
}

void TableWriter::close_element(const char* element) {
  if (xmlOutput) out << TXmlTag(element).close() << "\n";
}

void TableWriter::heading(std::string_view label, int labelWidth, std::string_view third) {
  // These flags stay set on the stream after the heading, so numbers put to it later come out in
  // fixed notation unless changed.
  out << std::right << std::fixed << std::showpoint;
  // The line built whole and written at once.
  const char fill = out.fill();
  std::string line;
  TextLine cell;
  cell.right(label, labelWidth, fill);
  line.append(cell.view());
  for (PopGenetics* p : pass.samples) {
    // Padded by the name's own length: a browser shows an escaped character as one.
    const int pad = width - p->name.len();
    // A name of 4 characters in a column of 12 gets 8 blanks before it.
    if (pad > 0) line.append(static_cast<std::size_t>(pad), ' ');
    esc::append_xml_text(line, p->name.view());
  }
  cell.clear();
  cell.right("Mean", kSummaryWidth, fill);
  cell.right("s.d.", kSummaryWidth, fill);
  // An empty third label leaves the column out altogether.
  if (!third.empty()) cell.right(third, kSummaryWidth, fill);
  line.append(cell.view());
  line += '\n';
  put_text(out, line);
}

bool TableWriter::unphased() const { return options.genotypic_data == 1 && options.gametic_phase == 0; }

// True as soon as one of the given bits is set, so a mask of several tasks can be asked for at
// once.
bool TableWriter::wants(long taskBits) const { return (options.TaskNumber & taskBits) != 0; }

// The count is a member of two sample classes only, so the actual class is tried; other samples
// give kNotAvailable.
double substitution_sites(const PopGenetics& p) {
  if (auto* d = dynamic_cast<const PopulDNA*>(&p)) return d->numSubstitutionSites;
  if (auto* r = dynamic_cast<const PopulRFLP*>(&p)) return r->numSubstitutionSites;
  return kNotAvailable;
}

// The values keep the order of the cells, so a position in the list stands for the same column as
// in the row.
void store_cells(TSumStat::ValueList& list, const std::vector<Cell>& cells) {
  std::vector<double> values;
  values.reserve(cells.size());
  for (const Cell& c : cells) values.push_back(line_value(c));
  TSumStat::setValues(list, values);
}

// A figure that is not wanted leaves its variable untouched.
void store_summary(const RowSummary& s, bool wantMean, double& mean, bool wantSd, double& sd) {
  if (wantMean) mean = summary_mean(s);
  if (wantSd) sd = summary_sd(s);
}

// ---------------------------------------------------------------- entry

namespace {

// Keeps at least two blanks before the longest name, and never goes below 12: a longest name of 9
// or 10 gives 12, one of 11 gives 13.
int column_width(const std::vector<PopGenetics*>& samples) {
  int longest = 0;
  for (const PopGenetics* p : samples) longest = std::max(longest, p->name.len());
  const int w = longest + 2;
  return w <= 11 ? 12 : w;
}

}  // namespace

void write_summary_statistics(const SummaryPass& pass, settings& options, std::ostream& out, TSumStat& sumStat) {
  // Returns before anything is written, so an idle pass leaves neither a navigation entry nor a
  // title.
  if ((options.TaskNumber & settings::TASKS_WITHIN_SAMPLE) == 0 || pass.samples.empty()) return;
  print_js_folder_entry(options, 2, pass.pooledGroups ? "Within-groups summary" : "Within-samples summary");

  TableWriter w{pass, options, out, sumStat, static_cast<int>(pass.samples.size()), column_width(pass.samples)};
  const std::string bar(80, '=');
  out << "\n\n"
      << bar << "\n"
      << (pass.pooledGroups ? "== Summary of computations done within groups"
                            : "== Summary of computations done within populations")
      << "\n"
      << bar << "\n";

  const bool recessive = options.RecessiveAllelesEM != 0;
  const TDataType type = pass.dataType;
  if (w.wants(settings::TASK_STANDARD_INDICES) && !recessive) write_basic_section(w);
  if (w.wants(settings::TASK_MOLECULAR_DIVERSITY) && !recessive && type != MICROSAT && type != STANDARD)
    write_molecular_diversity_section(w);
  const long neutrality =
      settings::TASK_TAJIMA | settings::TASK_EWENS_WATTERSON | settings::TASK_CHAKRABORTY | settings::TASK_FU_FS;
  // Data that are not genotypic always pass the phase test; genotypes need known phase and no
  // recessive alleles.
  if (w.wants(neutrality) && type != MICROSAT && (pass.genotypicData == 0 || (pass.gameticPhase == 1 && !recessive)))
    write_neutrality_section(w);
  if (w.wants(settings::TASK_MISMATCH) && w.dna_or_rflp() && (pass.genotypicData == 0 || pass.gameticPhase == 1))
    write_mismatch_section(w);
}

// The suffix differs between groups and samples, so the same table in both passes gets two
// anchors: a tag "x" gives "_gr_comp_sum_x" or "_comp_sum_x".
void print_computation_anchor(std::ostream& out, settings& options, bool pooledGroups, int level, const my_string& tag,
                              const my_string& title) {
  const std::string suffix = std::string(pooledGroups ? "_gr_comp_sum_" : "_comp_sum_") + tag.str();
  write_js_entry(&out, options.tree_script_name, options.run_stamp, options.result_file_name, level, suffix.c_str(),
                 title.text(), false);
}

// ---------------------------------------------------------------- helpers of the tables

void compute_num_private_subst_sites(const std::vector<PopGenetics*>& samples, TDataType dataType) {
  if (dataType != DNA || samples.empty()) return;
  std::vector<PopulDNA*> dna;
  for (PopGenetics* p : samples) dna.push_back(dynamic_cast<PopulDNA*>(p));
  // The first sample decides for all; on this return the samples keep the counts they had.
  if (!dna.front() || dna.front()->transitionWeight == 0.0) return;
  std::vector<SampleSiteFlags> flags;
  // A sample that is not PopulDNA still gets an empty entry, because counts are handed back by
  // position.
  for (const PopulDNA* d : dna)
    flags.push_back(d ? SampleSiteFlags{d->transitionFlags, d->transversionFlags} : SampleSiteFlags{});
  const MY_TArrayAsVector<bool>& sites = PopGenetics::globalSubstPolymSites;
  std::vector<bool> pooled(static_cast<std::size_t>(sites.count()));
  for (long i = 0; i < sites.count(); ++i) pooled[static_cast<std::size_t>(i)] = sites[i];
  const std::vector<int> counts = private_substitution_sites(pooled, flags);
  for (std::size_t s = 0; s < samples.size(); ++s) samples[s]->numPrivateSubstSites = counts[s];
}

// Passes on plain sums, with no frequencies formed first: counts 3 and 1 give squares 10 and total
// 4, where 10/16 is the sum of the squared frequencies. Missing alleles are skipped, and a null
// locus gives 0.
double computeHeterozygosity(const TLocus* locus) {
  if (!locus) return 0.0;
  double total = 0.0, squares = 0.0;
  for (int i = 0; i < locus->num_alleles(); ++i) {
    const TAllele* a = locus->alleles[i];
    if (!a) continue;
    squares += a->count * a->count;
    total += a->count;
  }
  return expected_heterozygosity_of_sums(squares, total);
}
