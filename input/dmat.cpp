#include "input/dmat.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/errors.h"
#include "config/escape.h"
#include "config/settings.h"
#include "config/xml.h"
#include "core/public.h"
#include "core/report.h"
#include "input/datalines.h"
#include "input/keyvalue.h"
#include "input/proj_prep.h"
#include "input/tokens.h"

namespace {

constexpr const char* kBlockReader = "DistMat::ReadDistanceMatrix()";
constexpr const char* kProjectReader = "Project::newOpen()";
constexpr const char* kTokenReader = "DistMat::read_id_content()";
constexpr const char* kTokenBlock = "DistMat::read_MatrixData()";
constexpr const char* kTokenSettings = "DistMat::get_settings( ifstream& ifs)";
constexpr int kEof = std::char_traits<char>::eof();

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(int c) { return c != kEof && std::isdigit(static_cast<unsigned char>(c)); }
bool is_alnum(int c) { return c != kEof && std::isalnum(static_cast<unsigned char>(c)); }
bool is_space(int c) { return c != kEof && std::isspace(static_cast<unsigned char>(c)); }

void cut_at(std::string& line, char c) {
  std::size_t p = line.find(c);
  if (p != std::string::npos) line.resize(p);
}

// The next run of characters other than blank and tab from `pos` on; `pos`
// ends just after it. Empty when only blanks are left.
std::string_view next_run(const std::string& line, std::size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  std::size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) ++pos;
  return std::string_view(line).substr(start, pos - start);
}

// Cells of a lower triangle as the data bring them, row by row: memory
// follows the values read, never the size that a file declares.
class ArrivingTriangle {
 public:
  // Appends `value` to row r; rows come in order.
  void add(int r, double value) {
    const std::size_t row = static_cast<std::size_t>(r);
    if (row >= rows_.size()) rows_.resize(row + 1);
    rows_[row].push_back(value);
  }
  // The triangle as a matrix of dimension d; cells not given are 0.
  void store(TriMat& m, int d) const {
    m.create(d);
    m.uniform = 0;
    for (std::size_t r = 0; r < rows_.size() && static_cast<int>(r) < d; ++r)
      for (std::size_t c = 0; c < rows_[r].size() && c <= r; ++c)
        m(static_cast<int>(r), static_cast<int>(c)) = rows_[r][c];
  }

 private:
  std::vector<std::vector<double>> rows_;
};

// Label k of a list that grows as labels arrive.
void set_label(std::vector<my_string>& labels, std::size_t k, const my_string& label) {
  if (k >= labels.size()) labels.resize(k + 1);
  labels[k] = label;
}

// A distance as written: the whole run must be a finite decimal number.
bool parse_distance(std::string_view run, double& value) {
  std::string text(run);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && std::isfinite(value);
}

bool holds_section_after_matrix(const std::string& line) {
  my_string upper = my_string::whole(line);
  upper.Upper();
  return upper.contains("[SAMPLES]") || upper.contains("[STRUCTURE]") || upper.contains("[MANTEL]");
}

// Skips blanks, tabs and carriage returns on the current line.
void skip_line_blanks(std::istream& ifs) {
  for (int c = ifs.peek(); c == ' ' || c == '\t' || c == '\r'; c = ifs.peek()) ifs.get();
}

// Reads and drops characters up to and including `c` (or to the end).
void skip_past(std::istream& ifs, char c) {
  for (int ch = ifs.get(); ch != kEof && ch != c; ch = ifs.get()) {
  }
}

// Passes over white space and '#' comment lines; the first other character
// is left in the stream (kEof at the end).
int next_visible(std::istream& ifs) {
  for (;;) {
    int c = ifs.peek();
    if (c == '#') {
      skip_past(ifs, '\n');
    } else if (is_space(c)) {
      ifs.get();
    } else {
      return c;
    }
  }
}

// A rejected data block: the numbered message; the result of the reader.
int block_error(int msgNo) {
  E.error(ERROR, kBlockReader, msgNo);
  return 0;
}

void report_at(const char* format, int a, int b) {
  char where[160];
  std::snprintf(where, sizeof where, format, a, b);
  E.error(ERROR, where, 13);
}

}  // namespace

DistMat::DistMat() = default;

DistMat::DistMat(const int& n) : matrix(n) {}

DistMat::DistMat(const DistMat& source) : DistMat() { *this = source; }

