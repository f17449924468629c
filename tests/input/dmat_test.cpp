/*
 * Checks how a DistMat takes distances and labels from text, copies them and writes them out
 * again. Two readers are covered: ReadDistanceMatrix reads one data block after ReadMatrixSize has
 * set the size, from the project stream or from a file opened by OpenExternMatrix, while
 * get_settings reads a whole subsection in the older token format. A test typically builds a
 * matrix, feeds it a fixture file or a literal text, and compares the return value, cells, labels
 * and log. Message texts, origins and numbers count as results here, so rewording one in a reader
 * makes tests fail.
 */
#include "input/dmat.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/xml.h"
#include "support/log_fixture.h"
#include "input/proj_prep.h"

namespace {

using vs_test::LogFixture;
namespace fs = std::filesystem;

// Ends with a slash because file names are appended to it directly, both here and where it serves
// as project_dir or result_dir.
const std::string kData = std::string(VS_TEST_DATA_DIR) + "/input/dmat/";

// LocusSeparator, xmlOutput and the XML time are shared by the whole run. They are saved before a
// test and put back after it, so a test may set them freely without changing the outcome of the
// next one.
class DistMatTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    savedSeparator_ = ProfileSettings::LocusSeparator;
    savedXml_ = xmlOutput;
    savedTime_ = TXmlTag::time;
  }
  void TearDown() override {
    ProfileSettings::LocusSeparator = savedSeparator_;
    xmlOutput = savedXml_;
    TXmlTag::time = savedTime_;
    LogFixture::TearDown();
  }

  // Binary mode hands the line ends over as they are stored. A file that does not open is recorded
  // as a failure, but the closed stream is still returned and the test goes on with it.
  static std::ifstream fixture(const std::string& name) {
    std::ifstream in(kData + name, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << name;
    return in;
  }

  // A matrix ready for its data block, as the project reader leaves it.
  static DistMat prepared(int size, int labelPosition) {
    DistMat m;
    m.MatrixName = "dm";
    m.LabelPosition = labelPosition;
    // With size 0 the matrix is left without storage, which is the state of a project that gave no
    // size.
    if (size > 0) m.initializeMatrixAndArrays(size);
    return m;
  }

  // The lower triangle row by row.
  static std::vector<double> cells(const DistMat& m) {
    // The diagonal is included, so dimension 3 gives six values in the order (0,0), (1,0), (1,1),
    // (2,0), (2,1), (2,2). A matrix of dimension 0 gives an empty vector.
    std::vector<double> out;
    for (int i = 0; i < m.matrix.dim; ++i)
      for (int j = 0; j <= i; ++j) out.push_back(m.matrix(i, j));
    return out;
  }

  static std::vector<std::string> label_texts(const DistMat& m) {
    std::vector<std::string> out;
    for (const my_string& l : m.labels) out.push_back(l.str());
    return out;
  }

  // Starts the log afresh, counters included.
  void fresh_log() {
    // Tests that loop over cases call this before each one. The log checks look at the whole log,
    // so a message left by an earlier case could otherwise satisfy a later one.
    E.init_log_file(my_string(log_.string().c_str()), false);
    E.error(ERROR, "reset", -1);
  }

  char savedSeparator_ = 0;
  bool savedXml_ = true;
  my_string savedTime_;
};

// The rows 0 / 0.5 0 / 1.5 2.5 0 in the order of cells(): (1,0) is 0.5, (2,0) is 1.5 and (2,1) is
// 2.5.
const std::vector<double> kThree = {0, 0.5, 0, 1.5, 2.5, 0};
const std::vector<std::string> kLabels = {"h1", "h2", "h3"};

// ---------------------------------------------------------------------------
// Current block reader.

TEST_F(DistMatTest, ReadsInlineBlocks) {
  {
    DistMat m = prepared(3, 0);
    std::ifstream in = fixture("line_labels.txt");
    // The counter belongs to the caller and is advanced, not restarted: 10 plus the five lines of
    // the block gives 15. Starting at 0 would not show the difference.
    int lineNo = 10;
    EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1);
    EXPECT_EQ(lineNo, 15);  // labels, three rows, the brace line
    EXPECT_EQ(cells(m), kThree);
    EXPECT_EQ(label_texts(m), kLabels);
  }
  {
    // A brace after the last row ends the block on that line.
    DistMat m = prepared(3, 1);
    std::ifstream in = fixture("column_labels.txt");
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1);
    // There is no label line in this layout: each row starts with its own label, so three rows
    // take three lines.
    EXPECT_EQ(lineNo, 3);
    EXPECT_EQ(cells(m), kThree);
    EXPECT_EQ(label_texts(m), kLabels);
  }
  EXPECT_EQ(log_text(), "");
}

