/*
 * Checks how a Mantel object is filled from the [[Mantel]] section of a project file. Most tests
 * hand a text or a fixture file to NewOpenMantel through the fixture class, then compare the
 * object's fields, the key flags, the line counter and the log. Good sections come first, then
 * external matrices, a table of rejected sections, the checks made around the section, and the
 * object's own start state, copy, reset and listing. The last tests drive the older token reader,
 * get_settings, which takes just a stream. The fixture's settings, flags and line counter outlive
 * a replaced Mantel, so a test that reads more than once has to reset whatever it checks.
 */
#include "distances/mantel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "input/proj_prep.h"
#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;
namespace fs = std::filesystem;

// The trailing slash lets a file name be appended directly, and lets the token reader test use the
// same string as a project folder.
const std::string kData = std::string(VS_TEST_DATA_DIR) + "/distances/mantel/";

// The lower triangle row by row.
std::vector<double> cells(const TriMat& m) {
  // For dimension 3 the result holds 3*4/2 = 6 values in the order (0,0), (1,0), (1,1), (2,0),
  // (2,1), (2,2). Expected values are written in this order throughout, with each row ending in
  // its diagonal cell. A matrix of dimension 0 gives an empty vector.
  std::vector<double> out;
  for (int i = 0; i < m.dim; ++i)
    for (int j = 0; j <= i; ++j) out.push_back(m(i, j));
  return out;
}

std::vector<std::string> texts(const std::vector<my_string>& labels) {
  // Plain strings let the checks compare a whole list at once and print it on failure.
  std::vector<std::string> out;
  for (const my_string& l : labels) out.push_back(l.str());
  return out;
}

// The same conversion for the list type that holds the used labels. It gives its size by count(),
// so the loop runs on an index instead of a range.
std::vector<std::string> texts(const MY_TArrayAsVector<my_string>& labels) {
  std::vector<std::string> out;
  for (long i = 0; i < labels.count(); ++i) out.push_back(labels[i].str());
  return out;
}

const std::vector<std::string> kPops = {"pop1", "pop2", "pop3"};
// Read as rows this is 0, then 12.5 0, then 30 17.25 0. Several fixture files give the same
// matrix, so tests that read it by different routes share this one expectation.
const std::vector<double> kGeo = {0, 12.5, 0, 30, 17.25, 0};

// Holds everything NewOpenMantel reads from or writes to, so that a test can look at each piece
// after the call. The log helpers come from LogFixture.
class MantelTest : public LogFixture {
 protected:
  // The base class has to be set up by hand because this override replaces its SetUp. The AMOVA
  // flag starts at 0, so a 1 seen after a read was set by that read.
  void SetUp() override {
    LogFixture::SetUp();
    profile_.Title = "mantel project";
    profile_.runSettings = &run_;
    run_.ComputeDistanceMatrixAMOVA = 0;
  }

  // Reads `in` as the rest of a project after its [[Mantel]] line, which
  // the project reader counted as line `lineNumber_`.
  bool read(std::istream& in, const cleaner* prepared = nullptr) {
    // The line counter, the line buffer and the six key flags are filled in by the call and stay
    // in the fixture afterwards. With no cleaner given, external files are looked for under the
    // project folder or at the path as written.
    return mantel_->NewOpenMantel(in, profile_, lineNumber_, line_, keys_.matrixSize, keys_.yMatrix,
                                 keys_.matrixNumber, keys_.yMatrixLabels, keys_.distMatMantel,
                                 keys_.usedYMatrixLabels, prepared);
  }
  bool read_text(const std::string& text) {
    std::ifstream in = stream_of(text);
    return read(in);
  }
  bool read_fixture(const std::string& name) {
    // Binary mode keeps carriage returns in the stream on every platform, which the CRLF fixture
    // depends on.
    std::ifstream in(kData + name, std::ios::binary);
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // bool cannot do.
    EXPECT_TRUE(in.is_open()) << name;
    return read(in);
  }

  // Starts the log afresh between two reads of one test, so that a message from the first cannot
  // satisfy a check on the second. Tests that compare the whole log text after this call rely on
  // neither the older lines nor the word reset showing up in it.
  void fresh_log() {
    E.init_log_file(my_string(log_.string().c_str()), false);
    E.error(ERROR, "reset", -1);
  }

  // profile_ points at this member, so a change made here is what the next read sees, also after
  // the Mantel object has been replaced.
  settings run_;
  ProfileSettings profile_;
  // An optional allows emplace() to destroy the object and build a new one in place, which gives
  // each case of a loop a start without leftovers.
  std::optional<Mantel> mantel_{std::in_place};
  // These flags are not cleared when mantel_ is replaced. A test that looks at them does so after
  // a single read.
  MantelKeysFound keys_;
  // Keeps counting over several reads in one test. It has to be set back to 0 where the expected
  // message contains a line number.
  int lineNumber_ = 0;
  my_string line_;
};

// Pieces of a section, one line each unless said otherwise.
const std::string kSize = "MatrixSize=3\n";
const std::string kTwo = "MatrixNumber=2\n";
const std::string kFst = "YMatrix=\"fst\"\n";
const std::string kLabels = "YMatrixLabels={\"p1\" \"p2\" \"p3\"}\n";
const std::string kUsed = "UsedYMatrixLabels={\"p1\" \"p2\" \"p3\"}\n";
const std::string kBlock = "DistMatMantel={\n0\n1 0\n2 3 0\n}\n";  // five lines
const std::string kSection = kSize + kTwo + kFst + kLabels + kUsed + kBlock;

// ---------------------------------------------------------------------------
// Sections that are read.

