// The mismatch batch files of a run: each header names the columns its lines
// hold, in order, and each expansion fit has its own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The last name in the header, standing over a run of values: each line holds one count per
// difference class from here to its end.
const char* const kClassesColumn = "Mismatch distribution starting from the zero difference class";

// Empty fields between two tabs are kept, so a value stays at the index of its header name; a tab
// at the very end adds no field. "a\t\tb\t" gives "a", "", "b".
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

// The first sample's line of a batch file, its values by the header's names;
// the class counts under kClassesColumn, added up.
std::map<std::string, double> first_line_by_name(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    // The header has to come before the data line; without one, names stays empty and so does the
    // returned map.
    if (line.rfind("file_name\t", 0) == 0) names = fields_of(line);
    if (line.empty() || line[0] != '"') continue;
    const std::vector<std::string> values = fields_of(line);
    std::map<std::string, double> byName;
    // The first two columns are skipped, and the shorter of the two lists ends the loop.
    for (std::size_t i = 2; i < names.size() && i < values.size(); ++i) {
      if (names[i] == kClassesColumn) {
        double pairs = 0.0;
        // Runs over the values, not the names, since the counts outnumber the header from here on.
        for (std::size_t k = i; k < values.size(); ++k) pairs += std::stod(values[k]);
        byName[names[i]] = pairs;
        break;
      }
      // These two columns are left out without being converted, so they don't count towards the
      // size of the map.
      if (names[i] != "Distance" && names[i] != "gamma_a") byName[names[i]] = std::stod(values[i]);
    }
    return byName;
  }
  return {};
}

// The value printed after `label` in the result document, from `from` on.
double printed(const std::string& doc, const std::string& label, std::size_t from) {
  const std::size_t at = doc.find(label, from);
  if (at == std::string::npos) return -99.0;
  // stod skips blanks before the number and stops at the first character after it, so the rest of
  // the document doesn't matter.
  return std::stod(doc.substr(at + label.size()));
}

// Checks each batch file against the result document of the same run: values are looked up by
// header name on one side and by printed label on the other, so a column under the wrong name
// shows up as a mismatch.
TEST(MismatchFiles, EachFitInItsOwnFileUnderNamedColumns) {
  TempDir dir;
  fs::copy_file(fs::path(VS_TEST_DATA_DIR) / ".." / ".." / "examples" / "example.vlp", dir.path() / "example.vlp");
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_K\n");
  // Both spatial fits, the four-parameter one first.
  write_text(dir.file("vel_run.vls"),
             "TaskNumber=4\nXMLOutput=0\nTransitionWeight=1\nTranversionWeight=1\nDeletionWeight=1\n"
             "MismatchDemogExp=1\nMismatchSpatialExp=1\nMismatchSpatialExpNumParams=2\nNumBootExpDem=0\n");
  write_text(dir.file("glbstreams.txt"), "mismatch\n_MISMATCH_\n");
  const Outcome o = run_velsumstat(dir.path(), {"example.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string doc = read_text(dir.file("example.res/example.htm"));
  const std::size_t sudden = doc.find("Parameters estimated under the sudden expansion model:");
  const std::size_t four = doc.find("Parameters of the spatial expansion assuming different deme size");
  const std::size_t three = doc.find("Parameters of the spatial expansion assuming constant deme size");
  ASSERT_NE(sudden, std::string::npos);
  // Also fails when the four-parameter heading is absent, as npos is the largest position.
  ASSERT_LT(four, three);
  // The leading newline ties a label to the start of a line, and the padding up to the colon keeps
  // Theta from matching Theta0 or Theta1.
  const std::string tau = "\nTau                                 : ";
  const std::string theta0 = "\nTheta0                              : ";
  const std::string theta1 = "\nTheta1                              : ";
  const std::string theta = "\nTheta                               : ";
  const std::string migration = "\nM                                   : ";

  // The first sample, 8 gene copies: 28 pairs; mean 33/28, variance 0.892857.
  struct Column {
    const char* name;
    double value;
  };
  // With a constant deme size the document prints one Theta, expected under both theta0 and theta;
  // the four-parameter file takes them from Theta0 and Theta1.
  const std::vector<std::pair<const char*, std::vector<Column>>> files = {
      {"mismatch.sum",
       {{"theta0", printed(doc, theta0, sudden)}, {"tau", printed(doc, tau, sudden)},
        {"theta1", printed(doc, theta1, sudden)}}},
      {"mismatch_sp3.sum",
       {{"theta0", printed(doc, theta, three)}, {"tau", printed(doc, tau, three)},
        {"theta", printed(doc, theta, three)}, {"M", printed(doc, migration, three)}}},
      {"mismatch_sp4.sum",
       {{"theta0", printed(doc, theta0, four)}, {"tau", printed(doc, tau, four)},
        {"theta", printed(doc, theta1, four)}, {"M", printed(doc, migration, four)}}},
  };
  for (const auto& [file, columns] : files) {
    std::map<std::string, double> line = first_line_by_name(read_text(dir.file(file)));
    ASSERT_FALSE(line.empty()) << file;
    // Six entries for the sudden expansion, seven for each spatial fit.
    EXPECT_EQ(line.size(), 3 + columns.size()) << file;  // mean, variance, the fit, the classes
    EXPECT_NEAR(line["mean"], 33.0 / 28.0, 1e-5) << file;
    EXPECT_NEAR(line["variance"], 0.892857, 1e-6) << file;
    for (const Column& c : columns) {
      // Must precede the lookup below, where operator[] would insert 0 for a missing name.
      ASSERT_EQ(line.count(c.name), 1u) << file << " " << c.name;
      EXPECT_NEAR(line[c.name], c.value, 5e-4 + 5e-9 * c.value) << file << " " << c.name;
    }
    // 8 gene copies make 8 x 7 / 2 = 28 pairs, each falling in one class.
    EXPECT_EQ(line[kClassesColumn], 28.0) << file;
  }
}

}  // namespace