TEST_F(DistMatTest, ShortRowsRejectTheMatrix) {
  // A cell left at 0 would say that two haplotypes are identical: every row
  // gives all its cells, and the matrix stays as it was otherwise.
  struct Case {
    const char* file;
    int labelPosition;
    const char* detail;
  };
  const Case cases[] = {
      {"short_rows.txt", 0, "\tUnable to read distance #2 on line 3. Aborting reading distance matrix.\n"},
      {"column_label_only.txt", 1, "\tUnable to read distance #1 on line 1. Aborting reading distance matrix.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fresh_log();
    DistMat m = prepared(3, c.labelPosition);
    // A marker on the diagonal, third in the order of cells(). If the reader stored rows as it
    // went, or cleared the matrix before reading, the 9 would be lost when a later row turns out
    // to be short.
    m.matrix(1, 1) = 9;
    std::ifstream in = fixture(c.file);
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 0);
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    EXPECT_TRUE(logged("DistMat::ReadDistanceMatrix()", 13)) << log_text();
    EXPECT_EQ(cells(m), (std::vector<double>{0, 0, 9, 0, 0, 0}));
    // In the first case the label line was read before the bad row was met, yet the labels are
    // still the empty ones made by prepared(): labels and cells are taken over together or not at
    // all.
    EXPECT_EQ(label_texts(m), (std::vector<std::string>{"", "", ""}));
  }

  // Negative and small values are stored as written.
  DistMat m = prepared(3, 0);
  std::ifstream in = stream_of("h1 h2 h3\n0\n0.5 0\n-1.5 0.5e-3 0\n}\n");
  int lineNo = 0;
  EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1) << log_text();
  // Compared without a tolerance on purpose. 0.5e-3 has no exact single-precision form, so passing
  // the value through a float would show here, as it does in the older format.
  EXPECT_EQ(cells(m), (std::vector<double>{0, 0.5, 0, -1.5, 0.5e-3, 0}));
}

TEST_F(DistMatTest, DeclaredSizeReservesNothingTheDataCannotFill) {
  // MatrixSize=60000 before a three-row block: the block is refused on its
  // own lines, without a matrix of 60000 rows being made first.
  struct Case {
    const char* size;
    int labelPosition;
    const char* block;
    const char* detail;
    int msgNo;
  };
  // Each case runs out of data at another point: 3 labels on a line that should hold 60000, a
  // brace where the fourth row label should stand, and a stream that ends after three rows. The
  // second size is the largest 32-bit int, so a reservation made from it would be hopeless.
  const Case cases[] = {
      {"MatrixSize=60000", 0, "h1 h2 h3\n0\n0.5 0\n1.5 2.5 0\n}\n",
       "\tMissing labels on line 1. Only 3 labels were found while 60000 were expected.", 12},
      {"MatrixSize=2147483647", 1, "h1 0\nh2 0.5 0\nh3 1.5 2.5 0\n}\n",
       "\tUnable to read label #4 on line 4. Aborting reading Distance Matrix", 12},
      {"MatrixSize=60000", 1, "h1 0\nh2 0.5 0\nh3 1.5 2.5 0\n",
       "\tInvalid dimension for distance matrix: 60000 rows were expected, but only 3 were found.", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fresh_log();
    // prepared() is not used here, since it would dimension the matrix from the size, which is the
    // very thing under test.
    DistMat m;
    m.MatrixName = "dm";
    m.LabelPosition = c.labelPosition;
    ASSERT_EQ(m.ReadMatrixSize(c.size, 4), 1);
    EXPECT_EQ(m.matrix.dim, 0) << "nothing is reserved for the size alone";
    EXPECT_TRUE(m.labels.empty());
    std::ifstream in = stream_of(c.block);
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, true, lineNo), 0);
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    EXPECT_TRUE(logged("DistMat::ReadDistanceMatrix()", c.msgNo)) << log_text();
    EXPECT_EQ(m.matrix.dim, 0);
  }

  // The older reader: the size alone reserves nothing either.
  for (const char* text : {"MatrixSize=60000\nMatrixData={\nh1 h2\n0\n1 0\n}\n",
                           "MatrixSize=2147483647\nHaplLabels = { a b }\n"}) {
    SCOPED_TRACE(text);
    fresh_log();
    DistMat m;
    std::ifstream in = stream_of(text);
    EXPECT_EQ(m.get_settings(in), 0);
    EXPECT_TRUE(logged("DistMat::get_settings( ifstream& ifs)", 24)) << log_text();
    EXPECT_EQ(m.matrix.dim, 0);
    // Both texts offer two labels, so a label list that grows with the data stays within this
    // small bound, whereas one made from the declared size would not.
    EXPECT_LE(m.labels.size(), 3u);
  }
}