TEST_F(MantelTest, ReadsASectionWithAComputedY) {
  // A start other than 0 shows that the reader continues the project's count instead of restarting
  // it: 40 plus the 12 lines it takes from the fixture gives 52.
  lineNumber_ = 40;
  ASSERT_TRUE(read_fixture("fst_section.txt")) << log_text();
  EXPECT_EQ(lineNumber_, 52);
  EXPECT_EQ(mantel_->matrixSize, 3);
  EXPECT_EQ(mantel_->matrixNumber, 2);
  // The computed Y counts as one of the matrices, so a single block in the section brings the
  // count to the announced 2.
  EXPECT_EQ(mantel_->matricesDefined, 2);
  EXPECT_EQ(mantel_->yMatrixType.str(), "fst");
  // A Y that is computed from the data needs the AMOVA distance matrix, so reading the type
  // switches that computation on in the shared settings.
  EXPECT_EQ(run_.ComputeDistanceMatrixAMOVA, 1);
  // The row labels are absent until their key is read, so this must hold before the next line
  // dereferences them.
  ASSERT_TRUE(mantel_->yMatrixLabels);
  EXPECT_EQ(texts(*mantel_->yMatrixLabels), kPops);
  EXPECT_EQ(texts(mantel_->usedYMatrixLabels), kPops);
  EXPECT_EQ(cells(mantel_->x1), kGeo);
  EXPECT_EQ(mantel_->y.dim, 0);  // Y is computed, not read
  EXPECT_EQ(mantel_->profile.Title.str(), "mantel project");
  EXPECT_EQ(mantel_->profile.runSettings, &run_);

  // Each of the six keys present in the section has raised its own flag, which is what
  // report_missing() goes by.
  for (bool flag : {keys_.matrixSize, keys_.yMatrix, keys_.matrixNumber, keys_.yMatrixLabels,
                    keys_.distMatMantel, keys_.usedYMatrixLabels})
    EXPECT_TRUE(flag);
  EXPECT_EQ(keys_.report_missing(), 0);

  const std::string log = log_text();
  EXPECT_NE(log.find("\t\tReading Mantel distance matrix ...\n\t\tdone ! ("), std::string::npos) << log;
  EXPECT_EQ(log.find("#["), std::string::npos) << log;  // no numbered message
}

TEST_F(MantelTest, ReadsACustomYAsTheFirstBlock) {
  ASSERT_TRUE(read_fixture("custom_section.txt")) << log_text();
  EXPECT_EQ(lineNumber_, 17);
  EXPECT_EQ(mantel_->yMatrixType.str(), "custom");
  // With a custom Y nothing is counted in advance: the two blocks alone make up the 2. The first
  // goes to y and the second to x1.
  EXPECT_EQ(mantel_->matricesDefined, 2);
  // A Y given in the file asks for no computation, so the flag keeps the 0 from SetUp.
  EXPECT_EQ(run_.ComputeDistanceMatrixAMOVA, 0);
  EXPECT_EQ(texts(*mantel_->yMatrixLabels), (std::vector<std::string>{"north", "centre", "south"}));
  // The used labels keep their own order.
  EXPECT_EQ(texts(mantel_->usedYMatrixLabels), (std::vector<std::string>{"south", "north", "centre"}));
  EXPECT_EQ(cells(mantel_->y), (std::vector<double>{0, 0.1, 0, 0.2, 0.3, 0}));
  EXPECT_EQ(cells(mantel_->x1), (std::vector<double>{0, 5, 0, 7, 9, 0}));
}

// The expectations are those of the plain fixture, so line endings, tabs and comments must leave
// no trace in labels or values.
TEST_F(MantelTest, CarriageReturnsTabsAndCommentsReadAsPlainLines) {
  ASSERT_TRUE(read_fixture("crlf_section.txt")) << log_text();
  EXPECT_EQ(texts(*mantel_->yMatrixLabels), kPops);
  EXPECT_EQ(cells(mantel_->x1), kGeo);
}

TEST_F(MantelTest, AcceptedVariants) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Every variant has to give the same matrix and the number 2. MatrixNumber=2.7 is cut to 2. With
  // the matrix number last, the section still passes because the number of blocks is compared with
  // it after all lines have been read.
  const std::vector<Case> cases = {
      {"number cut to its integer part", kSize + "MatrixNumber=2.7\n" + kFst + kLabels + kUsed + kBlock},
      {"brace on its own line before the labels",
       kSize + kTwo + kFst + "YMatrixLabels=\n{ \"p1\" \"p2\" \"p3\" }\n" + kUsed + kBlock},
      {"bare and single-quoted labels",
       kSize + kTwo + kFst + "YMatrixLabels={p1 p2 'x'}\nUsedYMatrixLabels={p1 'x' p2}\n" + kBlock},
      {"repeated labels", kSize + kTwo + kFst + "YMatrixLabels={\"p1\" \"p1\" \"p3\"}\n" +
                              "UsedYMatrixLabels={\"p1\" \"p1\" \"p3\"}\n" + kBlock},
      {"matrix number last", kSize + kFst + kLabels + kUsed + kBlock + kTwo},
      {"key spelt in any case", "matrixsize=3\nMATRIXNUMBER=2\nymatrix=\"fst\"\n" + kLabels + kUsed +
                                    "distmatmantel={\n0\n1 0\n2 3 0\n}\n"},
      {"unknown lines ignored", "Comment=nothing\n" + kSection + "trailing words\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new object, the matrix and labels of the case before could satisfy the checks
    // below.
    mantel_.emplace();
    fresh_log();
    EXPECT_TRUE(read_text(c.text)) << log_text();
    EXPECT_EQ(mantel_->matrixNumber, 2);
    EXPECT_EQ(cells(mantel_->x1), (std::vector<double>{0, 1, 0, 2, 3, 0}));
    // Repeated labels are kept and not merged: "p1" "p1" "p3" still counts as three.
    EXPECT_EQ(mantel_->usedYMatrixLabels.count(), 3);
  }
}