void DistMat::size_labels(int n, bool keep, const char* where) {
  try {
    std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    if (keep)
      labels.resize(size);
    else
      labels.assign(size, my_string());
  } catch (const std::bad_alloc&) {
    labels.clear();
    E.error(MEMORY, where, 0);
  } catch (const std::length_error&) {
    labels.clear();
    E.error(MEMORY, where, 0);
  }
}

void DistMat::reset() {
  MatrixSize = 0;
  MatrixName = "";
  labels.clear();
  labels.shrink_to_fit();
  matrix.initialize();
  matrix.uniform = 0;
}

void DistMat::initializeMatrixAndArrays(const int& n) {
  MatrixSize = std::max(n, 0);
  matrix.create(MatrixSize);
  matrix.uniform = 0;
  matrix.diagonalValue = 0.0;
  matrix.offDiagonalValue = 1.0;
  size_labels(MatrixSize, false, "DistMat::initializeMatrixAndArrays()");
}

DistMat& DistMat::operator=(const DistMat& source) {
  if (this == &source) return *this;
  reset();
  profile = source.profile;
  MatrixName = source.MatrixName;
  LabelPosition = source.LabelPosition;
  MatrixSize = source.MatrixSize;
  // MatrixSize labels, as far as the source backs them: a size read before
  // its data block has neither cells nor labels to copy.
  const std::size_t backed = std::max(source.labels.size(), static_cast<std::size_t>(std::max(source.matrix.dim, 0)));
  size_labels(static_cast<int>(std::min(static_cast<std::size_t>(std::max(MatrixSize, 0)), backed)), false,
              "DistMat::operator=()");
  std::copy_n(source.labels.begin(), std::min(labels.size(), source.labels.size()), labels.begin());
  // Cells as the source's accessor gives them: a uniform source becomes stored values.
  matrix = source.matrix;
  return *this;
}

int DistMat::ReadMatrixSize(const my_string& line, int lineNo) {
  int size = 0;
  if (!getIntValue(line, size, "MatrixSize", lineNo)) {
    log_stream() << "\tWarning: Unable to read MatrixSize on line " << lineNo
          << ". Aborting project reading."
          << "\n";
    E.error(ERROR, kProjectReader, 15);
    return 0;
  }
  if (size <= 0) {
    log_stream() << "\tBad size (" << size << ") for distance matrix \"" << MatrixName
          << "\". Check size (" << size << ") reported on line " << lineNo << "\n";
    E.error(ERROR, kProjectReader, 15);
    return 0;
  }
  // The matrix and its labels come with the data block: a size that the
  // data cannot fill must not reserve memory for itself.
  initializeMatrixAndArrays(0);
  MatrixSize = size;
  return 1;
}

int DistMat::OpenExternMatrix(const my_string& name, int lineNo, std::ifstream& file,
                              const cleaner* prepared) {
  my_string path;
  const my_string projectDir = profile.runSettings ? profile.runSettings->project_dir : my_string();
  if (!open_extern_file(name, projectDir, prepared, file, path)) {
    log_stream() << "\tWarning: External file \"" << path << "\" listed on line " << lineNo
          << " cannot be open. Check that it exists. Aborting reading project"
          << "\n";
    E.error(ERROR, kProjectReader, 200);
    return 0;
  }
  log_stream() << "\tReading Distance Matrix in external file \"" << path << "\""
        << "\n";
  E.error(WARNING, kProjectReader, 17);
  return 1;
}

int DistMat::ReadDistanceMatrix(std::istream& stream, bool external, int& lineNo) {
  try {
    return read_block(stream, external, lineNo);
  } catch (const std::bad_alloc&) {
    log_stream() << "\tUnable to allocate memory for distance matrix \"" << MatrixName << "\". Required size ("
          << MatrixSize << ") reported on line " << lineNo << " is probably too big..."
          << "\n";
    report_out_of_memory(kBlockReader);
  }
}