TEST_F(DistMatTest, LinesOfAnyLengthAreReadWhole) {
  // A label line past the string type's limit is read whole, not lost.
  const int n = 120000;
  std::string labels;
  for (int i = 0; i < n; ++i) labels += "hap" + std::to_string(i) + " ";
  // Guards the premise of the test. The names add up to 1,088,890 characters with their blanks;
  // should the string type's limit be raised above that, n has to grow too.
  ASSERT_GT(labels.size(), static_cast<std::size_t>(my_string::max_len));
  std::string block = labels + "\n";
  // Gives "0" for the first row and "1 0" for the second, a complete triangle for the size of 2
  // set below.
  for (int r = 0; r < 2; ++r) block += std::string(static_cast<std::size_t>(r), '1') + (r ? " 0\n" : "0\n");
  DistMat m;
  m.LabelPosition = 0;
  ASSERT_EQ(m.ReadMatrixSize("MatrixSize=2", 1), 1);
  std::ifstream in = stream_of(block + "}\n");
  int lineNo = 0;
  EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1) << log_text();
  // The first two labels are kept and the other 119,998 are dropped with a warning, so a surplus
  // of labels does not reject the block.
  EXPECT_EQ(label_texts(m), (std::vector<std::string>{"hap0", "hap1"}));
  EXPECT_TRUE(log_has("\tWarning: More labels than anticipated (2) are declared on line 1\n"));
  EXPECT_EQ(cells(m), (std::vector<double>{0, 1, 0}));
}

TEST_F(DistMatTest, WarningsLeaveTheReadingGoing) {
  {
    DistMat m = prepared(3, 0);
    std::ifstream in = fixture("more_labels.txt");
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1);
    EXPECT_EQ(cells(m), kThree);
    EXPECT_TRUE(log_has("\tWarning: More labels than anticipated (3) are declared on line 1\n"));
  }
  {
    DistMat m = prepared(3, 0);
    std::ifstream in = fixture("too_many.txt");
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1);
    EXPECT_EQ(cells(m), kThree);  // the extra values are dropped
    EXPECT_TRUE(log_has("\tWarning:  Too many distances are defined on line 3(3 instead of 2)\n"));
  }
  // The log is not restarted between the two blocks, so this check covers them together and does
  // not tell which of them wrote the message.
  EXPECT_TRUE(logged("DistMat::ReadDistanceMatrix()", 15));
}

TEST_F(DistMatTest, WithoutSizeOnlyTheLabelLineAndBraceAreRead) {
  DistMat m = prepared(0, 0);
  std::ifstream in = stream_of("h1\n}\n");
  int lineNo = 0;
  EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 1);
  EXPECT_EQ(lineNo, 2);
  EXPECT_TRUE(log_has("\tWarning: More labels than anticipated (0) are declared on line 1\n"));
}

