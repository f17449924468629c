/*
 * Reads the matrices and labels of a Mantel test from a project and runs the test on them.
 * NewOpenMantel hands the current line-based format to a MantelSectionReader, which fills the
 * Mantel object key by key, while get_settings and read_id_content do the same for the older token
 * format. Both count the matrices in matricesDefined, and matrix_for turns that count into Y, X1
 * or X2. MatrixSize has to come before the labels and the matrix data. do_mantel_test then picks
 * the rows of the used labels, builds square matrices from them, and prints the correlations and
 * the permutation results.
 */
#include "distances/mantel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "config/errors.h"
#include "config/escape.h"
#include "config/settings.h"
#include "core/report.h"
#include "input/dmat.h"
#include "input/keyvalue.h"
#include "input/proj_prep.h"
#include "input/tokens.h"
#include "config/html_out.h"
#include "core/public.h"
#include "core/recmat.h"
#include "population/popbase.h"

namespace {

// The places named in the numbered messages. They are plain text and need not match the spelling
// of the methods that use them.
constexpr const char* kReader = "Mantel::NewReadMantel()";
constexpr const char* kBlockReader = "Mantel::newReadmatrixData()";
constexpr const char* kTokenReader = "Mantel::read_id_content()";
constexpr const char* kTokenBlock = "Mantel::read_MatrixData()";
constexpr const char* kTokenSettings = "Mantel::get_settings( ifstream& ifs)";
constexpr const char* kProjectReader = "Project::open()";
constexpr int kEof = std::char_traits<char>::eof();

// The accepted Y types, in lower case because the readers lower the value before is_y_type
// compares it. A new entry also needs its branch in FstMatr_funct, which returns 0 for a type it
// does not treat.
const char* const kYTypes[] = {"fst", "log_fst", "slatkinlinearfst", "log_slatkinlinearfst", "nm", "custom"};

// The numbered ERROR that follows a rejection's log line; false, the answer
// of the rejecting reader.
bool rejected(int msgNo, const char* where = kReader) {
  E.error(ERROR, where, msgNo);
  return false;
}

// The next line of the stream without its line end (nor a carriage return
// before it); false when none is left.
bool next_line(std::istream& in, std::string& line) {
  // A last line without a line end is still delivered, since getline fails only when it extracts
  // nothing.
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void cut_at(std::string& line, char c) {
  std::size_t p = line.find(c);
  if (p != std::string::npos) line.resize(p);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The next run of characters other than blank and tab from `pos` on; `pos`
// ends just after it. Empty when only blanks are left.
std::string_view next_token(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  // The returned view points into the caller's line and holds only as long as that line is not
  // changed.
  std::size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

// A distance as written: the whole token must be a finite decimal number.
bool parse_distance(std::string_view token, double& value) {
  // strtod needs a terminated text, which a view into the middle of a line does not offer, hence
  // the copy.
  std::string text(token);
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end pointer must reach the terminator, so "1.5x" is refused. Words such as "inf" and
  // values that overflow do parse, but fail the finiteness test.
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(value);
}

// A number as the complaints print it, in the default format whatever the
// log stream was last set to.
std::string as_number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// A number cut to its integer part, as the complaints print it.
std::string truncated(double value) {
  double whole = std::trunc(value);
  // Below 1e15 the value fits a long long and prints as a plain integer, 3.7 as "3". Larger ones
  // go through the default format, as converting a huge double to an integer type would be
  // undefined.
  if (std::fabs(whole) < 1e15) return std::to_string(static_cast<long long>(whole));
  return as_number(whole);
}

long ms_since(std::clock_t start) {
  return static_cast<long>(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC * 1000.0);
}

// The next line of a matrix block, comment cut. The lines of an external
// file are cleaned as the project's own lines are and its empty lines
// passed over, so that a block reads alike inline and in its own file.
bool block_line(std::istream& in, bool external, int& lineNumber, std::string& line) {
  while (next_line(in, line)) {
    ++lineNumber;
    if (external) line = clean_line(line, ProfileSettings::LocusSeparator);
    cut_at(line, '#');
    // An empty inline line is returned and takes the place of a row, which newReadMatrixData then
    // refuses for lack of a first distance. In an external file it is skipped, also when it held
    // only a comment.
    if (!external || !line.empty()) return true;
  }
  return false;
}

// Every word of `text` as the project reader's word reader takes it (a
// quoted text, a quoted character or a bare word), handed to `take` until it
// refuses one; false then. The words end at the first character that starts
// none of these forms, such as '}'.
template <class Take>
bool read_words(std::string_view text, Take take) {
  // The added line end gives the last word a delimiter. Running out of words is not an error and
  // returns true, so a caller that needs the closing brace must look for it in the line itself.
  std::istringstream in{std::string(text) + "\n"};
  my_string word;
  while (get_qstring(in, word))
    if (!take(word)) return false;
  return true;
}

// Old format: skips blanks, tabs and carriage returns on the current line.
void skip_line_blanks(std::istream& in) {
  // Works by peeking, so the character that ends the run, a line end included, stays in the stream
  // for the caller to judge.
  for (int c = in.peek(); c == ' ' || c == '\t' || c == '\r'; c = in.peek()) in.get();
}

// Old format: passes over white space and '#' comment lines; the first other
// character is left in the stream (kEof at the end).
int next_visible(std::istream& in) {
  // Line ends count as white space here, unlike in skip_line_blanks, so any number of empty or
  // comment lines may stand between two rows.
  for (;;) {
    int c = in.peek();
    if (c == '#') {
      std::string rest;
      std::getline(in, rest);
    } else if (c != kEof && std::isspace(c)) {
      in.get();
    } else {
      return c;
    }
  }
}

// Builds the place of the message from a row and a column, so `format` must take exactly two ints.
// A text longer than the buffer is cut by snprintf.
bool token_error(const char* format, int a, int b) {
  char where[160];
  std::snprintf(where, sizeof where, format, a, b);
  return rejected(13, where);
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks of the project reader around the section.

int MantelKeysFound::report_missing() const {
  // Each required key is a pointer to its flag paired with its complaint. YMatrix is not among
  // them, because the section reader falls back to "fst" without it.
  static const std::pair<bool MantelKeysFound::*, const char*> kRequired[] = {
      {&MantelKeysFound::matrixSize,
       "\tKeyword \"MatrixSize\" not found in Mantel section. Undefined size of matrices to be "
       "read. Check your project file.\n"},
      {&MantelKeysFound::matrixNumber,
       "\tKeyword \"MatrixNumber\" not found in Mantel section. Undefined number of matrices to "
       "be read. Check your project file.\n"},
      {&MantelKeysFound::yMatrixLabels,
       "\tKeyword \"YMatrixLabels\" not found in Mantel section. Undefined matrix labels. Check "
       "your project file.\n"},
      {&MantelKeysFound::distMatMantel,
       "\tKeyword \"DistMatMantel\" not found in Mantel section. Undefined matrix data. Check "
       "your project file.\n"},
      {&MantelKeysFound::usedYMatrixLabels,
       "\tKeyword \"UsedYMatrixLabels\" not found in Mantel section. Undefined matrix labels to "
       "be used for Mantel test. Check your project file.\n"},
  };
  int missing = 0;
  // Goes through the whole table instead of stopping at the first gap, so the log names every
  // missing keyword at once; the count is 0 for a complete section.
  for (const auto& [flag, text] : kRequired) {
    if (this->*flag) continue;
    log_stream() << text;
    ++missing;
  }
  return missing;
}

// A Mantel section is accepted only after samples have been read and at least one was defined.
// Both refusals carry the same message number and differ only in the log text.
bool mantel_section_allowed(bool samplesRead, int numSamples) {
  if (!samplesRead) {
    log_stream() << "[MANTEL] section defined before the [SAMPLES] section. Aborting reading project\n";
    return rejected(196, kProjectReader);
  }
  if (numSamples <= 0) {
    log_stream() << "No samples were defined before the [MANTEL] section. Aborting reading project\n";
    return rejected(196, kProjectReader);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The object.

Mantel::Mantel() { init_YTypes(); }

Mantel::Mantel(int const& size) : Mantel() {
  x1.create(size);
  x2.create(size);
  y.create(size);
}

// Runs the default constructor first, because the assignment does not copy yTypeNames; the copy
// has to fill its own.
Mantel::Mantel(const Mantel& source) : Mantel() { *this = source; }

Mantel& Mantel::operator=(const Mantel& source) {
  // Without this test a self-assignment would wipe the matrices in reset() before copying them.
  if (this == &source) return *this;
  reset();
  profile = source.profile;
  yMatrixType = source.yMatrixType;
  matrixSize = source.matrixSize;
  yMatrixLabels = source.yMatrixLabels;
  x1 = source.x1;
  x2 = source.x2;
  y = source.y;
  return *this;
}

void Mantel::init_YTypes() {
  try {
    yTypeNames.assign(std::begin(kYTypes), std::end(kYTypes));
  } catch (const std::bad_alloc&) {
    // With an empty list is_y_type refuses every type, so a failed allocation ends in a rejected
    // YMatrix key.
    yTypeNames.clear();
    E.error(MEMORY, "Mantel::Mantel()", 0);
  }
}

// Returns to the state before a section is read: type "fst", no row labels and both matrix counts
// at zero. yTypeNames is kept, as it does not depend on the data.
void Mantel::reset() {
  matrixSize = 0;
  yMatrixType = "fst";
  yMatrixLabels.reset();
  for (TriMat* m : {&x1, &x2, &y}) {
    m->initialize();
    m->uniform = 0;
  }
  matrixNumber = 0;
  matricesDefined = 0;
}

void Mantel::resize_matrices(int size) {
  matrixSize = size;
  // Rows are added as a block delivers them: a size that the data do not
  // fill never allocates anything.
  x1.destroy();
  // The old contents go together with the row labels, since both belong to the previous size.
  // Labels and matrices must therefore be read after the size.
  x2.destroy();
  y.destroy();
  yMatrixLabels.reset();
}

// `count` is matricesDefined after the current block has been counted. A computed Y already took
// number 1, so its first block is number 2 and goes to X1; with a custom Y the first block is Y
// itself. Null means a block past the third.
TriMat* Mantel::matrix_for(int count) {
  switch (count) {
    case 1:
      return &y;
    case 2:
      return &x1;
    case 3:
      return &x2;
    default:
      return nullptr;
  }
}

bool Mantel::is_y_type(const my_string& type) const {
  for (const my_string& name : yTypeNames)
    if (name == type) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Current format: the [[Mantel]] section, line by line.

// The reading of one section: the stream, the project reader's counter and
// line buffer, the flags, and what the section has set up so far.
class MantelSectionReader {
 public:
  // References to the caller's flags: a key is marked as soon as it is met, so the caller sees it
  // even when its value is then refused.
  struct Flags {
    bool& matrixSize;
    bool& yMatrix;
    bool& matrixNumber;
    bool& yMatrixLabels;
    bool& distMatMantel;
    bool& usedYMatrixLabels;
  };

  MantelSectionReader(Mantel& m, std::istream& in, const ProfileSettings& profile, int& lineNumber,
                      my_string& line, Flags flags, const cleaner* prepared)
      : m_(m), in_(in), profile_(profile), n_(lineNumber), line_(line), found_(flags),
        prepared_(prepared) {}

  // Reads to the end of the stream; no line closes the section, so the stream must hold nothing
  // after it that could pass for a key. The checks on the whole section wait for finish().
  bool run() {
    while (next())
      if (!dispatch()) return false;
    return finish();
  }

 private:
  // The next project line: counted, comment cut, with its upper-case copy.
  bool next() {
    if (!next_line(in_, text_)) return false;
    ++n_;
    // The comment is cut before both copies are made, so a keyword inside a comment is never
    // recognised.
    cut_at(text_, '#');
    line_ = my_string::whole(text_);
    upper_ = line_;
    upper_.Upper();
    return true;
  }

  // Keys are found as substrings, and USEDYMATRIXLABELS contains YMATRIXLABELS, which contains
  // YMATRIX. The shorter names therefore exclude the longer ones; without that, a label key would
  // be read as a matrix type. A line with no known key is passed over.
  bool dispatch() {
    if (upper_.contains("YMATRIX") && !upper_.contains("YMATRIXLABELS")) return y_matrix();
    if (upper_.contains("MATRIXSIZE")) return matrix_size();
    if (upper_.contains("MATRIXNUMBER")) return matrix_number();
    if (upper_.contains("YMATRIXLABELS") && !upper_.contains("USEDYMATRIXLABELS")) return row_labels();
    if (upper_.contains("DISTMATMANTEL")) return matrix_block();
    if (upper_.contains("USEDYMATRIXLABELS")) return used_labels();
    return true;
  }

  bool missing_equal_sign(const char* keyword, int msgNo) {
    log_stream() << "\tMissing '=' sign after keyword \"" << keyword << "\" on line " << n_
          << ". Aborting reading project.\n";
    return rejected(msgNo);
  }

  bool y_matrix() {
    found_.yMatrix = true;
    if (!checkForPresenceOfEqualSign(line_, "YMatrix", n_)) return missing_equal_sign("YMatrix", 197);
    my_string value;
    getQuotedString(line_, value, "YMatrix", n_);
    if (value.is_null()) {
      log_stream() << "\tProject file, Line #" << n_ << " : Invalid value ('" << value
            << "\") assigned to keyword \"YMatrix\"\n";
      return rejected(197);
    }
    // The lowered text is a copy, so that the complaint can still quote the value as it was
    // written.
    my_string type(value);
    type.Lower();
    if (!m_.is_y_type(type)) {
      log_stream() << "\tInvalid YMatrix type (\"" << value << "\")defined on line " << n_
            << ". Aborting reading project.\n";
      return rejected(59);
    }
    set_y_type(type);
    return true;
  }

  // A computed Y counts as the first matrix; a custom Y is read as the first block.
  void set_y_type(const my_string& type) {
    // Sets the starting count for the blocks that follow, so the type must be known before the
    // first block. With MatrixNumber=3, "fst" starts at 1 and needs two blocks, while "custom"
    // starts at 0 and needs three.
    m_.yMatrixType = type;
    yTypeGiven_ = true;
    if (type == "custom") {
      m_.matricesDefined = 0;
      return;
    }
    m_.matricesDefined = 1;
    // A Y derived from FST needs the distance matrix between samples, so its computation is
    // switched on in the settings.
    if (profile_.runSettings) profile_.runSettings->ComputeDistanceMatrixAMOVA = 1;
  }

  bool matrix_size() {
    found_.matrixSize = true;
    if (!checkForPresenceOfEqualSign(line_, "MatrixSize", n_)) return missing_equal_sign("MatrixSize", 197);
    double value = -1;
    if (!getValue(line_, value, "MatrixSize", n_)) {
      log_stream() << "Bad value (\"" << as_number(value) << "\") assigned to MatrixSize on line " << n_
            << ". Aborting reading project.\n";
      return rejected(14);
    }
    // The bound is tested on the value before it is cut: 2.9 is refused, while 3.7 passes and
    // becomes 3.
    if (value < 3) {
      log_stream() << "\tInvalid value assigned to MatrixSize on line " << n_
            << ". Value of MatrixSize needs to be at least 3. Aborting reading project.\n";
      return rejected(15);
    }
    // Converting a double past the int range is undefined, so such values stop here. Anything
    // below INT_MAX + 1 still cuts to a valid int, hence the added 1.0.
    if (value >= static_cast<double>(INT_MAX) + 1.0) {
      log_stream() << "\tInvalid value assigned to MatrixSize on line " << n_
            << ". Value of MatrixSize needs to be at most " << INT_MAX << ". Aborting reading project.\n";
      return rejected(15);
    }
    m_.resize_matrices(static_cast<int>(value));
    // Set only after a valid size; the label and matrix keys are refused until then.
    sized_ = true;
    return true;
  }

  bool matrix_number() {
    found_.matrixNumber = true;
    if (!checkForPresenceOfEqualSign(line_, "MatrixNumber", n_))
      return missing_equal_sign("MatrixNumber", 199);
    double value = -1;
    if (!getValue(line_, value, "MatrixNumber", n_)) {
      log_stream() << "Bad value (\"" << as_number(value) << "\") assigned to MatrixNumber on line " << n_
            << ". Aborting reading project.\n";
      return rejected(198);
    }
    // The uncut value is tested, so 3.7 is refused even though the complaint shows it as 3.
    if (value < 2 || value > 3) {
      log_stream() << "Invalid value (" << truncated(value) << ") assigned to MatrixNumber on line " << n_
            << ". Value needs to be either 2 or 3. Aborting reading project.\n";
      return rejected(199, kTokenReader);
    }
    m_.matrixNumber = static_cast<int>(value);
    return true;
  }

  // A key that needs the matrix size (and, for the used labels, the row
  // labels) read before it.
  bool before(const char* keyword, const char* earlier) {
    log_stream() << "\tKeyword " << keyword << " found on line " << n_ << " before " << earlier
          << " has been defined. Abort reading matrix.\n";
    return rejected(197);
  }

  bool row_labels() {
    found_.yMatrixLabels = true;
    if (!sized_) return before("YMatrixLabels", "MatrixSize");
    m_.yMatrixLabels.emplace();
    std::vector<my_string>& labels = *m_.yMatrixLabels;
    if (!checkForPresenceOfEqualSign(line_, "YMatrixLabels", n_)) return true;
    // Label i names row and column i of the matrices. The callback refuses a label too many and
    // the check after the list one too few, so an accepted list has exactly MatrixSize entries.
    const std::size_t size = static_cast<std::size_t>(m_.matrixSize);
    bool listed = label_list("YMatrixLabels", true, [&](const my_string& label) {
      if (labels.size() >= size) {
        log_stream() << "\tToo many labels found on line " << n_
              << ". Check YMatrixLabels definition. Abort reading project.\n";
        return rejected(12);
      }
      labels.push_back(label);
      return true;
    });
    if (!listed) return false;
    if (labels.size() < size) {
      log_stream() << "\tInsufficient number of labels defined in YMatrixLabels section (" << labels.size()
            << " instead of " << m_.matrixSize << "). Aborting reading project\n";
      return rejected(12);
    }
    return true;
  }

  // Reads the optional directly, so the row labels must already be set; used_labels checks that
  // before it lists anything.
  bool is_row_label(const my_string& label) const {
    for (const my_string& row : *m_.yMatrixLabels)
      if (row == label) return true;
    return false;
  }

  bool used_labels() {
    found_.usedYMatrixLabels = true;
    MY_TArrayAsVector<my_string>& used = m_.usedYMatrixLabels;
    used.Reallocate(10);
    if (!sized_) return before("UsedYMatrixLabels", "MatrixSize");
    if (!m_.yMatrixLabels) return before("UsedYMatrixLabels", "YMatrixLabels");
    if (checkForPresenceOfEqualSign(line_, "UsedYMatrixLabels", n_)) {
      bool listed = label_list("UsedYMatrixLabels", false, [&](const my_string& label) {
        if (used.count() >= m_.matrixSize) {
          log_stream() << "\tToo many labels found on line " << n_
                << ". Check UsedYMatrixLabels definition. Abort reading project.\n";
          return rejected(12);
        }
        // do_mantel_test finds the matrix row of a used label through the row labels, so a name
        // unknown there could not be placed.
        if (!is_row_label(label)) {
          log_stream() << "\tLabel \"" << label << "\" defined on line " << line_
                << " has not been defined previously in YMatrixLabels section."
                << " Aborting reading project.\n";
          return rejected(201);
        }
        used.Add(label);
        return true;
      });
      if (!listed) return false;
    }
    // Three is the least that a test of two matrices accepts; with three matrices do_mantel_test
    // asks for four.
    if (used.count() < 3) {
      log_stream() << "\tToo few labels (" << used.count() << ") defined in UsedYMatrixLabels section."
            << " Aborting reading project.\n";
      return rejected(30);
    }
    // Tells finish() not to fill in all the row labels.
    usedRead_ = true;
    return true;
  }

  bool missing_closing_brace(const char* keyword) {
    log_stream() << "\tMissing closing brace in " << keyword << " definition. Aborting reading project.\n";
    return rejected(12);
  }

  bool missing_opening_brace(const char* keyword) {
    log_stream() << "\tMissing opening brace in " << keyword << " definition. Aborting reading project\n";
    return rejected(12);
  }

  // A label list: the words after the first '{' of the key line up to the
  // first '}', possibly over several lines, each handed to `take`. With
  // `watchNextKeys`, a matrix or used-label key met before the '}' means
  // that the brace was forgotten.
  template <class Take>
  bool label_list(const char* keyword, bool watchNextKeys, Take take) {
    // Anything on the key line before the brace, the keyword and its '=' included, is left out of
    // the words.
    std::size_t open = text_.find('{');
    bool opened = open != std::string::npos;
    if (opened && !read_words(std::string_view(text_).substr(open + 1), take)) return false;
    // read_words has already stopped at the brace, so a list closed on its key line is complete
    // here.
    if (text_.find('}') != std::string::npos) return true;
    while (next()) {
      const std::size_t close = text_.find('}');
      const bool closes = close != std::string::npos;
      if (watchNextKeys && !closes &&
          (upper_.contains("DISTMATMANTEL") || upper_.contains("USEDYMATRIXLABELS")))
        return missing_closing_brace(keyword);
      // find gives npos, larger than any position, when there is no '{'. The single test !(open <
      // close) thus covers a missing opening brace as well as one that comes after the '}'.
      open = text_.find('{');
      // A '{' before the '}' of the same line opens the list in time.
      if (closes && !opened && !(open < close)) return missing_opening_brace(keyword);
      // Words before the brace on its line are ignored. Later lines of an open list have no brace
      // and are read whole, and lines met before any '{' give no labels.
      if (open != std::string::npos) {
        opened = true;
        if (!read_words(std::string_view(text_).substr(open + 1), take)) return false;
      } else if (opened && !read_words(text_, take)) {
        return false;
      }
      if (closes) return true;
    }
    // The stream ended before a '}' was seen.
    return missing_closing_brace(keyword);
  }

  bool matrix_block() {
    found_.distMatMantel = true;
    if (!sized_) return before("DistMatMantel", "MatrixSize");
    // Without a YMatrix key Y is computed from FST, as YMatrix="fst" says.
    if (!yTypeGiven_) set_y_type("fst");
    // The count rises before the target is chosen and rises for a surplus block too, which is how
    // finish() notices one block too many.
    TriMat* target = m_.matrix_for(++m_.matricesDefined);
    if (!target) return true;  // one block too many: the final count fails
    if (!line_.contains("EXTERN")) return read_block(in_, *target, false, n_);

    my_string name;
    if (!getQuotedString(line_, name, "Extern Distance Matrix ", n_)) {
      log_stream() << "\tNo file name given for the external distance matrix on line " << n_
            << ". Aborting reading project.\n";
      return rejected(20);
    }
    // The one opener of external distance-matrix files, cleaned copies first.
    DistMat opener;
    opener.profile.runSettings = profile_.runSettings;
    std::ifstream file;
    if (!opener.OpenExternMatrix(name, n_, file, prepared_)) return false;
    // The external file is counted on its own, so complaints about its data give the line within
    // that file and the project's counter does not move.
    int fileLine = 0;
    return read_block(file, *target, true, fileLine);
  }

  bool read_block(std::istream& in, TriMat& target, bool external, int& lineNumber) {
    log_stream() << "\t\tReading Mantel distance matrix ...\n";
    const std::clock_t start = std::clock();
    if (!m_.newReadMatrixData(in, target, external, lineNumber)) {
      log_stream() << "\t\tProblems in reading DisMatMantel section... aborting reading  project file.\n";
      return false;
    }
    log_stream() << "\t\tdone ! (" << ms_since(start) << " ms)\n";
    return true;
  }

  bool finish() {
    // Without a used-label key every row label takes part in the test, in the order of the matrix
    // rows.
    if (!usedRead_ && m_.yMatrixLabels && m_.matrixSize != 0) {
      log_stream() << "\tWarning: Section UsedYMatrixLabels not found. We shall assume that all "
            << "labels previously defined in section YMatrixLabels are valid\n";
      for (const my_string& label : *m_.yMatrixLabels) m_.usedYMatrixLabels.Add(label);
    }
    // The computed Y is part of the count: YMatrix="fst" with MatrixNumber=2 needs exactly one
    // block, and a second one makes 3 and fails.
    if (m_.matricesDefined != m_.matrixNumber) {
      log_stream() << "\tUnexpected number of matrices defined (" << m_.matricesDefined << " instead of "
            << m_.matrixNumber << "). Aborting reading project.\n";
      return rejected(186);
    }
    // Copied only once the section has been accepted. build_ext_name and do_mantel_test reach the
    // settings through this copy.
    m_.profile = profile_;
    return true;
  }

  Mantel& m_;
  std::istream& in_;
  const ProfileSettings& profile_;
  // The counter and line buffer below belong to the project reader, so after this section it goes
  // on with the right line number.
  int& n_;
  my_string& line_;
  Flags found_;
  const cleaner* prepared_;
  std::string text_;  // the current line, comment cut, of any length
  // Serves only to recognise keywords; values are taken from line_, which keeps the case as
  // written.
  my_string upper_;
  bool sized_ = false;
  bool yTypeGiven_ = false;
  bool usedRead_ = false;
};

bool Mantel::NewOpenMantel(std::istream& stream, const ProfileSettings& profile, int& lineNumber,
                           my_string& line, bool& foundMatrixSize, bool& foundYMatrix,
                           bool& foundMatrixNumber, bool& foundYMatrixLabels,
                           bool& foundDistMatMantel, bool& foundUsedYMatrixLabels,
                           const cleaner* prepared) {
  // The flags are matched to the members of Flags by position. All are bool references, so two of
  // them swapped would still compile and mark the wrong keys.
  MantelSectionReader reader(*this, stream, profile, lineNumber, line,
                             {foundMatrixSize, foundYMatrix, foundMatrixNumber, foundYMatrixLabels,
                              foundDistMatMantel, foundUsedYMatrixLabels},
                             prepared);
  try {
    return reader.run();
  } catch (const std::bad_alloc&) {
    // No value is returned after this call, so it must not come back.
    report_out_of_memory(kReader);
  }
}

// Reads the lower triangle, one row per line: row r has r + 1 distances, diagonal included, so a
// size of 3 takes 1 + 2 + 3 = 6 values. The matrix grows by each complete row; after a failure it
// holds the rows read so far.
bool Mantel::newReadMatrixData(std::istream& stream, TriMat& matrix, bool isExtern, int& lineNumber) {
  matrix.destroy();
  std::string line;
  std::vector<double> row;
  bool closed = false;
  for (int r = 0; r < matrixSize; ++r) {
    if (!block_line(stream, isExtern, lineNumber, line)) {
      log_stream() << "\tInvalid dimension for distance matrix: " << matrixSize
            << " rows were expected, but only " << r << " were found. Aborting reading project.\n";
      return rejected(13, kBlockReader);
    }
    // The closing brace may stand on a data line. It is cut off with everything after it before
    // the distances are read, and remembered so that no second one is sought below.
    if (line.find('}') != std::string::npos) {
      cut_at(line, '}');
      closed = true;
    }
    row.clear();
    std::size_t pos = 0;
    for (int c = 0; c <= r; ++c) {
      std::string_view token = next_token(line, pos);
      if (token.empty()) {
        log_stream() << "\tUnable to read distance #" << c + 1 << " on line " << lineNumber
              << ". Aborting reading distance matrix.\n";
        return rejected(13, kBlockReader);
      }
      double value = 0;
      if (!parse_distance(token, value)) {
        log_stream() << "\tBad value (\"" << token << "\") for distance #" << c + 1 << " on line "
              << lineNumber << ". Aborting reading distance matrix.\n";
        return rejected(13, kBlockReader);
      }
      row.push_back(value);
    }
    // Extra distances only cause a warning and are dropped. A full square matrix is thus accepted
    // as its lower triangle, with a warning for each row but the last.
    if (!next_token(line, pos).empty()) {
      log_stream() << "\tWarning:  Too many distances are defined on line " << lineNumber << "(" << r + 2
            << " instead of " << r + 1 << ")\n";
      E.error(WARNING, kBlockReader, 15);
    }
    // Row r follows rows 0 .. r-1 in the triangle's storage.
    matrix.cells.insert(matrix.cells.end(), row.begin(), row.end());
    // Raised only after the row's cells are in place, so that dim always matches the cells:
    // dim·(dim + 1)/2 of them.
    matrix.dim = r + 1;
  }
  // An external file needs no closing brace. Inline, the lines after the last row are passed over
  // until one contains it, so that the section reader resumes beyond the block.
  if (closed || isExtern) return true;
  while (block_line(stream, false, lineNumber, line))
    if (line.find('}') != std::string::npos) return true;
  log_stream() << "\tNo closing brace in distance matrix definition up to line " << lineNumber
        << ". Aborting reading project.\n";
  return rejected(21, kBlockReader);
}

// ---------------------------------------------------------------------------
// Older token format.

bool Mantel::get_settings(std::istream& stream) {
  my_string keyword;
  while (get_next_ident(stream, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, kTokenSettings, 23);
      return false;
    }
    if (!read_id_content(stream, keyword)) return rejected(24, kTokenSettings);
  }
  // Without a MatrixNumber the number of matrices found is taken as meant; the comparison below
  // can then fail only when a number was given.
  if (matrixNumber == 0) matrixNumber = matricesDefined;
  if (matricesDefined != matrixNumber) return rejected(186, kTokenSettings);
  return true;
}

// Takes the value of one keyword from the stream and leaves the rest for the next identifier.
// False ends the reading in get_settings.
bool Mantel::read_id_content(std::istream& stream, my_string keyword) {
  if (keyword == "matrixsize" || keyword == "matrixnumber") {
    double value = 0;
    if (!(stream >> value)) return rejected(14, kTokenReader);
    const bool size = keyword == "matrixsize";
    // Fractions are refused here, whereas the section reader cuts them: a size of 3.5 fails in
    // this format and becomes 3 in the other. The range is checked before the value is converted
    // to int.
    const bool valid = value == std::floor(value) &&
                       (size ? value > 2 && value <= INT_MAX : value == 2 || value == 3);
    if (!valid) return rejected(15, kTokenReader);
    if (size)
      resize_matrices(static_cast<int>(value));
    else
      matrixNumber = static_cast<int>(value);
    return true;
  }

  if (keyword == "ymatrix") {
    my_string type;
    if (get_qstring(stream, type)) type.Lower();
    if (!is_y_type(type)) return rejected(59, kTokenReader);
    yMatrixType = type;
    // The same starting count as in set_y_type: a computed Y is matrix number 1, a custom one is
    // still to be read.
    matricesDefined = type == "custom" ? 0 : 1;
    return true;
  }

  if (keyword == "ymatrixlabels") {
    std::vector<my_string> labels;
    // The number of labels comes from matrixSize, so the size must have been read before; at 0 no
    // label would be taken.
    for (int i = 0; i < matrixSize; ++i) {
      my_string label;
      if (!get_qstring(stream, label)) return rejected(11, kTokenReader);
      labels.push_back(label);
    }
    // Text left on the line after the last expected label means too many labels. The list is
    // stored only after this test, so a refused one leaves the earlier labels in place.
    if (!test_end_of_line(stream)) return rejected(12, kTokenReader);
    yMatrixLabels = std::move(labels);
    return true;
  }

  if (keyword == "usedymatrixlabels") {
    for (int c = stream.get(); c != '{'; c = stream.get())
      if (c == kEof) return rejected(50, kTokenReader);
    my_string label;
    while (get_qstring(stream, label)) usedYMatrixLabels.Add(label);
    // The brace ends the word reader but stays in the stream, so it is removed here before the
    // next identifier is sought.
    if (stream.peek() == '}') stream.get();
    return true;
  }

  if (keyword == "distmatmantel") {
    ++matricesDefined;
    // Without a size the number of rows is unknown, and read_MatrixData would accept an empty
    // matrix.
    if (matrixSize == 0) return rejected(14, kTokenReader);
    TriMat scratch{0};  // a block past the third is read and dropped
    TriMat* found = matrix_for(matricesDefined);
    TriMat& target = found ? *found : scratch;
    int c = next_visible(stream);
    if (c == '{') {
      stream.get();
      if (!read_MatrixData(stream, target)) return false;
      // read_MatrixData stops once the triangle is complete and leaves the brace. Anything else at
      // this point means more rows than the size allows.
      if (next_visible(stream) != '}') return rejected(12, kTokenReader);
      stream.get();
      return true;
    }
    my_string word;
    // Without a brace the block must be the word EXTERN, in any case, followed by a file name.
    if (c == kEof || !std::isalnum(c) || !get_qstring(stream, word)) return rejected(21, kTokenReader);
    word.Upper();
    if (!(word == "EXTERN")) return rejected(19, kTokenReader);
    my_string name;
    if (!get_qstring(stream, name)) return rejected(20, kTokenReader);
    my_string path;
    build_ext_name(path, name);
    E.error(INFO, kTokenReader, 17);
    std::ifstream file;
    my_string opened;
    // The external file has no braces around its data: the matrix must start with its first
    // visible character.
    if (!open_extern_file(path, my_string(), nullptr, file, opened) || !read_MatrixData(file, target))
      return rejected(18, kTokenReader);
    return true;
  }

  return rejected(22, kTokenReader);
}

bool Mantel::read_MatrixDataY(std::istream& stream) { return read_MatrixData(stream, y); }
bool Mantel::read_MatrixData1(std::istream& stream) { return read_MatrixData(stream, x1); }
bool Mantel::read_MatrixData2(std::istream& stream) { return read_MatrixData(stream, x2); }

// The lower triangle row by row, one row per line. When a row's line ends
// just before its diagonal, that line's count of values becomes the width of
// a block of columns: the rows then hold only the columns of the block, and
// the next block, from the column after it, starts again at the row of its
// first column.
bool Mantel::read_MatrixData(std::istream& stream, TriMat& target) {
  // With n = 5 and a fourth line that ends after three values, the width becomes 3. The fifth line
  // then holds three values too, and a second block gives the remaining one and two values of rows
  // 4 and 5, in all 1 + 2 + 3 + 3 + 3 + 1 + 2 = 15 cells.
  const int n = matrixSize;
  // Cells in reading order, placed once the data have filled the matrix.
  std::vector<std::pair<std::size_t, double>> cells;
  // Row r follows the r·(r + 1)/2 cells of the rows above it, so row 3, column 1 is cell 7. The
  // product is formed in size_t, as it would overflow an int for a large matrix.
  auto cell_index = [](int r, int c) {
    return static_cast<std::size_t>(r) * (static_cast<std::size_t>(r) + 1) / 2 + static_cast<std::size_t>(c);
  };
  int width = 0;  // 0 while no row has wrapped
  for (int start = 0; start < n; start += width) {
    for (int r = start; r < n; ++r) {
      if (next_visible(stream) == kEof) return rejected(13, kTokenBlock);
      // Once a width is set, a row ends at its diagonal or at the last column of the block,
      // whichever comes first.
      const int last = width ? std::min(r, start + width - 1) : r;
      for (int c = start; c <= last; ++c) {
        skip_line_blanks(stream);
        int next = stream.peek();
        if (next == '\n' || next == kEof || next == '#') {
          // Only a row short of nothing but its diagonal, and with at least one value, may set the
          // width, and only once. Any other early line end is an incomplete row.
          if (width == 0 && c == r && c > start) {
            width = c - start;
            break;
          }
          return token_error("Mantel::read_MatrixData()->line %d, column %d", r + 1, c + 1);
        }
        std::string token;
        // A '}' or '#' ends a number even without a blank before it, so "0.5}" gives 0.5 and
        // leaves the brace for the caller.
        for (int ch = stream.peek(); ch != kEof && !std::isspace(ch) && ch != '#' && ch != '}';
             ch = stream.peek())
          token.push_back(static_cast<char>(stream.get()));
        double value = 0;
        if (!parse_distance(token, value))
          return token_error("Mantel::read_MatrixData()->line %d, column %d", r + 1, c + 1);
        cells.emplace_back(cell_index(r, c), value);
      }
      // Only a comment, the line end or the block's closing brace may follow.
      skip_line_blanks(stream);
      int next = stream.peek();
      if (next == '#' || next == '\n') {
        std::string rest;
        std::getline(stream, rest);
      } else if (next != kEof && next != '}') {
        return token_error("Mantel::read_MatrixData()->Line %d contains more than %d distances.", r + 1,
                           last - start + 1);
      }
    }
    // A first pass without wrapping has read the whole triangle. The break is also needed because
    // a width of 0 would leave `start` unchanged and repeat the loop forever.
    if (width == 0) break;
  }
  // The target is touched only now, so a failed read leaves it as it was. The stored index puts
  // each value in its place, as wrapped blocks do not arrive in storage order.
  target.create(n);
  for (const auto& [index, value] : cells) target.cells[index] = value;
  return true;
}

void Mantel::build_ext_name(my_string& path, const my_string& name) const {
  // A name with a path separator is taken as a full path. A bare file name is joined directly to
  // project_dir, with no separator added, so the directory has to end with one.
  if (name.contains('/') || name.contains('\\')) {
    path = name;
    return;
  }
  if (profile.runSettings) {
    path = profile.runSettings->project_dir + name;
    return;
  }
  log_stream() << "Pointer to project dir is not initialized. ERROR\n";
  path = name;
}

// ---------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, Mantel& m) {
  // A size of zero means that no matrices were set up, so nothing is printed, not even the
  // heading.
  if (m.matrixSize == 0) return os;
  os << "\t[[DistanceMatrix]]\n\n";
  os << "\t\tYMatrix= \"" << m.yMatrixType << "\"\n";
  os << "\t\tMatrixSize= " << m.matrixSize << "\n";
  os << "\t\tLabelPosition="
     << "LINE"
     << "\n";
  os << "\t\tMatrixData={\n";
  if (!m.yMatrixLabels || m.yMatrixLabels->empty()) {
    E.error(INFO, "operator <<(ostream& os, Mantel& DM)", 11);
  } else {
    // Labels come from the project: kept from breaking the mark-up.
    for (const my_string& label : *m.yMatrixLabels) os << '"' << esc::xml_text(label.view()) << "\" ";
    os << "\n";
  }
  if (m.x1.uniform)
    os << "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n";
  else
    m.x1.print_data(os);
  os << "\n\t\t}\n";
  return os;
}

// ---------------------------------------------------------------------------
// The test.

double Mantel::FstMatr_funct(int i, int j, const TriMat& fstMatrix) const {
  // Stands in for logarithms of zero or negative FST values, which would otherwise give infinity
  // or no number.
  constexpr double kFloor = -10000000.0;
  if (yMatrixType == "custom") return y(i, j);
  const double f = fstMatrix(i, j);
  if (yMatrixType == "fst") return f;
  if (yMatrixType == "log_fst") return i == j ? 0.0 : f <= 0 ? kFloor : std::log(f);
  // An FST of 0.2 gives 0.2/0.8 = 0.25. At 1 the ratio would divide by zero, so it is capped at
  // ten million.
  if (yMatrixType == "slatkinlinearfst") return f >= 1 ? 10000000.0 : f / (1 - f);
  if (yMatrixType == "log_slatkinlinearfst") {
    if (i == j) return 0.0;
    if (f <= 0) return kFloor;
    // The constant is the logarithm of the ten million used as cap in the unlogged form, so both
    // types treat an FST of 1 alike.
    return f >= 1 ? 16.11809565095832 : std::log(f / (1 - f));
  }
  // An FST of 0.2 gives 0.8/0.4 = 2.
  if (yMatrixType == "nm") return i == j ? 0.0 : f <= 0 ? kFloor : (1 - f) / (2 * f);
  return 0.0;
}

void Mantel::test_correlation(RectMat& Y, RectMat& X1, int n) {
  if (n < 1) return;
  numPermutations = n;
  log_stream() << "\nStarting " << n << " permutations ...\n";
  const long start = get_sys_clock();
  // The observed statistic is computed from the matrices before the permutations begin and passed
  // in as their reference value.
  permute_simple(Y, X1, n, Y.computeZ(X1));
  log_stream() << "\ndone in " << elapsed_ms(start) << "ms";
}

void Mantel::test_correlation(RectMat& Y, RectMat& X1, RectMat& X2, int n) {
  // With no permutations asked for, nothing runs and numPermutations keeps its earlier value.
  if (n < 1) return;
  numPermutations = n;
  log_stream() << "\nStarting " << n << " permutations ...\n";
  const long start = get_sys_clock();
  permute_partial(Y, X1, X2, n);
  log_stream() << "\ndone in " << elapsed_ms(start) << "ms";
}

void Mantel::print_correlations(std::ostream& os) const { write_correlations(os, matrixNumber == 3, false, true); }

void Mantel::print_p_values(std::ostream& os) const { write_p_values(os, matrixNumber == 3, "rY1", "rY2"); }

namespace {

// Position of `label` among `labels`, or -1.
int position_of(const my_string& label, const std::vector<my_string>& labels) {
  // The first match wins, so a label that occurs twice always refers to its earlier row.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] == label) return static_cast<int>(i);
  return -1;
}

// Copies the chosen rows and columns into a square matrix, in the order of `rows`. With rows {2,
// 0}, target(0, 1) is source(2, 0) and target(1, 0) is source(0, 2), so the triangle's accessor
// must answer for either order of the indices.
void fill(RectMat& target, const TriMat& source, const std::vector<int>& rows) {
  const int n = static_cast<int>(rows.size());
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) target(a, b) = source(rows[a], rows[b]);
}

}  // namespace

// Places the used labels, builds X1, X2 and Y over them, then prints matrices, correlations and
// p-values. The result is 1 on every path, so a caller learns of a failure only from the text in
// the log and the result stream.
int Mantel::do_mantel_test(const TriMat& fstMatrix, Population* const* populations, int numPopulations,
                           std::ostream& resultStream, int permutations) {
  const int n = static_cast<int>(usedYMatrixLabels.count());
  if (n == 0) return 1;
  const bool custom = yMatrixType == "custom";
  const std::vector<my_string> noLabels;
  const std::vector<my_string>& rowLabels = yMatrixLabels ? *yMatrixLabels : noLabels;
  // The X matrices follow the order of the row labels, a computed Y that of the populations, hence
  // two indices per label. With row labels A, B, C, populations C, A, B and used labels A, C,
  // labelIndex is {0, 2} and popIndex {1, 0}.
  std::vector<int> popIndex(n, -1), labelIndex(n, -1);
  bool found = true;
  for (int a = 0; a < n && found; ++a) {
    const my_string& label = usedYMatrixLabels[a];
    labelIndex[a] = position_of(label, rowLabels);
    // A custom Y comes from the same project section as X1, so its rows follow the row labels as
    // well and no population is needed.
    if (custom) {
      popIndex[a] = labelIndex[a];
    } else {
      for (int p = 0; p < numPopulations && popIndex[a] < 0; ++p)
        if (populations[p] != nullptr && populations[p]->name == label) popIndex[a] = p;
    }
    // A label must be placed in both orders; the first one that is not ends the search, because no
    // matrix can be built without it.
    found = popIndex[a] >= 0 && labelIndex[a] >= 0;
  }
  if (!found) {
    log_stream() << "   Mantel::do_mantel_test(...): error while checking matrices, Label(s) not found\n"
                 << "                                check the labels defined in the \n"
                 << "                                DistMatMantel and UsedYMatrixLabels sections\n";
    resultStream << "  Error while checking matrices, Label(s) not found\n"
                 << "  check the labels defined in the\n"
                 << "  DistMatMantel and UsedYMatrixLabels sections" << std::endl;
    return 1;
  }
  const bool three = matrixNumber == 3;
  // X2 stays empty in a test of two matrices and is then neither filled nor printed.
  RectMat X1(n, n), Y(n, n), X2(three ? n : 0, three ? n : 0);
  fill(X1, x1, labelIndex);
  if (three) fill(X2, x2, labelIndex);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) Y(a, b) = FstMatr_funct(popIndex[a], popIndex[b], fstMatrix);

  if (profile.runSettings != nullptr) {
    // The first population tells whether the rows are groups or single samples; this only selects
    // the names of the report entries.
    const bool groups = numPopulations > 0 && populations[0] != nullptr && populations[0]->isPooledGroup;
    print_js_aux_entry(*profile.runSettings, 2, groups ? "_gr_mantel" : "_pop_mantel", "Mantel test");
    print_js_doc_entry(*profile.runSettings, 2, groups ? "_gr_dm_correl" : "_pop_dm_correl", "Matrix correlation");
  }
  const std::string rule(79, '=');
  resultStream << rule << std::endl
               << "== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)\n"
               << rule << std::endl
               << std::endl;
  resultStream << (custom ? "Labels of Y matrix rows={\n" : "Labels of population samples={\n");
  for (int a = 0; a < n; ++a) resultStream << "   \"" << usedYMatrixLabels[a] << "\"" << std::endl;
  // Counts the used labels, not MatrixSize: a large matrix with three used labels is enough for
  // two matrices but not for three.
  if (n <= (three ? 3 : 2)) {
    resultStream << "The minimum size of matrices is " << (three ? 4 : 3) << " in order to perform a Mantel test\n"
                 << "Computations were not performed..." << std::endl;
    return 1;
  }
  resultStream << "}" << std::endl << "\nList of matrices:\n";
  resultStream << "  X1={" << std::endl;
  X1.display_matrix(resultStream);
  resultStream << "  }\n" << std::endl;
  if (three) {
    resultStream << "  X2={" << std::endl;
    X2.display_matrix(resultStream);
    resultStream << "  }\n" << std::endl;
  }
  resultStream << "  Y (" << yMatrixType << ")={" << std::endl;
  Y.display_matrix(resultStream);
  resultStream << "  }\n" << std::endl;
  if (three) {
    // The observed correlations are computed and printed before the permutations, which receive
    // the same matrices by non-const reference.
    compute_correlation(Y, X1, X2);
    print_correlations(resultStream);
    test_correlation(Y, X1, X2, permutations);
  } else {
    compute_correlation(Y, X1);
    print_correlations(resultStream);
    test_correlation(Y, X1, permutations);
  }
  // Comes last, since the p-values rest on the permutations that either branch has just run.
  print_p_values(resultStream);
  return 1;
}
