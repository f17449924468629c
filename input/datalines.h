// Lines of project data: how they are read and cleaned. Every reader of a
// data block (haplotype list, distance matrix, sample data), inline or in an
// EXTERN file, and the cleaner itself read their lines here, whole, however
// long they are (a megabase sequence or a panel of 600,000 SNPs is one line).
//
// The locus separator is folded into a blank only where it separates loci:
// in the data columns of haplotype-list and sample-data lines. The columns
// before them (the haplotype id, the frequency) and every other line
// (keyword values, frequencies, distances) keep it, so that a '.' separator
// leaves "FrequencyThreshold=0.001" and a distance "0.5" as they are.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Leading blank-delimited columns of a line that hold no locus data.
constexpr int kHaplListIdColumns = 1;    // "id content..." of a haplotype list
constexpr int kSampleIdColumns = 2;      // "id frequency content..." of sample data
constexpr int kChromosomeIdColumns = 0;  // second line of a genotype: content only
constexpr int kNoLocusData = -1;         // keyword lines, distances: never folded

// One line of any length, without its line feed; false at the end of the input.
bool read_whole_line(std::istream& in, std::string& line);

// Characters that the cleaning copies as they stand, positions [from, to).
struct KeptSpan {
  std::size_t from = std::string_view::npos;
  std::size_t to = std::string_view::npos;
};

// A line cleaned: carriage returns, tabs and blanks count as blanks and each
// run becomes one blank (a leading run stays as one blank); '#' ends the
// line; trailing blanks are removed. `separator` (unless NUL) also counts as
// a blank once `idColumns` blank-delimited columns have passed (from the
// start with 0, never with kNoLocusData); in the columns before, a '#'
// separator still starts a comment.
std::string clean_project_line(std::string_view line, char separator, int idColumns, KeptSpan kept = {});
// The same into `out`, whose storage is reused (line after line, no allocation).
void clean_project_line_into(std::string& out, std::string_view line, char separator, int idColumns,
                             KeptSpan kept = {});

// Whether text holds an upper-case keyword (letters, digits, brackets) in
// letters of either case: whether the text upper-cased contains it. Looked
// for in place, from each place its first letter stands: a data line can be
// a whole sequence.
bool holds_keyword(std::string_view text, std::string_view keyword);

// Reads the lines of one data block, counting each line read in `lineNo`.
// Lines of an EXTERN file are cleaned as the project's own lines are (the
// file may be read without the cleaner's copy) and empty ones passed over,
// so that a block reads alike inline and in its own file. Inline lines come
// as they stand.
class DataLineReader {
public:
  DataLineReader(std::istream& in, bool external, int& lineNo, char separator = '\0');

  // The next line into `line`; `idColumns` tells where an external line's
  // locus data begin. False when the stream has no line left.
  bool next(std::string& line, int idColumns = kNoLocusData);

private:
  std::istream& in_;
  bool external_;
  int& lineNo_;
  char separator_;
  std::string cleaned_;  // an external line cleaned, traded with the line read
};

// The fields of one data line. The leading fields (an id, a frequency) and
// the first locus piece each come after any blanks and tabs; from there the
// locus pieces are split at every single blank or tab, so that two in a row
// leave an empty piece between them; blanks at the end of the line end the
// last piece and add nothing.
class DataFields {
public:
  explicit DataFields(std::string_view line) : line_(line) {}

  // Nothing at all is left on the line.
  bool at_end() const { return pos_ >= line_.size(); }
  // Only blanks and tabs (or nothing) are left.
  bool only_blanks_left() const;
  // The next field, after blanks and tabs, up to the next blank or tab;
  // empty when only blanks are left.
  std::string_view next();
  // The rest of the line as locus pieces; none when only blanks are left.
  std::vector<std::string_view> pieces();
  // The same into `out`, whose storage is reused from line to line.
  void pieces(std::vector<std::string_view>& out);

private:
  void skip_blanks();

  std::string_view line_;
  std::size_t pos_ = 0;
};

// The content text of a line's locus pieces and its number of loci. Joined
// (DNA sequences) or with separator NUL: the pieces back to back, one locus
// per character. Otherwise each non-empty piece after the separator, one
// locus each; an empty piece after the first non-empty one adds the
// separator alone, so that a missing locus keeps its place.
std::string locus_content_text(const std::vector<std::string_view>& pieces, char separator, bool joined,
                               int& numLoci);

// The content text of the rest of a data line as a file of the older token
// form writes it (not cleaned): cleaned first, the separator folded from the
// first column on, then built as locus_content_text builds it.
std::string raw_locus_content_text(std::string_view rest, char separator, bool joined, int& numLoci);

// What ended the rest of a line read from a token-form stream.
enum class LineRestEnd { LineEnd, Brace, StreamEnd };

// The rest of the current line of a token-form stream, whatever its length:
// up to its line end (consumed) or a '}' (left in the stream, as it closes
// the block). A '#' comment is read and dropped.
LineRestEnd read_line_rest(std::istream& in, std::string& rest);