// The value is lowered before it is compared and stored, so LOG_FST is kept as log_fst.
TEST_F(MantelTest, YTypeIsMatchedInLowerCase) {
  ASSERT_TRUE(read_text(kSize + kTwo + "YMatrix=\"LOG_FST\"\n" + kLabels + kUsed + kBlock)) << log_text();
  EXPECT_EQ(mantel_->yMatrixType.str(), "log_fst");
  EXPECT_EQ(run_.ComputeDistanceMatrixAMOVA, 1);

  // Without quotes the value is the text after '=', after the quote warning.
  mantel_.emplace();
  fresh_log();
  ASSERT_TRUE(read_text(kSize + kTwo + "YMatrix=nm\n" + kLabels + kUsed + kBlock)) << log_text();
  EXPECT_EQ(mantel_->yMatrixType.str(), "nm");
  // The missing quotes leave a numbered message in the log, yet the read succeeds. A numbered
  // message alone does not mean that the section was rejected.
  EXPECT_TRUE(logged("readStringContent(...)", 190));
}

TEST_F(MantelTest, WithoutYMatrixTheComputedYIsTheDefault) {
  ASSERT_TRUE(read_text(kSize + kTwo + kLabels + kUsed + kBlock)) << log_text();
  EXPECT_FALSE(keys_.yMatrix);
  EXPECT_EQ(mantel_->yMatrixType.str(), "fst");
  // The default type counts like a written one: one computed Y plus one block.
  EXPECT_EQ(mantel_->matricesDefined, 2);
  EXPECT_EQ(run_.ComputeDistanceMatrixAMOVA, 1);
  EXPECT_EQ(cells(mantel_->x1), (std::vector<double>{0, 1, 0, 2, 3, 0}));
  EXPECT_EQ(mantel_->y.dim, 0);
}

TEST_F(MantelTest, RowWarningsLeaveTheReadingGoing) {
  // The first row has one value too many, and the last row carries the closing brace on its own
  // line. Both are accepted. The extra 9 is dropped, so the next row still starts with its own
  // first value.
  ASSERT_TRUE(read_text(kSize + kTwo + kFst + kLabels + kUsed + "DistMatMantel={\n0 9\n1 0\n2 3 0 }\n"))
      << log_text();
  EXPECT_EQ(cells(mantel_->x1), (std::vector<double>{0, 1, 0, 2, 3, 0}));
  EXPECT_TRUE(log_has("\tWarning:  Too many distances are defined on line 7(2 instead of 1)\n"));
  EXPECT_TRUE(logged("Mantel::newReadmatrixData()", 15));
}

TEST_F(MantelTest, WithoutUsedLabelsAllRowLabelsAreUsed) {
  ASSERT_TRUE(read_text(kSize + kTwo + kFst + kLabels + kBlock)) << log_text();
  EXPECT_TRUE(log_has("\tWarning: Section UsedYMatrixLabels not found. We shall assume that all labels "
                      "previously defined in section YMatrixLabels are valid\n"));
  EXPECT_EQ(texts(mantel_->usedYMatrixLabels), (std::vector<std::string>{"p1", "p2", "p3"}));
  // The project reader still rejects the project for the missing key.
  fresh_log();
  // The result is the number of missing keys. The flag for the used labels stays false although
  // the reader filled the list itself.
  EXPECT_EQ(keys_.report_missing(), 1);
  EXPECT_EQ(log_text(), "\tKeyword \"UsedYMatrixLabels\" not found in Mantel section. Undefined matrix "
                        "labels to be used for Mantel test. Check your project file.\n");
}

TEST_F(MantelTest, LowerCaseExternIsReadInline) {
  // The keyword EXTERN is matched in capitals. In lower case the rest of the line is searched for
  // the opening brace, and the quoted name is ignored: this test creates no geo.txt, yet the read
  // succeeds.
  ASSERT_TRUE(read_text(kSize + kTwo + kFst + kLabels + kUsed +
                        "DistMatMantel=extern \"geo.txt\" {\n0\n1 0\n2 3 0\n}\n"))
      << log_text();
  EXPECT_EQ(cells(mantel_->x1), (std::vector<double>{0, 1, 0, 2, 3, 0}));
}

TEST_F(MantelTest, LabelsWithoutEqualSignStayEmpty) {
  // The list is dropped with a warning; no label can then be used.
  EXPECT_FALSE(read_text(kSize + kTwo + kFst + "YMatrixLabels {\"p1\" \"p2\" \"p3\"}\n" + kUsed + kBlock));
  EXPECT_TRUE(logged("checkForPresenceOfEqualSign(...)", 188));
  ASSERT_TRUE(mantel_->yMatrixLabels);
  // The list exists but is empty, so the check that the row labels came first passes. The section
  // then fails on the first used label, which is not found among the rows, hence message 201 and
  // not the 197 for a wrong key order.
  EXPECT_TRUE(mantel_->yMatrixLabels->empty());
  EXPECT_TRUE(logged("Mantel::NewReadMantel()", 201));
}

// ---------------------------------------------------------------------------
// EXTERN matrices.

TEST_F(MantelTest, ExternMatricesReadTheCleanedCopies) {
  // The files are copied to the test's own folder because the originals are deleted further down.
  for (const char* name : {"project.vlp", "geo.txt", "env.txt"})
    fs::copy_file(kData + name, dir_ / name);
  cleaner clean;
  // The cleaner must have run before the project is opened, since the path of the cleaned copy is
  // asked from it.
  ASSERT_EQ(clean.execute(' ', (dir_ / "project.vlp").string().c_str()), 1);

  // The project reader stands on the [[Mantel]] line of the cleaned copy.
  std::ifstream project(clean.get_clean_proj(), std::ios::binary);
  // Advances both the stream and the counter to the section header, the state in which the project
  // reader hands over to the Mantel reader.
  for (std::string text; std::getline(project, text);) {
    ++lineNumber_;
    if (text.find("[[Mantel]]") != std::string::npos) break;
  }
  const int mantelLine = lineNumber_;
  // The originals are gone: only the copies can be read.
  fs::remove(dir_ / "geo.txt");
  fs::remove(dir_ / "env.txt");

  ASSERT_TRUE(read(project, &clean)) << log_text();
  // The seven lines of the section and the empty line that ends the copy;
  // the lines of the external files are not the project's.
  EXPECT_EQ(lineNumber_, mantelLine + 8);
  EXPECT_EQ(mantel_->yMatrixType.str(), "log_fst");
  // Two external blocks and the computed log_fst Y make three.
  EXPECT_EQ(mantel_->matricesDefined, 3);
  EXPECT_EQ(cells(mantel_->x1), kGeo);
  EXPECT_EQ(cells(mantel_->x2), (std::vector<double>{0, 1.5, 0, 2.5, 3.5, 0}));
  // The log names the path of the cleaned copy, which confirms that the name in the project was
  // mapped by the cleaner and not joined to the project folder.
  EXPECT_TRUE(log_has("\tReading Distance Matrix in external file \"" +
                      std::string(clean.cleaned_path_of("geo.txt")) + "\"\n"));
  EXPECT_TRUE(logged("Project::newOpen()", 17));
}