TEST_F(DistMatTest, RejectsBadBlocks) {
  struct Case {
    const char* file;
    int labelPosition;
    const char* detail;
    int msgNo;
  };
  const Case cases[] = {
      {"reject_brace_in_labels.txt", 0,
       "\tUnexpected closing brace found on line 1. Aborting reading distance matrix.\n", 12},
      {"reject_missing_labels.txt", 0,
       "\tMissing labels on line 1. Only 2 labels were found while 3 were expected. Last correctly "
       "read label was \"h2\". Aborting reading Distance Matrix\n",
       12},
      {"reject_column_label.txt", 1,
       "\tUnable to read label #2 on line 2. Aborting reading Distance Matrix\n", 12},
      {"reject_trailing_blank.txt", 0,
       "\tUnable to read distance #2 on line 3. Aborting reading distance matrix.\n", 13},
      {"reject_empty_row.txt", 0,
       "\tUnable to read distance #1 on line 3. Aborting reading distance matrix.\n", 13},
      {"reject_bad_value.txt", 0,
       "\tBad value (\"0.5x\") for distance #1 on line 3. Aborting reading distance matrix.\n", 13},
      {"reject_huge_value.txt", 0,
       "\tBad value (\"1e400\") for distance #2 on line 4. Aborting reading distance matrix.\n",
       13},
      // Not a number is no distance either.
      {"reject_nan_value.txt", 0,
       "\tBad value (\"nan\") for distance #1 on line 3. Aborting reading distance matrix.\n", 13},
      {"reject_missing_rows.txt", 0,
       "\tInvalid dimension for distance matrix: 3 rows were expected, but only 2 were found. "
       "Aborting reading project.\n",
       13},
      {"reject_no_brace.txt", 0,
       "\tNo closing brace in Matrix Data \"dm\"definition. Aborting reading project.\n", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fresh_log();
    // A new matrix for each case, so that nothing left by one rejected block can influence the
    // next.
    DistMat m = prepared(3, c.labelPosition);
    std::ifstream in = fixture(c.file);
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, false, lineNo), 0);
    EXPECT_TRUE(log_has(c.detail)) << log_text();
    EXPECT_TRUE(logged("DistMat::ReadDistanceMatrix()", c.msgNo)) << log_text();
  }
}

TEST_F(DistMatTest, ExternalFilesReadAsInlineData) {
  // The separator is run-wide, so it is fixed here instead of being taken over from whatever ran
  // before.
  ProfileSettings::LocusSeparator = ' ';
  for (const char* file : {"extern_plain.txt", "extern_messy.txt"}) {
    SCOPED_TRACE(file);
    DistMat m = prepared(3, 0);
    std::ifstream in = fixture(file);
    int lineNo = 0;
    EXPECT_EQ(m.ReadDistanceMatrix(in, true, lineNo), 1);
    EXPECT_EQ(cells(m), kThree);
    EXPECT_EQ(label_texts(m), kLabels);
  }
  // Neither file may cause even a warning, the messy one included.
  EXPECT_EQ(log_text(), "");

  // Line numbers name the lines of the file, comment and empty ones included.
  DistMat m = prepared(3, 0);
  std::ifstream in = fixture("extern_bad_line6.txt");
  // An external file has its own numbering, so the counter starts at 0 and not at the project line
  // that names the file.
  int lineNo = 0;
  EXPECT_EQ(m.ReadDistanceMatrix(in, true, lineNo), 0);
  EXPECT_TRUE(log_has(
      "\tBad value (\"zero\") for distance #2 on line 6. Aborting reading distance matrix.\n"))
      << log_text();
}

TEST_F(DistMatTest, ExternalFileMatchesTheCleanedInlineBlock) {
  // The same messy block inline in a project, read from the cleaned copy.
  fs::path project = dir_ / "project_inline.vlp";
  // The cleaner is run on a copy in the test's own folder and not on the shared fixture.
  fs::copy_file(kData + "project_inline.vlp", project);
  cleaner clean;
  ASSERT_EQ(clean.execute('\0', project.string().c_str()), 1);
  std::ifstream cleaned(clean.get_clean_proj());
  std::string text;
  int lineNo = 0;
  // Leaves the stream just behind the MatrixData line, where ReadDistanceMatrix has to start, with
  // lineNo equal to the lines taken so far. If no such line exists the stream is at its end and
  // the assertion on the read below fails.
  while (std::getline(cleaned, text)) {
    ++lineNo;
    if (text.find("MatrixData") != std::string::npos) break;
  }
  DistMat inlineMatrix = prepared(3, 0);
  ASSERT_EQ(inlineMatrix.ReadDistanceMatrix(cleaned, false, lineNo), 1) << log_text();

  DistMat externMatrix = prepared(3, 0);
  std::ifstream in = fixture("extern_messy.txt");
  int externLine = 0;
  ASSERT_EQ(externMatrix.ReadDistanceMatrix(in, true, externLine), 1) << log_text();

  EXPECT_EQ(cells(externMatrix), cells(inlineMatrix));
  EXPECT_EQ(label_texts(externMatrix), label_texts(inlineMatrix));
  // Ties the result to known values; the two comparisons above would also hold if both ways of
  // reading were wrong in the same manner.
  EXPECT_EQ(cells(externMatrix), kThree);
}

