#include "population/haplclasses.h"

#include <algorithm>
#include <climits>
#include <iomanip>
#include <ostream>
#include <string>

#include "config/errors.h"
#include "config/xml.h"
#include "core/held_text.h"
#include "core/trimat.h"
#include "input/dmat.h"
#include "input/hapldb.h"
#include "population/sample_parts.h"
#include "population/samples.h"

namespace {

constexpr const char* kClasses = " Samples::print_out_haplo_cl()";

bool at_zero(const TriMat& d, int a, int b) { return d(a, b) == 0.0; }

// The matrix row of a definition: its matrixIndex, or, when it was never
// linked to a row, its place in the list (the row of a matrix that follows
// the list).
int matrix_row(const HaploDef* def, const Haplo_DB* list) {
  if (!def) return -1;
  if (def->matrixIndex >= 0 || !list) return def->matrixIndex;
  for (int i = 0; i < list->count(); ++i)
    if ((*list)[i] == def) return i;
  return -1;
}

int matrix_size(const DistMat& m) { return m.MatrixSize > 0 ? m.MatrixSize : m.matrix.dim; }

int class_value(std::span<const int> classes, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < classes.size() ? classes[static_cast<std::size_t>(row)] : -1;
}

// The layout of the frequency tables: the widest sample name and haplotype
// id set the columns.
struct TableLayout {
  int nameWidth = 0;  // N
  int idWidth = 0;    // I
  int lineWidth = 0;  // W
};

void write_table_header(std::ostream& os, const Samples& samples, const TableLayout& t) {
  os << std::right << std::setw(t.idWidth + 10) << "Haplotype:";
  for (int s = 0; s < samples.count(); ++s) os << std::setw(t.nameWidth + 5) << samples[s]->name;
  os << "\n" << std::string(static_cast<std::size_t>(t.idWidth + 10), ' ');
  for (int s = 0; s < samples.count(); ++s)
    os << std::setw(t.nameWidth + 5) << "(" + std::to_string(static_cast<int>(samples[s]->sampleSize)) + ")";
  os << "\n";
}

void write_table_rows(std::ostream& os, const std::vector<std::vector<int>>& classes, const Haplo_DB& list,
                      const std::vector<std::vector<double>>& table, const TableLayout& t) {
  for (std::size_t c = 0; c < classes.size(); ++c) {
    for (std::size_t m = 0; m < classes[c].size(); ++m) {
      os << std::right << std::setw(t.idWidth) << list[classes[c][m]]->id << std::string(10, ' ');
      if (m + 1 == classes[c].size())
        for (double value : table[c]) os << std::setw(t.nameWidth + 2) << value << "   ";
      os << "\n";
    }
    os << std::string(static_cast<std::size_t>(t.lineWidth), ' ') << "\n";
  }
}

TXmlTag table_tag(const char* name) {
  TXmlTag tag(name);
  tag.attributeName = "samp";
  tag.attributeValue = "whatever";
  return tag;
}

}  // namespace

std::vector<std::vector<int>> zero_distance_class_lists(const TriMat& distances, const std::vector<int>& rows) {
  const std::size_t n = rows.size();
  std::vector<bool> placed(n, false);
  std::vector<std::vector<int>> classes;
  for (std::size_t k = 0; k < n; ++k) {
    if (placed[k]) continue;
    std::vector<int> members{static_cast<int>(k)};
    placed[k] = true;
    for (std::size_t m = 0; m < n; ++m) {
      if (placed[m] || !at_zero(distances, rows[k], rows[m])) continue;
      placed[m] = true;
      members.push_back(static_cast<int>(m));
    }
    classes.push_back(std::move(members));
  }
  return classes;
}

std::vector<std::pair<int, int>> zero_distance_merges(const TriMat& distances, const std::vector<int>& rows,
                                                      std::span<const int> classes) {
  std::vector<std::pair<int, int>> merges;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int ci = class_value(classes, rows[i]);
    if (ci < 0) continue;
    for (std::size_t j = i + 1; j < rows.size(); ++j)
      if (class_value(classes, rows[j]) == ci && at_zero(distances, rows[i], rows[j]))
        merges.emplace_back(static_cast<int>(i), static_cast<int>(j));
  }
  return merges;
}