TEST_F(MantelTest, ExternNamesLieInTheProjectFolder) {
  fs::copy_file(kData + "geo.txt", dir_ / "geo.txt");
  // The folder ends in a slash because the file name is appended to it.
  run_.project_dir = my_string((dir_.string() + "/").c_str());
  // The original, not cleaned, reads as the cleaned copy does.
  ASSERT_TRUE(read_text(kSize + kTwo + kFst + kLabels + kUsed + "DistMatMantel=EXTERN \"geo.txt\"\n"))
      << log_text();
  EXPECT_EQ(cells(mantel_->x1), kGeo);
  // The section has six lines. The rows of the external file do not move the project's counter.
  EXPECT_EQ(lineNumber_, 6);

  // A name from the root is used as it stands.
  mantel_.emplace();
  // A folder that does not hold the file would make the read fail if it were still put in front of
  // an absolute name.
  run_.project_dir = "/nowhere/";
  const std::string absolute = (dir_ / "geo.txt").string();
  ASSERT_TRUE(read_text(kSize + kTwo + kFst + kLabels + kUsed + "DistMatMantel=EXTERN \"" + absolute +
                        "\"\n"))
      << log_text();
  EXPECT_EQ(cells(mantel_->x1), kGeo);
}

// ---------------------------------------------------------------------------
// Rejected sections: the log line, then the numbered message.

struct Rejection {
  const char* name;
  std::string text;
  // Many of these texts contain a line number, which counts from the start of the case's own text.
  std::string detail;  // a line of the log
  // One number can stand for several causes, for example 197 for a missing equal sign as well as
  // for keys in the wrong order. That is why the detail is checked as well.
  int msgNo;
  const char* where = "Mantel::NewReadMantel()";
};

const std::string kRows3 = "0\n1 0\n2 3 0\n";

