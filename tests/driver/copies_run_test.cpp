// Runs of DNA projects with many copies of one sequence and haplotypes
// defined by distance: the copies merge into one haplotype, and the report
// of shared haplotypes writes a large class once instead of every pair.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

using vs_test::by_name;
using vs_test::has;
using vs_test::lines_of;

// Sample "one": a1..a52 ACGT, y1..y3 ACGA; sample "two": b1..b30 ACGT,
// z1, z2 TCGT. Each sample has one segregating site.
std::string copies_project() {
  std::string one, two;
  for (int k = 1; k <= 52; ++k) one += "\t\t\ta" + std::to_string(k) + " 1 ACGT\n";
  for (int k = 1; k <= 3; ++k) one += "\t\t\ty" + std::to_string(k) + " 1 ACGA\n";
  for (int k = 1; k <= 30; ++k) two += "\t\t\tb" + std::to_string(k) + " 1 ACGT\n";
  for (int k = 1; k <= 2; ++k) two += "\t\t\tz" + std::to_string(k) + " 1 TCGT\n";
  return "[Profile]\n\tTitle=\"copies\"\n\tNbSamples=2\n\tDataType=DNA\n\tGenotypicData=0\n\tLocusSeparator=NONE\n"
         "\tMissingData='?'\n[Data]\n\t[[Samples]]\n\t\tSampleName=\"one\"\n\t\tSampleSize=55\n\t\tSampleData={\n" +
         one + "\t\t}\n\t\tSampleName=\"two\"\n\t\tSampleSize=32\n\t\tSampleData={\n" + two + "\t\t}\n";
}

struct CopiesOutcome {
  std::map<std::string, std::string> values;
  std::string document;
};

CopiesOutcome run_copies(bool byDistance) {
  TempDir dir;
  write_text(dir.file("copies.vlp"), copies_project());
  write_text(dir.file("vel_run.vls"), std::string(byDistance ? "InferHaplotypeDefinitionFromDistanceMatrix=1\n" : "") +
                                          read_text((kRuns / "vel_run.vls").string()));
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\nALL_K\nALL_H\nALL_S\nALL_PI\n");
  const Outcome o = run_velsumstat(dir.path(), {"copies.vlp", "out.txt", "0", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = lines_of(read_text(dir.file("out.txt")));
  CopiesOutcome r;
  if (lines.size() == 2) r.values = by_name(lines[0], lines[1]);
  r.document = read_text(dir.file("copies.res/copies.xml"));
  return r;
}

// With the key, sample one holds 52 ACGT and 3 ACGA: K 2, S 1,
// pi = 52 x 3 / (55 x 54 / 2) = 156 / 1485 = 0.105051, and
// H = 55/54 (1 - (52^2 + 3^2) / 55^2) = 312 / 2970, the same; sample two
// holds 30 ACGT and 2 TCGT: K 2, S 1, pi = H = 60 / 496 = 0.120968.
// Without it every line is a haplotype of its own (K 55 and 32, H 1),
// while S and pi rest on the sequences alike.
TEST(CopiesRun, ManyCopiesMergeAndTheirClassIsReportedOnce) {
  const CopiesOutcome merged = run_copies(true);
  const CopiesOutcome apart = run_copies(false);
  const std::map<std::string, std::string> expected = {{"K_1", "2"},        {"H_1", "0.105051"}, {"S_1", "1"},
                                                       {"Pi_1", "0.105051"}, {"K_2", "2"},        {"H_2", "0.120968"},
                                                       {"S_2", "1"},        {"Pi_2", "0.120968"}};
  EXPECT_EQ(merged.values, expected);
  for (const char* key : {"S_1", "Pi_1", "S_2", "Pi_2"}) EXPECT_EQ(apart.values.at(key), expected.at(key)) << key;
  EXPECT_EQ(apart.values.at("K_1"), "55");
  EXPECT_EQ(apart.values.at("H_1"), "1");

  std::string ones, twos;
  for (int k = 1; k <= 52; ++k) ones += (k > 1 ? " = a" : "a") + std::to_string(k);
  for (int k = 1; k <= 30; ++k) twos += " = b" + std::to_string(k);
  const std::string& d = merged.document;
  // Each class shared once with its members: 52 copies in sample one, 82
  // between the samples, 30 within sample two; a class of two as a pair.
  EXPECT_TRUE(has(d, "\"one\" and \"one\":\n\n\t\tclass of 52: " + ones + "\n\t\tclass of 3: y1 = y2 = y3\n\n"));
  EXPECT_TRUE(has(d, "\"one\" and \"two\":\n\n\t\tclass of 82: " + ones + twos + "\n\n"));
  EXPECT_TRUE(has(d, "\"two\" and \"one\":\n\n\t\tclass of 82: b1" + twos.substr(5) + " = " + ones + "\n\n"));
  EXPECT_TRUE(has(d, "\"two\" and \"two\":\n\n\t\tclass of 30: b1" + twos.substr(5) + "\n\t\tz1 = z2\n\n"));
  EXPECT_FALSE(has(d, "\t\ta1 = a2\n"));
  EXPECT_FALSE(has(d, "\t\tb1 = b2\n"));
}

}  // namespace