TEST_F(DistMatTest, OpensExternalFiles) {
  settings run;
  run.project_dir = my_string(kData.c_str());
  DistMat m;
  // The matrix only holds the address of run, so run is declared first and outlives it.
  m.profile.runSettings = &run;

  // A relative name lies in the project folder.
  std::ifstream relative;
  // The 12 is the project line that names the file; the failure message further down quotes it.
  EXPECT_EQ(m.OpenExternMatrix("extern_plain.txt", 12, relative), 1);
  EXPECT_TRUE(relative.is_open());
  EXPECT_TRUE(
      log_has("\tReading Distance Matrix in external file \"" + kData + "extern_plain.txt\"\n"));
  // The origin in the log is Project::newOpen(), not the method called here. Number 17 announces
  // the reading of the file and 200 reports one that cannot be opened.
  EXPECT_TRUE(logged("Project::newOpen()", 17));

  // A name from the root is used as it stands.
  fs::path absolute = write_file("abs.txt", "h1\n0\n");
  std::ifstream direct;
  EXPECT_EQ(m.OpenExternMatrix(my_string(absolute.string().c_str()), 12, direct), 1);
  EXPECT_TRUE(direct.is_open());

  // The empty name resolves to the project folder itself, which has to be refused in the same way
  // as a file that is not there.
  for (const char* name : {"no_such_file.txt", ""}) {
    SCOPED_TRACE(name);
    std::ifstream missing;
    EXPECT_EQ(m.OpenExternMatrix(name, 12, missing), 0);
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(log_has("\tWarning: External file \"" + kData + name +
                        "\" listed on line 12 cannot be open. Check that it exists. Aborting "
                        "reading project\n"))
        << log_text();
  }
  EXPECT_TRUE(logged("Project::newOpen()", 200));
}

TEST_F(DistMatTest, MatrixSizeMustBeAWholePositiveNumber) {
  // Starts with storage for two rows to show that a new size discards it: after reading 4 the
  // dimension is 0 and the labels are gone, so nothing of the old size can be mistaken for the new
  // one.
  DistMat good = prepared(2, 0);
  EXPECT_EQ(good.ReadMatrixSize("MatrixSize=4", 7), 1);
  EXPECT_EQ(good.MatrixSize, 4);
  EXPECT_EQ(good.matrix.dim, 0) << "the data block makes the matrix";
  EXPECT_TRUE(good.labels.empty());
  EXPECT_EQ(log_text(), "");

  // None of these is a whole number that fits an int; 3e10 is whole but exceeds 2147483647. The
  // size stays 0 after the failure.
  for (const char* line : {"MatrixSize=0.5", "MatrixSize=nan", "MatrixSize=inf", "MatrixSize=3e10",
                           "MatrixSize=three"}) {
    SCOPED_TRACE(line);
    fresh_log();
    DistMat m;
    EXPECT_EQ(m.ReadMatrixSize(line, 7), 0);
    EXPECT_EQ(m.MatrixSize, 0);
    EXPECT_TRUE(
        log_has("\tWarning: Unable to read MatrixSize on line 7. Aborting project reading.\n"))
        << log_text();
    EXPECT_TRUE(logged("Project::newOpen()", 15));
  }
  // These are read correctly and refused afterwards for their value, so the detail names the
  // matrix and the size, while the message number is the same 15 as for unreadable text.
  for (const char* value : {"0", "-2"}) {
    SCOPED_TRACE(value);
    fresh_log();
    DistMat m;
    m.MatrixName = "dm";
    EXPECT_EQ(m.ReadMatrixSize(my_string((std::string("MatrixSize=") + value).c_str()), 7), 0);
    EXPECT_TRUE(log_has(std::string("\tBad size (") + value +
                        ") for distance matrix \"dm\". Check size (" + value +
                        ") reported on line 7\n"))
        << log_text();
    EXPECT_TRUE(logged("Project::newOpen()", 15));
  }

}

// ---------------------------------------------------------------------------
// Life cycle and writer.