const std::vector<Rejection> kRejections = {
    // MatrixSize
    {"size too small", "MatrixSize=2\n",
     "\tInvalid value assigned to MatrixSize on line 1. Value of MatrixSize needs to be at least 3. "
     "Aborting reading project.\n",
     15},
    {"size not a number", "MatrixSize=three\n",
     "Bad value (\"0\") assigned to MatrixSize on line 1. Aborting reading project.\n", 14},
    {"size with trailing text", kTwo + "MatrixSize=3x\n",
     "Bad value (\"3\") assigned to MatrixSize on line 2. Aborting reading project.\n", 14},
    {"size without equal sign", "MatrixSize 3\n",
     "\tMissing '=' sign after keyword \"MatrixSize\" on line 1. Aborting reading project.\n", 197},
    {"size no int holds", "MatrixSize=3e9\n",
     "\tInvalid value assigned to MatrixSize on line 1. Value of MatrixSize needs to be at most "
     "2147483647. Aborting reading project.\n",
     15},
    // MatrixNumber
    {"number too large", "MatrixNumber=4\n",
     "Invalid value (4) assigned to MatrixNumber on line 1. Value needs to be either 2 or 3. Aborting "
     "reading project.\n",
     199, "Mantel::read_id_content()"},
    {"number just above 3", "MatrixNumber=3.5\n",
     "Invalid value (3) assigned to MatrixNumber on line 1. Value needs to be either 2 or 3. Aborting "
     "reading project.\n",
     199, "Mantel::read_id_content()"},
    {"number too small", "MatrixNumber=1\n",
     "Invalid value (1) assigned to MatrixNumber on line 1. Value needs to be either 2 or 3. Aborting "
     "reading project.\n",
     199, "Mantel::read_id_content()"},
    {"number not a number", "MatrixNumber=two\n",
     "Bad value (\"0\") assigned to MatrixNumber on line 1. Aborting reading project.\n", 198},
    {"number without equal sign", "MatrixNumber 2\n",
     "\tMissing '=' sign after keyword \"MatrixNumber\" on line 1. Aborting reading project.\n", 199},
    // YMatrix
    {"unknown Y type", kSize + "YMatrix=\"fst2\"\n",
     "\tInvalid YMatrix type (\"fst2\")defined on line 2. Aborting reading project.\n", 59},
    {"empty Y type", "YMatrix=\"\"\n",
     "\tProject file, Line #1 : Invalid value ('\") assigned to keyword \"YMatrix\"\n", 197},
    {"Y type after a blank", "YMatrix = fst\n",
     "\tInvalid YMatrix type (\" fst\")defined on line 1. Aborting reading project.\n", 59},
    {"Y type without equal sign", "YMatrix \"fst\"\n",
     "\tMissing '=' sign after keyword \"YMatrix\" on line 1. Aborting reading project.\n", 197},
    // Order of the keys
    {"row labels before the size", kLabels,
     "\tKeyword YMatrixLabels found on line 1 before MatrixSize has been defined. Abort reading "
     "matrix.\n",
     197},
    {"used labels before the size", kUsed,
     "\tKeyword UsedYMatrixLabels found on line 1 before MatrixSize has been defined. Abort reading "
     "matrix.\n",
     197},
    {"used labels before the row labels", kSize + kUsed,
     "\tKeyword UsedYMatrixLabels found on line 2 before YMatrixLabels has been defined. Abort "
     "reading matrix.\n",
     197},
    {"a second size drops the row labels", kSize + kLabels + "MatrixSize=4\n" + kUsed,
     "\tKeyword UsedYMatrixLabels found on line 4 before YMatrixLabels has been defined. Abort "
     "reading matrix.\n",
     197},
    {"matrix before the size", kFst + kBlock,
     "\tKeyword DistMatMantel found on line 2 before MatrixSize has been defined. Abort reading "
     "matrix.\n",
     197},
    // YMatrixLabels
    {"too many row labels", kSize + "YMatrixLabels={\"p1\" \"p2\"\n\"p3\" \"p4\"}\n",
     "\tToo many labels found on line 3. Check YMatrixLabels definition. Abort reading project.\n", 12},
    {"too few row labels", kSize + "YMatrixLabels={\"p1\" \"p2\"}\n",
     "\tInsufficient number of labels defined in YMatrixLabels section (2 instead of 3). Aborting "
     "reading project\n",
     12},
    {"labels separated by commas", kSize + "YMatrixLabels={\"p1\", \"p2\", \"p3\"}\n",
     "\tInsufficient number of labels defined in YMatrixLabels section (1 instead of 3). Aborting "
     "reading project\n",
     12},
    {"row labels run into the matrix", kSize + "YMatrixLabels={\"p1\" \"p2\" \"p3\"\n" + kBlock,
     "\tMissing closing brace in YMatrixLabels definition. Aborting reading project.\n", 12},
    {"row labels run into the used labels",
     kSize + "YMatrixLabels={\"p1\" \"p2\" \"p3\"\n" + "UsedYMatrixLabels=\"p1\"\n",
     "\tMissing closing brace in YMatrixLabels definition. Aborting reading project.\n", 12},
    {"row labels end at the end of the file", kSize + "YMatrixLabels={\"p1\" \"p2\"\n\"p3\"\n",
     "\tMissing closing brace in YMatrixLabels definition. Aborting reading project.\n", 12},
    {"row labels without opening brace", kSize + "YMatrixLabels=\n\"p1\" \"p2\" \"p3\"\n}\n",
     "\tMissing opening brace in YMatrixLabels definition. Aborting reading project\n", 12},
    {"closing brace before the opening one", kSize + "YMatrixLabels=\n} {\"p1\" \"p2\" \"p3\"\n",
     "\tMissing opening brace in YMatrixLabels definition. Aborting reading project\n", 12},
    {"row labels closed on a matrix line without opening", kSize + "YMatrixLabels=\nDistMatMantel }\n",
     "\tMissing opening brace in YMatrixLabels definition. Aborting reading project\n", 12},
    {"labels of a key line without brace are not read", kSize + "YMatrixLabels=\"p1\" \"p2\" \"p3\"}\n",
     "\tInsufficient number of labels defined in YMatrixLabels section (0 instead of 3). Aborting "
     "reading project\n",
     12},
    // UsedYMatrixLabels
    {"used label not among the rows", kSize + kLabels + "UsedYMatrixLabels={\"p1\" \"p4\" \"p3\"}\n",
     "\tLabel \"p4\" defined on line UsedYMatrixLabels={\"p1\" \"p4\" \"p3\"} has not been defined "
     "previously in YMatrixLabels section. Aborting reading project.\n",
     201},
    {"used label not among the rows on a later line",
     kSize + kLabels + "UsedYMatrixLabels={\"p1\"\n  \"P2\" }\n",
     "\tLabel \"P2\" defined on line   \"P2\" } has not been defined previously in YMatrixLabels "
     "section. Aborting reading project.\n",
     201},
    {"too many used labels", kSize + kLabels + "UsedYMatrixLabels={\"p1\" \"p2\" \"p3\" \"p1\"}\n",
     "\tToo many labels found on line 3. Check UsedYMatrixLabels definition. Abort reading project.\n",
     12},
    {"too few used labels", kSize + kLabels + "UsedYMatrixLabels={\"p1\" \"p2\"}\n",
     "\tToo few labels (2) defined in UsedYMatrixLabels section. Aborting reading project.\n", 30},
    {"used labels without equal sign", kSize + kLabels + "UsedYMatrixLabels {\"p1\" \"p2\" \"p3\"}\n",
     "\tToo few labels (0) defined in UsedYMatrixLabels section. Aborting reading project.\n", 30},
    {"used labels without opening brace", kSize + kLabels + "UsedYMatrixLabels=\n\"p1\" \"p2\" \"p3\" }\n",
     "\tMissing opening brace in UsedYMatrixLabels definition. Aborting reading project\n", 12},
    {"used labels end at the end of the file", kSize + kLabels + "UsedYMatrixLabels={\"p1\" \"p2\"\n",
     "\tMissing closing brace in UsedYMatrixLabels definition. Aborting reading project.\n", 12},
    // Matrix blocks
    {"value that is no number", kSize + "DistMatMantel={\n0\n1 x\n",
     "\tBad value (\"x\") for distance #2 on line 4. Aborting reading distance matrix.\n", 13,
     "Mantel::newReadmatrixData()"},
    {"value above the largest double", kSize + "DistMatMantel={\n0\n1e999 0\n",
     "\tBad value (\"1e999\") for distance #1 on line 4. Aborting reading distance matrix.\n", 13,
     "Mantel::newReadmatrixData()"},
    {"row one value short", kSize + "DistMatMantel={\n0\n1 0\n2 3\n}\n",
     "\tUnable to read distance #3 on line 5. Aborting reading distance matrix.\n", 13,
     "Mantel::newReadmatrixData()"},
    {"empty line inside a block", kSize + "DistMatMantel={\n0\n\n1 0\n2 3 0\n}\n",
     "\tUnable to read distance #1 on line 4. Aborting reading distance matrix.\n", 13,
     "Mantel::newReadmatrixData()"},
    {"file ends inside a block", kSize + "DistMatMantel={\n0\n1 0\n",
     "\tInvalid dimension for distance matrix: 3 rows were expected, but only 2 were found. Aborting "
     "reading project.\n",
     13, "Mantel::newReadmatrixData()"},
    {"block without closing brace", kSize + kTwo + "DistMatMantel={\n" + kRows3 + "\n",
     "\tNo closing brace in distance matrix definition up to line 7. Aborting reading project.\n", 21,
     "Mantel::newReadmatrixData()"},
    {"extern file missing", kSize + "DistMatMantel=EXTERN \"no_such_file.txt\"\n",
     "\tWarning: External file \"no_such_file.txt\" listed on line 2 cannot be open. Check that it "
     "exists. Aborting reading project\n",
     200, "Project::newOpen()"},
    {"extern without quoted name", kSize + "DistMatMantel=EXTERN geo.txt\n",
     "\tNo file name given for the external distance matrix on line 2. Aborting reading project.\n",
     20},
    // Number of matrices
    {"one matrix short", kSize + "MatrixNumber=3\n" + kFst + kLabels + kUsed + kBlock,
     "\tUnexpected number of matrices defined (2 instead of 3). Aborting reading project.\n", 186},
    {"a fourth block", kSize + "MatrixNumber=3\n" + kFst + kLabels + kUsed + kBlock + kBlock + kBlock,
     "\tUnexpected number of matrices defined (4 instead of 3). Aborting reading project.\n", 186},
    {"custom Y after the blocks", kSize + kTwo + kLabels + kUsed + kBlock + "YMatrix=\"custom\"\n",
     "\tUnexpected number of matrices defined (0 instead of 2). Aborting reading project.\n", 186},
    {"no matrix number", kSize + kFst + kLabels + kUsed + kBlock,
     "\tUnexpected number of matrices defined (2 instead of 0). Aborting reading project.\n", 186},
};