int DistMat::read_block(std::istream& stream, bool external, int& lineNo) {
  const int d = std::max(MatrixSize, 0);
  // Labels and cells are kept aside as they arrive and become the matrix
  // only once the whole block has been read.
  std::vector<my_string> readLabels;
  ArrivingTriangle cells;
  DataLineReader lines(stream, external, lineNo);
  std::string line;
  auto next_line = [&] {
    if (!lines.next(line)) return false;
    cut_at(line, '#');
    return true;
  };

  for (int c = stream.peek(); c == ' ' || c == '\t'; c = stream.peek()) stream.get();

  if (LabelPosition == 0) {
    if (!next_line()) line.clear();
    if (line.find('}') != std::string::npos) {
      log_stream() << "\tUnexpected closing brace found on line " << lineNo
            << ". Aborting reading distance matrix."
            << "\n";
      return block_error(12);
    }
    std::size_t pos = 0;
    for (int k = 0; k < d; ++k) {
      std::string_view run = next_run(line, pos);
      if (run.empty()) {
        log_stream() << "\tMissing labels on line " << lineNo << ". Only " << k
              << " labels were found while " << d
              << " were expected. Last correctly read label was \""
              << (k > 0 ? readLabels.back() : my_string())
              << "\". Aborting reading Distance Matrix"
              << "\n";
        return block_error(12);
      }
      readLabels.push_back(my_string(run));
    }
    if (!next_run(line, pos).empty()) {
      log_stream() << "\tWarning: More labels than anticipated (" << MatrixSize
            << ") are declared on line " << lineNo << "\n";
      E.error(WARNING, kBlockReader, 15);
    }
  }

  bool braceSeen = false;
  for (int r = 0; r < d; ++r) {
    if (!stream.good() || !next_line()) {
      log_stream() << "\tInvalid dimension for distance matrix: " << d << " rows were expected, but only "
            << r << " were found. Aborting reading project."
            << "\n";
      return block_error(13);
    }
    if (line.find('}') != std::string::npos) {
      cut_at(line, '}');
      braceSeen = true;
    }
    std::size_t pos = 0;
    if (LabelPosition == 1) {
      std::string_view label = next_run(line, pos);
      if (label.empty()) {
        log_stream() << "\tUnable to read label #" << r + 1 << " on line " << lineNo
              << ". Aborting reading Distance Matrix"
              << "\n";
        return block_error(12);
      }
      readLabels.push_back(my_string(label));
    }
    // Every cell of the row must be given: a cell left at 0 would say that
    // two haplotypes are identical.
    for (int c = 0; c <= r; ++c) {
      std::string_view run = next_run(line, pos);
      if (run.empty()) {
        log_stream() << "\tUnable to read distance #" << c + 1 << " on line " << lineNo
              << ". Aborting reading distance matrix."
              << "\n";
        return block_error(13);
      }
      double value = 0;
      if (!parse_distance(run, value)) {
        log_stream() << "\tBad value (\"" << run << "\") for distance #" << c + 1 << " on line " << lineNo
              << ". Aborting reading distance matrix."
              << "\n";
        return block_error(13);
      }
      cells.add(r, value);
    }
    if (line.find_first_not_of(" \t", pos) != std::string::npos) {
      log_stream() << "\tWarning:  Too many distances are defined on line " << lineNo << "(" << r + 2
            << " instead of " << r + 1 << ")"
            << "\n";
      E.error(WARNING, kBlockReader, 15);
    }
  }

  bool closed = braceSeen || external;
  while (!closed && next_line()) {
    if (line.find('}') != std::string::npos) closed = true;
    else if (holds_section_after_matrix(line)) break;
  }
  if (!closed) {
    log_stream() << "\tNo closing brace in Matrix Data \"" << MatrixName
          << "\"definition. Aborting reading project."
          << "\n";
    return block_error(21);
  }
  cells.store(matrix, d);
  matrix.diagonalValue = 0.0;
  matrix.offDiagonalValue = 1.0;
  labels.swap(readLabels);
  return 1;
}

std::ostream& operator<<(std::ostream& os, DistMat& m) {
  if (m.MatrixSize <= 0) return os;
  // Names and labels come from the project: kept from breaking the mark-up.
  os << "\t[[DistanceMatrix]]\n\n";
  os << "\t\tMatrixName= \"" << esc::xml_text(m.MatrixName.view()) << "\"\n";
  os << "\t\tMatrixSize= " << m.MatrixSize << "\n";
  os << "\t\tLabelPosition="
     << "LINE"
     << "\n";
  os << "\t\tMatrixData={\n";
  if (m.labels.empty()) E.error(INFO, "operator <<(ostream& os, DistMat& DM)", 11);
  os << std::endl;
  for (const my_string& label : m.labels) os << esc::xml_text(label.view()) << ' ';
  os << std::endl;
  if (m.matrix.uniform) {
    os << "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n"
       << "\n";
  } else {
    const TXmlTag tag("hapDistMatrix");
    if (xmlOutput) os << tag.open() << "\n";
    m.matrix.print_data(os);
    if (xmlOutput) os << tag.close() << "\n";
  }
  os << "\n\t\t}" << std::endl;
  return os;
}

