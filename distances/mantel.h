// Mantel: the definition of a project's Mantel test, read from the
// [[Mantel]] section (the last section of a project file): the size of the
// matrices, whether two (Y, X1) or three (Y, X1, X2) take part, how Y is
// made (from the pairwise FST of the samples, or given as "custom"), the
// labels of the matrix rows, the labels that take part in the test, and the
// user matrices themselves. It also keeps the results of the last test.
//
// Two readers: NewOpenMantel for the current project format (line based),
// and the older token reader get_settings used by the format translator.
#pragma once

#include <iosfwd>
#include <istream>
#include <optional>
#include <vector>

#include "core/arrays.h"
#include "core/cstring.h"
#include "core/trimat.h"
#include "distances/correlmat.h"
#include "input/profile.h"

class cleaner;
class Population;

// The keys of a [[Mantel]] section that its reader met. The project reader
// clears them before the section and passes them to NewOpenMantel.
struct MantelKeysFound {
  bool matrixSize = false;
  bool yMatrix = false;
  bool matrixNumber = false;
  bool yMatrixLabels = false;
  bool distMatMantel = false;
  bool usedYMatrixLabels = false;

  // After the whole project: one log line for each required key that the
  // section lacked (YMatrix is optional); the number of such lines. The
  // project reader then rejects the project (ERROR 203) when it is not 0.
  int report_missing() const;
};

// Whether the project reader may hand a [[Mantel]] section to the Mantel
// reader: a [[Samples]] section must have been read (`samplesRead`) and have
// defined at least one sample (`numSamples`). False after the log line and
// ERROR 196.
bool mantel_section_allowed(bool samplesRead, int numSamples);

class Mantel : public MantelResults {
 public:
  Mantel();
  // Like the default constructor, with three zeroed matrices of `size` rows.
  explicit Mantel(int const& size);
  Mantel(const Mantel& source);
  ~Mantel() = default;

  // Resets, then copies the profile, the Y type, the size, the row labels
  // and the three matrices (not the used labels, counts or results).
  Mantel& operator=(const Mantel& source);

  // The six Y types, in their fixed order.
  void init_YTypes();
  // Size 0, Y type "fst", no row labels, every matrix cell 0 with the
  // uniform mode off, no matrix number and no matrix defined.
  void reset();

  // Reads the rest of the project stream as the [[Mantel]] section; the
  // stream stands on the line after the section header. `lineNumber` is the
  // project reader's running count (advanced by every project line read),
  // `line` its line buffer (overwritten by the key lines, comment cut).
  // Each flag is set when its key is met, never cleared. EXTERN matrices are
  // read from the cleaned copies that `prepared` made, when given. True when
  // the section is consistent, the profile then copied into `profile`;
  // false after the log line and the numbered message.
  bool NewOpenMantel(std::istream& stream, const ProfileSettings& profile, int& lineNumber,
                     my_string& line, bool& foundMatrixSize, bool& foundYMatrix,
                     bool& foundMatrixNumber, bool& foundYMatrixLabels, bool& foundDistMatMantel,
                     bool& foundUsedYMatrixLabels, const cleaner* prepared = nullptr);

  // Reads one block of `matrixSize` rows into `matrix`: row r holds the
  // r + 1 values of the lower triangle up to the diagonal. The matrix grows
  // row by row as the rows arrive. An inline block (isExtern false) ends
  // with a '}' on its last row or on a later line. `lineNumber` counts every
  // line read. False after the log line and ERROR 13 (or 21).
  bool newReadMatrixData(std::istream& stream, TriMat& matrix, bool isExtern, int& lineNumber);

  // Older token format (the format translator's reader).
  // Keywords up to the next '[' or the end; then the number of matrices read
  // must be the one announced (taken as announced when none was).
  bool get_settings(std::istream& stream);
  // One lower-case keyword and its value.
  bool read_id_content(std::istream& stream, my_string keyword);
  // A matrix block, rows possibly wrapped into successive blocks of columns.
  bool read_MatrixDataY(std::istream& stream);
  bool read_MatrixData1(std::istream& stream);
  bool read_MatrixData2(std::istream& stream);
  // Path of an external matrix file: a name holding '/' or '\' as it
  // stands, any other in the project folder of the run's settings.
  void build_ext_name(my_string& path, const my_string& name) const;

  // The test of this definition on one analysis pass: `fstMatrix` holds the
  // pairwise FST of the pass's `numPopulations` populations, in their
  // order. Tables go to `resultStream`, progress to the log. Always 1.
  int do_mantel_test(const TriMat& fstMatrix, Population* const* populations, int numPopulations,
                     std::ostream& resultStream, int numPermutations);
  // Cell (i, j) of Y: the FST of rows i and j transformed by the Y type, or
  // the user's Y for "custom".
  double FstMatr_funct(int i, int j, const TriMat& fstMatrix) const;
  // Permutation tests after the matching compute_correlation, with the
  // "Starting" and "done in" log lines; nothing for n < 1.
  void test_correlation(RectMat& Y, RectMat& X1, int n);
  void test_correlation(RectMat& Y, RectMat& X1, RectMat& X2, int n);
  // The correlation and significance blocks for `matrixNumber` matrices.
  void print_correlations(std::ostream& os) const;
  void print_p_values(std::ostream& os) const;

  int matrixNumber = 0;     // 2 (Y and X1) or 3 (Y, X1 and X2); 0 until read
  int matricesDefined = 0;  // 1 for a computed Y, then one per matrix block
  // The user matrices; row r stands for row label r. A MatrixSize key
  // empties all three; each then holds `matrixSize` rows once its block
  // has been read.
  TriMat x1{0};
  TriMat x2{0};
  TriMat y{0};  // read only for Y type "custom"
  // The labels taking part in the test, in the row order of the test.
  MY_TArrayAsVector<my_string> usedYMatrixLabels{9, 10};
  ProfileSettings profile;
  my_string yMatrixType = "fst";  // lower case
  std::vector<my_string> yTypeNames;
  int numYTypes = 6;
  int matrixSize = 0;
  // Row labels of x1, x2 and y; absent until a YMatrixLabels key, replaced
  // whole by each one and dropped by a MatrixSize key.
  std::optional<std::vector<my_string>> yMatrixLabels;

 private:
  // The reading of one [[Mantel]] section.
  friend class MantelSectionReader;

  // A new size: the matrices emptied and the row labels dropped.
  void resize_matrices(int size);
  // The matrix that the `count`-th matrix block fills: y, x1, x2; null past 3.
  TriMat* matrix_for(int count);
  // Whether `type` (lower case) is one of the Y types.
  bool is_y_type(const my_string& type) const;
  // Older format: a block into `target`.
  bool read_MatrixData(std::istream& stream, TriMat& target);
};

// The definition as an old-style [[DistanceMatrix]] listing (type, size,
// labels, X1); nothing when the size is 0.
std::ostream& operator<<(std::ostream& os, Mantel& m);