TEST_F(MantelTest, RejectedSections) {
  for (const Rejection& r : kRejections) {
    SCOPED_TRACE(r.name);
    mantel_.emplace();
    fresh_log();
    // The expected messages name lines of each text, so the count has to start over for every
    // case.
    lineNumber_ = 0;
    EXPECT_FALSE(read_text(r.text));
    EXPECT_TRUE(log_has(r.detail)) << log_text();
    // The text and the numbered message are separate entries in the log. Both are required, so a
    // section refused for another reason does not pass.
    EXPECT_TRUE(logged(r.where, r.msgNo)) << log_text();
  }
}

TEST_F(MantelTest, FailedBlockNamesTheSection) {
  EXPECT_FALSE(read_text(kSize + "DistMatMantel={\n0\n1 x\n"));
  EXPECT_TRUE(log_has("\t\tReading Mantel distance matrix ...\n"));
  EXPECT_TRUE(log_has("\t\tProblems in reading DisMatMantel section... aborting reading  project file.\n"));
  // What was stored before the failure stays.
  EXPECT_EQ(mantel_->x1.dim, 1);
}

// The matrix and the label list grow with what is found in the file, and the declared size is
// compared at the end. The value 2000000000 lies below the largest int, so it passes the range
// check on MatrixSize and reaches this code.
TEST_F(MantelTest, DeclaredSizesAreNotAllocatedBeforeTheData) {
  // Two thousand million rows cannot be had; neither are they asked for.
  EXPECT_FALSE(read_text("MatrixSize=2000000000\nDistMatMantel={\n" + kRows3));
  EXPECT_TRUE(log_has("\tInvalid dimension for distance matrix: 2000000000 rows were expected, but "
                      "only 3 were found. Aborting reading project.\n"))
      << log_text();
  // The dimension follows the three rows present, not the declared size.
  EXPECT_EQ(mantel_->x1.dim, 3);

  mantel_.emplace();
  fresh_log();
  EXPECT_FALSE(read_text("MatrixSize=2000000000\n" + kLabels));
  // Just the part with the two counts is looked for: the list held three labels when it closed.
  EXPECT_TRUE(log_has("(3 instead of 2000000000)"));
}

// ---------------------------------------------------------------------------
// The project reader's checks around the section.

TEST_F(MantelTest, SectionNeedsSamplesBeforeIt) {
  // The first argument tells whether the samples section was found, the second how many samples it
  // defined. Both must be satisfied, and a section that is allowed writes nothing to the log.
  EXPECT_TRUE(mantel_section_allowed(true, 2));
  EXPECT_EQ(log_text(), "");

  EXPECT_FALSE(mantel_section_allowed(false, 0));
  EXPECT_TRUE(log_has("[MANTEL] section defined before the [SAMPLES] section. Aborting reading project\n"));
  fresh_log();
  // The samples section is there but holds no sample, which gives a different text from the case
  // of a missing section.
  EXPECT_FALSE(mantel_section_allowed(true, 0));
  EXPECT_TRUE(log_has("No samples were defined before the [MANTEL] section. Aborting reading project\n"));
  EXPECT_TRUE(logged("Project::open()", 196));
}

TEST_F(MantelTest, MissingKeysAreListedInOrder) {
  MantelKeysFound none;
  // Six flags exist but five keys are reported. YMatrix is left out because a section without it
  // falls back to fst.
  EXPECT_EQ(none.report_missing(), 5);
  // The whole text is compared, so the order of the messages and the absence of anything else are
  // part of the check.
  EXPECT_EQ(log_text(),
            "\tKeyword \"MatrixSize\" not found in Mantel section. Undefined size of matrices to be read. "
            "Check your project file.\n"
            "\tKeyword \"MatrixNumber\" not found in Mantel section. Undefined number of matrices to be "
            "read. Check your project file.\n"
            "\tKeyword \"YMatrixLabels\" not found in Mantel section. Undefined matrix labels. Check your "
            "project file.\n"
            "\tKeyword \"DistMatMantel\" not found in Mantel section. Undefined matrix data. Check your "
            "project file.\n"
            "\tKeyword \"UsedYMatrixLabels\" not found in Mantel section. Undefined matrix labels to be "
            "used for Mantel test. Check your project file.\n");
}