// ---------------------------------------------------------------------------
// Older token format.

int DistMat::get_settings(std::istream& ifs) {
  my_string keyword;
  while (get_next_ident(ifs, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, kTokenSettings, 23);
      return 0;
    }
    if (!read_id_content(ifs, keyword)) {
      E.error(ERROR, kTokenSettings, 24);
      return 0;
    }
  }
  return 1;
}

int DistMat::read_id_content(std::istream& ifs, my_string keyword) {
  if (keyword == "matrixname") {
    my_string name;
    if (!get_qstring(ifs, name)) return 0;
    MatrixName = name;
    return 1;
  }

  if (keyword == "matrixsize") {
    double size = 0;
    if (!(ifs >> size)) {
      E.error(ERROR, kTokenReader, 14);
      return 0;
    }
    // A size must be a whole number that an int holds.
    if (size < 0 || size != std::floor(size) || size > INT_MAX) {
      E.error(ERROR, kTokenReader, 15);
      return 0;
    }
    // The cells come with the data block, which dimensions the matrix: a
    // size alone reserves nothing. Labels read so far stay.
    MatrixSize = static_cast<int>(size);
    matrix.create(0);
    return 1;
  }

  if (keyword == "labelposition") {
    my_string value;
    if (get_qstring(ifs, value)) {
      value.Upper();
      if (value == "LINE") {
        LabelPosition = 0;
        return 1;
      }
      if (value == "COLUMN") {
        LabelPosition = 1;
        return 1;
      }
    }
    E.error(ERROR, kTokenReader, 16);
    return 0;
  }

  if (keyword == "hapllabels") {
    skip_past(ifs, '{');
    // The list grows word by word, up to MatrixSize words.
    labels.clear();
    for (int i = 0; i < MatrixSize; ++i) {
      my_string word;
      if (!word.read_token(ifs)) {
        E.error(ERROR, kTokenReader, 11);
        return 0;
      }
      int brace = word.find_first_of('}');
      if (brace >= 0) {
        word.truncate(brace);
        labels.push_back(word);
        // A brace before the last label, or standing for it, cuts the list short.
        if (i + 1 < MatrixSize || word.is_null()) {
          E.error(ERROR, kTokenReader, 11);
          return 0;
        }
        return 1;  // the list closed on its last label
      }
      labels.push_back(word);
    }
    skip_past(ifs, '}');
    return 1;
  }

  if (keyword == "matrixdata") {
    if (MatrixSize == 0) {
      E.error(ERROR, kTokenReader, 14);
      return 0;
    }
    labels.clear();  // the block gives them
    int c = next_visible(ifs);
    if (c == '{') {
      ifs.get();
      if (!read_MatrixData(ifs)) return 0;
      if (next_visible(ifs) != '}') {
        E.error(ERROR, kTokenReader, 12);
        return 0;
      }
      ifs.get();
      return 1;
    }
    my_string word;
    if (!is_alnum(c) || !get_qstring(ifs, word)) {
      E.error(ERROR, kTokenReader, 21);
      return 0;
    }
    word.Upper();
    if (!(word == "EXTERN")) {
      E.error(ERROR, kTokenReader, 19);
      return 0;
    }
    my_string fileName;
    if (!get_qstring(ifs, fileName)) {
      E.error(ERROR, kTokenReader, 20);
      return 0;
    }
    my_string path;
    build_ext_name(path, fileName);
    std::ifstream file;
    if (!open_regular_file(path.text(), file) || !read_MatrixData(file)) {
      E.error(ERROR, kTokenReader, 18);
      return 0;
    }
    MatrixName = path;
    return 1;
  }

  E.error(ERROR, kTokenReader, 22);
  return 0;
}