TEST_F(DistMatTest, CopiesStoreUniformMatrices) {
  DistMat uniform(4);
  uniform.matrix.uniform = 1;
  uniform.MatrixSize = 4;
  uniform.MatrixName = "fst";
  DistMat copy;
  // This goes through assignment, while the copies further down use the copy constructor; both
  // have to carry the same members.
  copy = uniform;
  EXPECT_EQ(copy.matrix.uniform, 0);
  EXPECT_EQ(copy.matrix.dim, 4);
  // The uniform flag stands for cells that were not filled in. The copy has the flag off and the
  // values written out: 1 off the diagonal and 0 on it, in rows 0 / 1 0 / 1 1 0 / 1 1 1 0.
  EXPECT_EQ(cells(copy), (std::vector<double>{0, 1, 0, 1, 1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(copy.labels.size(), 4u);
  EXPECT_EQ(copy.MatrixName, "fst");

  DistMat source = prepared(3, 1);
  source.labels = {"a", "b", "c"};
  source.matrix(2, 1) = 4;
  DistMat built(source);
  EXPECT_EQ(label_texts(built), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(built.LabelPosition, 1);
  // Written as (2,1) and read as (1,2): the order of the indices does not matter, since the matrix
  // is symmetric.
  EXPECT_EQ(built.matrix(1, 2), 4);

  // A size read before its data block is copied without labels for it.
  DistMat pending;
  ASSERT_EQ(pending.ReadMatrixSize("MatrixSize=2147483647", 3), 1);
  // Sizing the labels of the copy by MatrixSize would ask for more than two billion strings here.
  DistMat pendingCopy(pending);
  EXPECT_EQ(pendingCopy.MatrixSize, 2147483647);
  EXPECT_TRUE(pendingCopy.labels.empty());
  EXPECT_EQ(pendingCopy.matrix.dim, 0);

  // reset keeps the dimension with zero cells.
  built.reset();
  EXPECT_EQ(built.MatrixSize, 0);
  EXPECT_EQ(built.MatrixName, "");
  EXPECT_TRUE(built.labels.empty());
  // After reset MatrixSize is 0 while the dimension is still 3, so neither can stand in for the
  // other when code asks whether a matrix holds data.
  EXPECT_EQ(built.matrix.dim, 3);
  EXPECT_EQ(built.matrix(2, 1), 0);
}

TEST_F(DistMatTest, WritesTheListing) {
  // Fixes the time attribute of the hapDistMatrix tag, which the expected text contains.
  TXmlTag::time = "T";
  xmlOutput = true;
  DistMat m = prepared(2, 0);
  m.labels = {"h1", "a<b"};
  m.matrix(1, 0) = 0.5;
  std::ostringstream os;
  os << m;
  // Every distance takes ten characters with five decimals, and a line break comes before each row
  // instead of after it. In XML mode the data element is closed around the matrix and opened again
  // behind it, and the "<" in a label is escaped.
  EXPECT_EQ(os.str(),
            "\t[[DistanceMatrix]]\n\n"
            "\t\tMatrixName= \"dm\"\n"
            "\t\tMatrixSize= 2\n"
            "\t\tLabelPosition=LINE\n"
            "\t\tMatrixData={\n"
            "\n"
            "h1 a&lt;b \n"
            "</data> <hapDistMatrix time=\"T\">\n"
            "\n"
            "   0.00000\n"
            "   0.50000   0.00000"
            "</hapDistMatrix> <data>\n"
            "\n"
            "\n\t\t}\n");

  // Uniform mode, HTML, no labels: the conventional-FST line and INFO 11.
  xmlOutput = false;
  DistMat fst(3);
  fst.MatrixSize = 3;
  fst.matrix.uniform = 1;
  std::ostringstream html;
  html << fst;
  // In uniform mode one sentence takes the place of the rows. The search begins at MatrixData, so
  // the heading lines above it are not checked in this mode.
  EXPECT_NE(html.str().find("\t\tMatrixData={\n\n\n"
                            "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n\n"
                            "\n\t\t}\n"),
            std::string::npos)
      << html.str();
  EXPECT_TRUE(logged("operator <<(ostream& os, DistMat& DM)", 11));

  std::ostringstream empty;
  DistMat none;
  empty << none;
  // A matrix built by default writes nothing at all, not even the heading.
  EXPECT_EQ(empty.str(), "");
}

// ---------------------------------------------------------------------------
// Older token format.

TEST_F(DistMatTest, OldFormatSubsection) {
  DistMat m;
  std::ifstream in = fixture("old_line.txt");
  // This reader finds name, size, labels and data by their keywords, so unlike the current one it
  // needs no prepared matrix and takes no line counter.
  EXPECT_EQ(m.get_settings(in), 1) << log_text();
  EXPECT_EQ(m.MatrixName, "dm");
  EXPECT_EQ(m.MatrixSize, 3);
  EXPECT_EQ(label_texts(m), kLabels);  // the block's labels replace HaplLabels
  EXPECT_EQ(cells(m), kThree);
  EXPECT_EQ(in.peek(), '[');  // the next subsection is left to the caller
}

TEST_F(DistMatTest, OldFormatWrappedRows) {
  // Rows wrap after three columns; the last two columns follow in a block.
  const std::vector<double> expected = {0, 1, 0, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 0};
  for (const char* file : {"old_wrapped_line.txt", "old_wrapped_column.txt"}) {
    SCOPED_TRACE(file);
    DistMat m;
    std::ifstream in = fixture(file);
    EXPECT_EQ(m.get_settings(in), 1) << log_text();
    // The first block ends row five after 7 8 9, and the second adds its 10 and 0 as well as the
    // closing 0 of row four. A reader that took the second block for new rows would put these into
    // the wrong cells.
    EXPECT_EQ(cells(m), expected);
    EXPECT_EQ(label_texts(m), (std::vector<std::string>{"h1", "h2", "h3", "h4", "h5"}));
  }
}

TEST_F(DistMatTest, OldFormatValuesAreSinglePrecision) {
  DistMat m;
  std::ifstream in = stream_of("MatrixSize=2\nMatrixData={\nh1 h2\n0\n0.1 0\n}\n");
  EXPECT_EQ(m.get_settings(in), 1) << log_text();
  // 0.1f widened to double is about 0.1000000015, not 0.1. Comparing with 0.1 would fail, and
  // reading straight into a double would change this result.
  EXPECT_EQ(m.matrix(1, 0), static_cast<double>(0.1f));
}

TEST_F(DistMatTest, OldFormatExternalMatrix) {
  settings run;
  // The older format looks for external files in result_dir, whereas OpenExternMatrix uses
  // project_dir.
  run.result_dir = my_string(kData.c_str());
  DistMat m;
  m.profile.runSettings = &run;
  std::ifstream in = fixture("old_extern.txt");
  EXPECT_EQ(m.get_settings(in), 1) << log_text();
  // For external data the name becomes the full path of the file that was read.
  EXPECT_EQ(m.MatrixName.str(), kData + "old_block.txt");
  EXPECT_EQ(cells(m), kThree);
}

TEST_F(DistMatTest, OldFormatRejections) {
  struct Case {
    const char* text;
    const char* where;
    int msgNo;
  };
  const Case cases[] = {
      {"MatrixSize = abc\n", "DistMat::read_id_content()", 14},
      {"MatrixSize = -2\n", "DistMat::read_id_content()", 15},
      {"MatrixSize = 2.5\n", "DistMat::read_id_content()", 15},
      {"LabelPosition = DIAGONAL\n", "DistMat::read_id_content()", 16},
      {"MatrixData = {\nh1\n0\n}\n", "DistMat::read_id_content()", 14},
      {"MatrixSize=2\nHaplLabels = { a }\n", "DistMat::read_id_content()", 11},
      {"MatrixSize=2\nMatrixData = table\n", "DistMat::read_id_content()", 19},
      {"MatrixSize=2\nMatrixData = EXTERN\n", "DistMat::read_id_content()", 20},
      {"MatrixSize=2\nMatrixData = EXTERN \"no_such_file.txt\"\n", "DistMat::read_id_content()",
       18},
      {"MatrixSize=2\nMatrixData = (\n", "DistMat::read_id_content()", 21},
      {"MatrixSize=2\nMatrixData={\nh1 h2\n0\n1 0\n", "DistMat::read_id_content()", 12},
      {"SampleName = \"x\"\n", "DistMat::read_id_content()", 22},
      {"MatrixSize=2\nMatrixData={\nh1 -h2\n0\n1 0\n}\n", "DistMat::read_MatrixData()", 11},
      {"MatrixSize=2\nMatrixData={\nh1 h2 h3\n0\n1 0\n}\n", "DistMat::read_MatrixData()", 12},
      {"MatrixSize=2\nMatrixData={\nh1 h2\n0\nx 0\n}\n",
       "DistMat::read_MatrixData()->line 2, column 1", 13},
      {"MatrixSize=2\nMatrixData={\nh1 h2\n0\n1.0e39 0\n}\n",
       "DistMat::read_MatrixData() (line 2, column 1)", 13},
      {"MatrixSize=3\nMatrixData={\nh1 h2 h3\n0\n1 0\n2\n}\n",
       "DistMat::read_MatrixData()->Line 2 contains more than 2 distances.", 13},
      {"MatrixSize=2\nLabelPosition=COLUMN\nMatrixData={\nh1\nh2 1 0\n}\n",
       "DistMat::read_MatrixData()", 13},
      {"MatrixSize=2\nMatrixData={\nh1 h2\n0\n1", "DistMat::read_MatrixData()", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fresh_log();
    settings run;
    run.result_dir = my_string(kData.c_str());
    DistMat m;
    m.profile.runSettings = &run;
    std::ifstream in = stream_of(c.text);
    EXPECT_EQ(m.get_settings(in), 0);
    EXPECT_TRUE(logged(c.where, c.msgNo)) << log_text();
    // A failure is reported twice: by the method that met it, and then by get_settings with 24 as
    // it gives up the subsection.
    EXPECT_TRUE(logged("DistMat::get_settings( ifstream& ifs)", 24)) << log_text();
  }

  // A word that is no keyword at all.
  DistMat m;
  std::ifstream in = stream_of("Colour = red\n");
  EXPECT_EQ(m.get_settings(in), 0);
  // get_settings reports an unknown word itself, with 23. SampleName in the table above gets as
  // far as read_id_content and is refused there with 22.
  EXPECT_TRUE(logged("DistMat::get_settings( ifstream& ifs)", 23));
}

TEST_F(DistMatTest, OldFormatLabelList) {
  DistMat m;
  // The brace on the last label closes the list: the next keyword is still read.
  std::ifstream in = stream_of("MatrixSize=3\nHaplLabels = { a b c}\nMatrixName = \"after\"\n");
  EXPECT_EQ(m.get_settings(in), 1) << log_text();
  EXPECT_EQ(label_texts(m), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.MatrixName, "after");

  // A size given after the labels leaves them; the data block dimensions the matrix.
  DistMat later;
  std::ifstream again = stream_of("MatrixSize=2\nHaplLabels = { a b }\nMatrixSize=3\n");
  EXPECT_EQ(later.get_settings(again), 1) << log_text();
  EXPECT_EQ(label_texts(later), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(later.MatrixSize, 3);
  // Until a data block comes, two labels, a size of 3 and a dimension of 0 stand side by side.
  // ReadMatrixSize differs in this: it empties the labels when it takes a new size.
  EXPECT_EQ(later.matrix.dim, 0);
}

TEST_F(DistMatTest, MatrixNameForTheListing) {
  struct Case {
    const char* text;
    const char* name;
    int result;
  };
  // The name for the listing comes from the MatrixData line and not from MatrixName: a brace gives
  // the fixed text, EXTERN gives the file name or "undefined", and without MatrixData it is
  // "none". The first text breaks off inside its block and the second names a file that the test
  // does not create, yet both succeed, so the data themselves are not needed.
  const Case cases[] = {
      {"MatrixName = \"dm\"\nMatrixSize = 2\nMatrixData = {\nh1 h2\n", "Defined In project file",
       1},
      {"MatrixData = EXTERN \"dist.txt\"\n", "dist.txt", 1},
      {"MatrixData = EXTERN\n", "undefined", 1},
      {"MatrixName = \"dm\"\n[[Samples]]\n", "none", 1},
      {"Colour = red\n", "none", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DistMat m;
    std::ifstream in = stream_of(c.text);
    EXPECT_EQ(m.get_mat_name(in), c.result);
    EXPECT_EQ(m.MatrixName, c.name);
  }
  EXPECT_TRUE(logged("DistMat::get_settings( ifstream& ifs)", 23));
}

TEST_F(DistMatTest, ExternalNamesOfTheOldFormat) {
  settings run;
  run.result_dir = "/run/p.res/";
  DistMat m;
  my_string out;
  m.build_ext_name(out, "d.txt");
  EXPECT_EQ(out, "d.txt");  // no settings link yet
  // Without settings the name is still handed back, unchanged, and the error only shows in the
  // log.
  EXPECT_TRUE(log_has("Pointer to project dir is not initialized. ERROR\n"));

  m.profile.runSettings = &run;
  m.build_ext_name(out, "d.txt");
  // Folder and name are joined as they stand, so result_dir has to end with a slash.
  EXPECT_EQ(out, "/run/p.res/d.txt");
  m.build_ext_name(out, "sub/d.txt");
  // A name that already contains a folder is left alone even when it is relative, so it is not
  // placed under result_dir; the drive path below is treated likewise.
  EXPECT_EQ(out, "sub/d.txt");
  m.build_ext_name(out, "c:\\d.txt");
  EXPECT_EQ(out, "c:\\d.txt");
}

}  // namespace