// ---------------------------------------------------------------------------
// The object.

TEST_F(MantelTest, StartsEmpty) {
  Mantel m;
  EXPECT_EQ(m.matrixSize, 0);
  EXPECT_EQ(m.matrixNumber, 0);
  EXPECT_EQ(m.matricesDefined, 0);
  EXPECT_EQ(m.numPermutations, 0);
  EXPECT_EQ(m.yMatrixType.str(), "fst");
  // This count has to agree with the number of names in the list checked next. A new Y type
  // changes both.
  EXPECT_EQ(m.numYTypes, 6);
  EXPECT_EQ(texts(m.yTypeNames), (std::vector<std::string>{"fst", "log_fst", "slatkinlinearfst",
                                                           "log_slatkinlinearfst", "nm", "custom"}));
  EXPECT_FALSE(m.yMatrixLabels);
  EXPECT_EQ(m.usedYMatrixLabels.count(), 0);
  EXPECT_EQ(m.x1.dim, 0);
  EXPECT_EQ(m.profile.runSettings, nullptr);

  // Giving a size sets the dimension of all three matrices at once, while the default object
  // starts them at 0.
  Mantel sized(4);
  EXPECT_EQ(sized.x1.dim, 4);
  EXPECT_EQ(sized.x2.dim, 4);
  EXPECT_EQ(sized.y.dim, 4);
}

TEST_F(MantelTest, ResetAndCopy) {
  ASSERT_TRUE(read_fixture("custom_section.txt"));
  // The custom section fills the type, the labels and two matrices, so each copied part has a
  // value that differs from a new object's.
  Mantel copy(*mantel_);
  EXPECT_EQ(copy.yMatrixType.str(), "custom");
  EXPECT_EQ(copy.matrixSize, 3);
  EXPECT_EQ(texts(*copy.yMatrixLabels), texts(*mantel_->yMatrixLabels));
  EXPECT_EQ(cells(copy.y), cells(mantel_->y));
  EXPECT_EQ(cells(copy.x1), cells(mantel_->x1));
  EXPECT_EQ(copy.profile.Title.str(), "mantel project");
  // Not part of a copy: the counts and the used labels.
  EXPECT_EQ(copy.matrixNumber, 0);
  EXPECT_EQ(copy.matricesDefined, 0);
  EXPECT_EQ(copy.usedYMatrixLabels.count(), 0);

  // Set by hand so that the reset has something to clear.
  mantel_->x1.uniform = 1;
  mantel_->reset();
  EXPECT_EQ(mantel_->matrixSize, 0);
  EXPECT_EQ(mantel_->yMatrixType.str(), "fst");
  EXPECT_FALSE(mantel_->yMatrixLabels);
  EXPECT_EQ(mantel_->x1.uniform, 0);
  // The reset writes zeros but keeps the dimension: three rows still give six cells, although
  // matrixSize is back at 0. Code that uses the matrix after a reset must not expect it to be
  // empty.
  EXPECT_EQ(cells(mantel_->x1), (std::vector<double>(6, 0.0)));
  EXPECT_EQ(mantel_->matrixNumber, 0);
  EXPECT_EQ(mantel_->matricesDefined, 0);
}

TEST_F(MantelTest, ListingWriter) {
  // An object that has read nothing produces no output at all, not even the heading.
  std::ostringstream empty;
  empty << *mantel_;
  EXPECT_EQ(empty.str(), "");

  // The label with an ampersand shows that the listing escapes it as an entity, while the object
  // keeps the label as it was read.
  ASSERT_TRUE(read_text(kSize + kTwo + kFst + "YMatrixLabels={\"a&b\" \"p2\" \"p3\"}\n" +
                        "UsedYMatrixLabels={\"a&b\" \"p2\" \"p3\"}\n" + kBlock));
  std::ostringstream os;
  os << *mantel_;
  // Values are written with five decimals in a field ten wide, so 0 becomes three blanks and
  // 0.00000. Each row stops at its diagonal cell.
  EXPECT_EQ(os.str(),
            "\t[[DistanceMatrix]]\n\n\t\tYMatrix= \"fst\"\n\t\tMatrixSize= 3\n\t\tLabelPosition=LINE\n"
            "\t\tMatrixData={\n\"a&amp;b\" \"p2\" \"p3\" \n"
            "   0.00000\n   1.00000   0.00000\n   2.00000   3.00000   0.00000"
            "\n\t\t}\n");

  fresh_log();
  // This object gets a size and the uniform mark but no labels from the test. The writer then
  // prints the sentence on the conventional FST matrix and also leaves message 11 in the log.
  Mantel bare(3);
  bare.matrixSize = 3;
  bare.x1.uniform = 1;
  std::ostringstream uniform;
  uniform << bare;
  EXPECT_NE(uniform.str().find("\nConventional FST Matrix: Dij=1 if i!=j and O else:\n"), std::string::npos);
  EXPECT_TRUE(logged("operator <<(ostream& os, Mantel& DM)", 11));
}

// ---------------------------------------------------------------------------
// Older token format.