void Samples::print_out_haplo_cl(std::ostream* out, const DistMat& matrix, Haplo_DB* haplotypeList) {
  if (!out || !haplotypeList) return;
  const Haplo_DB& list = *haplotypeList;
  const int n = list.count();
  if (!matrix.matrix.uniform && matrix_size(matrix) != n) {
    E.error(ERROR, kClasses, 135);
    return;
  }
  std::vector<int> rows;
  for (int k = 0; k < n; ++k) rows.push_back(matrix_row(list[k], &list));
  const std::vector<std::vector<int>> classes = zero_distance_class_lists(matrix.matrix, rows);

  // Counts of every class in every sample: the entries at distance 0 from
  // the class's first member.
  std::vector<std::vector<double>> table(classes.size(), std::vector<double>(static_cast<std::size_t>(count()), 0.0));
  for (std::size_t c = 0; c < classes.size(); ++c) {
    const int firstRow = rows[static_cast<std::size_t>(classes[c][0])];
    for (int s = 0; s < count(); ++s) {
      const PHaploDefList& entries = populations[s]->haplotypes;
      for (long e = 0; e < entries.count(); ++e)
        if (at_zero(matrix.matrix, firstRow, matrix_row(entries[e]->def, &list)))
          table[c][static_cast<std::size_t>(s)] += entries[e]->count;
    }
  }

  TableLayout layout;
  for (int s = 0; s < count(); ++s) layout.nameWidth = std::max(layout.nameWidth, populations[s]->name.len());
  for (int k = 0; k < n; ++k) layout.idWidth = std::max(layout.idWidth, list[k]->id.len());
  layout.lineWidth = count() * (layout.nameWidth + 5) + layout.idWidth + 10;
  const std::string dashes(static_cast<std::size_t>(layout.lineWidth), '-');

  std::ostream& os = *out;
  os << "\n\nHaplotype frequency distribution among the samples:\n" << std::string(51, '=') << "\n\n";
  os << "\nHaplotype list" << "\n==============\n";
  os << "Haplotype id" << std::string(18, ' ') << "Haplotype definition\n";
  os << "------------" << std::string(18, ' ') << std::string(20, '-') << "\n";
  for (const std::vector<int>& members : classes) {
    for (std::size_t m = 0; m < members.size(); ++m) {
      const HaploDef& def = *list[members[m]];
      const std::size_t width = 3 + def.id.view().size();
      os << "   " << def.id.view();
      // The content on the last member's line, from column 30 at the earliest
      // (a sequence can be long: written as it stands, not copied, and held
      // by reference where the document waits for its settings summary).
      if (m + 1 == members.size()) {
        os << std::string(width < 30 ? 30 - width : 1, ' ');
        write_lasting(os, def.content.view());
      }
      os << "\n";
    }
    os << "\n";
  }

  os << "\n\n" << "\nHaplotype frequencies in populations" << "\n====================================\n\n";
  const TXmlTag absolute = table_tag("absHapFreq");
  if (xmlOutput) os << absolute.open() << "\n";
  os << dashes << "\n";
  write_table_header(os, *this, layout);
  os << dashes << "\n";
  write_table_rows(os, classes, list, table, layout);
  numClasses = static_cast<int>(classes.size());
  if (xmlOutput) os << absolute.close() << "\n";

  for (int s = 0; s < count(); ++s) {
    double sum = 0.0;
    for (const std::vector<double>& row : table) sum += row[static_cast<std::size_t>(s)];
    if (sum > 0.0)
      for (std::vector<double>& row : table) row[static_cast<std::size_t>(s)] /= sum;
  }
  os << "\n\nRelative frequencies:\n\n";
  const TXmlTag relative = table_tag("relHapFreq");
  if (xmlOutput) os << relative.open() << "\n";
  write_table_header(os, *this, layout);
  os << dashes << "\n";
  os.precision(3);
  write_table_rows(os, classes, list, table, layout);
  if (xmlOutput) os << relative.close() << "\n";
}

void Samples::IdentifyIdenticalHaplotypes(std::ostream* /*out*/, const DistMat& matrix, Haplo_DB* haplotypeList,
                                          std::span<const int> classes) {
  for (int s = 0; s < count(); ++s) {
    Population& sample = *populations[s];
    PHaploDefList& entries = sample.haplotypes;
    std::vector<int> rows;
    for (long e = 0; e < entries.count(); ++e) rows.push_back(matrix_row(entries[e]->def, haplotypeList));
    for (const auto& [i, j] : zero_distance_merges(matrix.matrix, rows, classes)) {
      PHaploDef& into = *entries[i];
      PHaploDef& from = *entries[j];
      const long long sum = static_cast<long long>(into.count) + from.count;
      into.count = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
      from.count = 0;
      // Two entries of one definition keep its total.
      if (into.def && from.def && into.def != from.def) {
        add_to_total(*into.def, from.def->totalCount);
        from.def->totalCount = 0;
      }
    }
    sample.numOriginalHaplotypes = static_cast<int>(entries.count());
    entries.remove_if([](const PHaploDef* entry) { return entry->count == 0; });
    sample.numHaplotypes = static_cast<int>(entries.count());
  }
}