int DistMat::read_MatrixData(std::istream& ifs) {
  const int size = std::max(MatrixSize, 0);
  // Labels and cells are kept aside as they arrive and become the matrix
  // only once every column block has been read.
  std::vector<my_string> readLabels;
  ArrivingTriangle cells;
  if (!skip_comments(ifs)) return 0;

  if (LabelPosition == 0) {
    for (int i = 0; i < size; ++i) {
      skip_line_blanks(ifs);
      int next = ifs.peek();
      my_string label;
      if (next == '\n' || next == kEof || !get_qstring(ifs, label) || !is_alnum(label[0])) {
        E.error(ERROR, kTokenBlock, 11);
        return 0;
      }
      readLabels.push_back(label);
    }
    // Nothing but blanks may follow the labels on their line.
    for (int c = ifs.get();; c = ifs.get()) {
      if (c == kEof || is_alnum(c) || c == '}') {
        E.error(ERROR, kTokenBlock, 12);
        return 0;
      }
      if (c == '\n') break;
    }
  }

  int start = 0;
  int width = size;
  while (start < size) {
    for (int r = start; r < size; ++r) {
      if (!skip_comments(ifs)) {
        report_at("DistMat::read_MatrixData()->line %d, column %d", r + 1, start + 1);
        return 0;
      }
      if (ifs.peek() == kEof) {  // the stream ends while values are due
        E.error(ERROR, kTokenBlock, 13);
        return 0;
      }
      if (LabelPosition == 1) {
        my_string label;
        ifs >> label;
        if (!ifs || label.is_null()) {
          E.error(ERROR, kTokenBlock, 11);
          return 0;
        }
        set_label(readLabels, static_cast<std::size_t>(r), label);
      }
      const int last = std::min(r, start + width - 1);
      bool full = last == start + width - 1;
      for (int c = start; c <= last; ++c) {
        skip_line_blanks(ifs);
        int next = ifs.peek();
        if (next == kEof) {
          E.error(ERROR, kTokenBlock, 13);
          return 0;
        }
        if (next == '\n') {
          if (c == r && r > start) {
            // The row wrapped before its diagonal: this block is r - start wide.
            width = r - start;
            full = true;
            break;
          }
          if (c == r) {  // no value at all: a block cannot be 0 wide
            E.error(ERROR, kTokenBlock, 13);
            return 0;
          }
          report_at("DistMat::read_MatrixData()->Line %d contains more than %d distances.", r, r);
          return 0;
        }
        if (!is_digit(next)) {
          report_at("DistMat::read_MatrixData()->line %d, column %d", r + 1, c + 1);
          return 0;
        }
        std::string run;
        for (int ch = ifs.peek(); ch != kEof && !is_space(ch); ch = ifs.peek())
          run.push_back(static_cast<char>(ifs.get()));
        double value = my_atof(run.c_str());
        if (ifs.bad() || !(value <= FLT_MAX)) {
          report_at("DistMat::read_MatrixData() (line %d, column %d)", r + 1, c + 1);
          return 0;
        }
        cells.add(r, static_cast<double>(static_cast<float>(value)));
      }
      if (full && !test_end_of_line(ifs)) return 0;
    }
    start += width;
    width = size - width;
  }
  // The line end after the block, when the last row left one.
  if (is_space(ifs.peek())) ifs.get();
  cells.store(matrix, size);
  labels.swap(readLabels);
  return 1;
}

int DistMat::get_mat_name(std::istream& ifs) {
  MatrixName = "none";
  my_string keyword;
  while (get_next_ident(ifs, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, kTokenSettings, 23);
      return 0;
    }
    if (keyword == "matrixdata") {
      MatrixName = "Defined In project file";
      if (!is_alnum(next_visible(ifs))) return 1;
      my_string word;
      if (!get_qstring(ifs, word)) return 1;
      word.Upper();
      if (word == "EXTERN") {
        my_string fileName;
        if (!get_qstring(ifs, fileName)) {
          MatrixName = "undefined";
          return 1;
        }
        if (fileName.contains('"')) {
          fileName.remove(0, 1);
          fileName.truncate(std::max(fileName.len() - 1, 0));
        }
        MatrixName = fileName;
      }
      return 1;
    }
    my_string value;
    get_qstring(ifs, value);
  }
  return 1;
}

void DistMat::build_ext_name(my_string& out, const my_string& name) const {
  out = older_extern_path(name, profile.runSettings ? &profile.runSettings->result_dir : nullptr);
}