TEST_F(MantelTest, TokenReaderReadsInlineAndExternBlocks) {
  run_.project_dir = my_string(kData.c_str());
  // get_settings takes no profile, unlike NewOpenMantel, so the settings that hold the project
  // folder must be attached before the call. A new Mantel has a null pointer there.
  mantel_->profile.runSettings = &run_;
  std::ifstream in(kData + "token_section.txt", std::ios::binary);
  ASSERT_TRUE(mantel_->get_settings(in)) << log_text();
  EXPECT_EQ(mantel_->matrixSize, 4);
  EXPECT_EQ(mantel_->yMatrixType.str(), "custom");
  EXPECT_EQ(mantel_->matrixNumber, 2);  // none announced: the number read
  EXPECT_EQ(texts(*mantel_->yMatrixLabels), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Three of the four row labels are used. This reader accepts a shorter list, whereas the newer
  // one refuses two used labels for a size of 3.
  EXPECT_EQ(texts(mantel_->usedYMatrixLabels), (std::vector<std::string>{"a", "b", "c"}));
  // Size 4 gives 4*5/2 = 10 cells. In the wrapped matrix checked next, the first part supplies 0,
  // then 1 0, then 2 3, then 4 5. The second part adds 0 to row 2 and 6 0 to row 3, which results
  // in the same ten cells.
  EXPECT_EQ(cells(mantel_->y), (std::vector<double>{0, 1, 0, 2, 3, 0, 4, 5, 6, 0}));
  // Wrapped: columns 0-1 of every row, then columns 2-3 from row 2 on.
  EXPECT_EQ(cells(mantel_->x1), (std::vector<double>{0, 1, 0, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_TRUE(logged("Mantel::read_id_content()", 17));
  // The stream is left at the next section.
  std::string rest;
  // Leading white space is skipped first, so the check does not depend on how many empty lines
  // were consumed. The header itself must still be unread for the code that handles the next
  // section.
  std::getline(in >> std::ws, rest);
  EXPECT_EQ(rest, "[[Structure]]");
}

TEST_F(MantelTest, TokenReaderRejections) {
  const std::string size = "MatrixSize= 3\n";
  const std::string block = "DistMatMantel= {\n0\n1 0\n2 3 0\n}\n";
  struct Case {
    const char* name;
    std::string text;
    int msgNo;
    const char* where;
  };
  const std::vector<Case> cases = {
      {"size too small", "MatrixSize= 2\n", 15, "Mantel::read_id_content()"},
      {"size not whole", "MatrixSize= 3.5\n", 15, "Mantel::read_id_content()"},
      {"size unreadable", "MatrixSize= x\n", 14, "Mantel::read_id_content()"},
      {"number out of range", "MatrixNumber= 4\n", 15, "Mantel::read_id_content()"},
      {"unknown Y type", "YMatrix= \"fst2\"\n", 59, "Mantel::read_id_content()"},
      {"row label missing", size + "YMatrixLabels= \"a\" \"b\"\n", 11, "Mantel::read_id_content()"},
      {"row labels do not end the line", size + "YMatrixLabels= \"a\" \"b\" \"c\" \"d\"\n", 12,
       "Mantel::read_id_content()"},
      {"used labels without brace", "UsedYMatrixLabels= \"a\"\n", 50, "Mantel::read_id_content()"},
      {"matrix before the size", block, 14, "Mantel::read_id_content()"},
      {"matrix block not closed", size + "DistMatMantel= {\n0\n1 0\n2 3 0\n", 12,
       "Mantel::read_id_content()"},
      {"matrix neither block nor file", size + "DistMatMantel= ;\n", 21, "Mantel::read_id_content()"},
      {"word other than EXTERN", size + "DistMatMantel= FILE \"x.txt\"\n", 19, "Mantel::read_id_content()"},
      {"EXTERN without name", size + "DistMatMantel= EXTERN\n", 20, "Mantel::read_id_content()"},
      {"EXTERN file missing", size + "DistMatMantel= EXTERN \"no_such_file.txt\"\n", 18,
       "Mantel::read_id_content()"},
      {"keyword of another section", "MatrixName= \"m\"\n", 22, "Mantel::read_id_content()"},
      {"failed keyword", "MatrixSize= 2\n", 24, "Mantel::get_settings( ifstream& ifs)"},
      {"count differs from the number", size + "MatrixNumber= 3\nYMatrix= \"fst\"\n" + block, 186,
       "Mantel::get_settings( ifstream& ifs)"},
      {"value that is no number", size + "DistMatMantel= {\n0\n1 x\n2 3 0\n}\n", 13,
       "Mantel::read_MatrixData()->line 2, column 2"},
      {"row with too many values", size + "DistMatMantel= {\n0\n1 0 7\n2 3 0\n}\n", 13,
       "Mantel::read_MatrixData()->Line 2 contains more than 2 distances."},
      {"block ends early", size + "DistMatMantel= {\n0\n1 0\n", 13, "Mantel::read_MatrixData()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mantel_.emplace();
    fresh_log();
    // A string stream is enough here, since get_settings works on any input stream.
    std::istringstream in(c.text);
    EXPECT_FALSE(mantel_->get_settings(in));
    EXPECT_TRUE(logged(c.where, c.msgNo)) << log_text();
  }

  fresh_log();
  // An unknown keyword ends this reader with an error, while the newer reader skips lines it does
  // not know.
  std::istringstream unknown("Bogus= 1\n");
  EXPECT_FALSE(mantel_->get_settings(unknown));
  EXPECT_TRUE(logged("Mantel::get_settings( ifstream& ifs)", 23));
}

TEST_F(MantelTest, ExternalNamesOfTheTokenReader) {
  my_string path;
  // The settings pointer is still null at this point. The name is then returned unchanged and the
  // problem is noted in the log.
  mantel_->build_ext_name(path, "geo.txt");
  EXPECT_EQ(path.str(), "geo.txt");
  EXPECT_TRUE(log_has("Pointer to project dir is not initialized. ERROR\n"));

  run_.project_dir = "/data/project/";
  mantel_->profile.runSettings = &run_;
  mantel_->build_ext_name(path, "geo.txt");
  EXPECT_EQ(path.str(), "/data/project/geo.txt");
  // A name that already contains a slash or a backslash counts as a path and gets no folder in
  // front, even if it is relative. A bare file name is the case that gets the project folder.
  mantel_->build_ext_name(path, "sub/geo.txt");
  EXPECT_EQ(path.str(), "sub/geo.txt");
  mantel_->build_ext_name(path, "sub\\geo.txt");
  EXPECT_EQ(path.str(), "sub\\geo.txt");
}

}  // namespace
