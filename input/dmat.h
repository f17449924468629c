// DistMat: a distance matrix between haplotypes given by the user in the
// [[DistanceMatrix]] section of a project, kept as its lower triangle with
// the diagonal, with one label per row naming the haplotype of that row.
// When a project gives no matrix, the triangular matrix's uniform mode stands
// for the conventional-FST matrix (0 on the diagonal, 1 elsewhere).
//
// Two readers of the data block: ReadDistanceMatrix for the current project
// format (line based, after the MatrixData line or in an EXTERN file), and
// the older token readers (get_settings and friends) used by the format
// translator and the listing mode.
#pragma once

#include <fstream>
#include <iosfwd>
#include <istream>
#include <vector>

#include "core/cstring.h"
#include "core/trimat.h"
#include "input/profile.h"

class cleaner;

class DistMat {
 public:
  DistMat();
  // A zeroed matrix of dimension n; MatrixSize stays 0 and there are no labels.
  explicit DistMat(const int& n);
  DistMat(const DistMat& source);
  ~DistMat() = default;

  // MatrixSize 0, empty name, no labels, every stored cell 0 (the dimension
  // stays), uniform mode off.
  void reset();
  // MatrixSize n, a zeroed matrix of dimension n and n empty labels.
  void initializeMatrixAndArrays(const int& n);
  // A stored copy of the source: a source in uniform mode becomes stored
  // cells (its diagonal value on the diagonal, its other value elsewhere).
  DistMat& operator=(const DistMat& source);

  // The value of a MatrixSize line of the current format (line `lineNo` of
  // the project, comment cut): a whole number above 0 becomes MatrixSize.
  // The matrix and its labels are made by ReadDistanceMatrix as the data
  // arrive, so that a size the data cannot fill reserves no memory; until
  // then the matrix is empty. 0 after the complaint (ERROR 15) otherwise.
  int ReadMatrixSize(const my_string& line, int lineNo);

  // Opens the file named after EXTERN on the MatrixData line `lineNo`: its
  // cleaned copy when `prepared` has one, else a name beginning with '/' as
  // it stands and any other in the project folder (the settings'
  // project_dir). 0 after the complaint (ERROR 200) when it cannot be opened.
  int OpenExternMatrix(const my_string& name, int lineNo, std::ifstream& file,
                       const cleaner* prepared = nullptr);

  // Reads the data block of MatrixData: labels (LINE), then MatrixSize rows
  // of the lower triangle, each with all its cells, then (inline only) the
  // closing brace. `lineNo` is the number of the last line read and counts
  // every line read here. An external file is read as the same data inline
  // would be: each line cleaned like the project's own lines, empty lines
  // passed over. Lines are read whole, whatever their length. On success
  // the matrix has dimension MatrixSize and MatrixSize labels; on failure
  // (after the complaint, ERROR 12, 13 or 21) it is left as it was.
  // 1 on success, 0 after the complaint.
  int ReadDistanceMatrix(std::istream& stream, bool external, int& lineNo);

  // Older token format.
  // Keyword lines of a [[DistanceMatrix]] subsection, up to the next '['.
  int get_settings(std::istream& ifs);
  // One keyword (lower case) and its value.
  int read_id_content(std::istream& ifs, my_string keyword);
  // The data block in column blocks. The matrix and labels take the block's
  // values only when it has been read whole.
  int read_MatrixData(std::istream& ifs);
  // Listing mode: only the matrix's name, or its file when EXTERN. 0 when a
  // word that is no keyword stopped it, else 1.
  int get_mat_name(std::istream& ifs);
  // Path of an external matrix file: a name holding '/' or '\' as it
  // stands, any other in the run's result folder.
  void build_ext_name(my_string& out, const my_string& name) const;

  TriMat matrix{0};
  ProfileSettings profile;
  int LabelPosition = 0;  // 0 LINE, 1 COLUMN
  my_string MatrixName;
  int MatrixSize = 0;
  // Row labels in row order; empty stands for none.
  std::vector<my_string> labels;

 private:
  int read_block(std::istream& stream, bool external, int& lineNo);
  // Labels to `n` entries; MEMORY 0 from `where` when they cannot be had.
  void size_labels(int n, bool keep, const char* where);
};

// The matrix as a [[DistanceMatrix]] listing for the result document;
// nothing when MatrixSize is 0.
std::ostream& operator<<(std::ostream& os, DistMat& m);
