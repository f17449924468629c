// Chakraborty's test run from the command line on samples at the edges of
// what it computes: a large sample inside its size limits, a theta(Hom)
// beyond the Ewens probabilities, and a sample the test skips, down to the
// summary table over the samples.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/program_run.h"
#include "support/tempdir.h"
#include "support/text.h"

namespace {

using vs_test::has;
using vs_test::lines_of;

// A sample of absolute haplotype counts.
std::string frequency_sample(const std::string& name, const std::vector<int>& counts) {
  int n = 0;
  for (int c : counts) n += c;
  std::string s = "\t\tSampleName=\"" + name + "\"\n\t\tSampleSize=" + std::to_string(n) + "\n\t\tSampleData={\n";
  for (std::size_t i = 0; i < counts.size(); ++i)
    s += "\t\t\th" + std::to_string(i + 1) + " " + std::to_string(counts[i]) + "\n";
  return s + "\t\t}\n";
}

// The cells of the summary row labelled `label` (label removed), split at blanks.
std::vector<std::string> summary_cells(const std::string& doc, const std::string& label) {
  for (const std::string& line : lines_of(doc.substr(doc.find("\nChakraborty's test\n")))) {
    const std::size_t at = line.find(label);
    if (at == std::string::npos) continue;
    std::istringstream in(line.substr(at + label.size()));
    std::vector<std::string> cells;
    for (std::string c; in >> c;) cells.push_back(c);
    return cells;
  }
  return {};
}

// wide: an allele of 50 copies, 751 of 2 and 48 of 1: 1600 gene copies in
// 800 alleles. F = 1 - 1600/1599 (1 - 5552/1600^2) = 0.00154471, and
// theta(Hom), solving theta (1 + 2 (theta + 1) / ((theta + 2) (theta + 3)))
// = 1/F - 1, is 644.380769. Exact values (Python fractions over unsigned
// Stirling numbers, |s(m, j)| = |s(m-1, j-1)| + (m-1) |s(m-1, j)|):
// E(K) = sum over i < 1600 of theta / (theta + i) = 804.476186,
// P(K = 800) = |s(1600, 800)| theta^800 / (theta (theta + 1) ... (theta + 1599)) = 0.0208780,
// P(K >= 800) = 0.605508.
// flat: one allele of 2 copies and 998 of 1: F = 1 - 1000/999 (1 - 1002/10^6)
// = 2.002e-6 puts theta(Hom) near 5 x 10^5, beyond the Ewens probabilities.
// one: a single allele of 10 copies, which the test skips.
TEST(ChakrabortyRun, LargeSamplesHugeThetaAndSkippedSample) {
  std::vector<int> wide{50};
  wide.insert(wide.end(), 751, 2);
  wide.insert(wide.end(), 48, 1);
  std::vector<int> flat{2};
  flat.insert(flat.end(), 998, 1);
  TempDir dir;
  write_text(dir.file("big.vlp"), "[Profile]\n\tTitle=\"Large samples\"\n\tNbSamples=3\n\tDataType=FREQUENCY\n"
                                  "\tGenotypicData=0\n\tFrequency=ABS\n[Data]\n\t[[Samples]]\n" +
                                      frequency_sample("wide", wide) + frequency_sample("flat", flat) +
                                      frequency_sample("one", {10}));
  write_text(dir.file("vel_run.vls"), "TaskNumber=256\nXMLOutput=0\nInferHaplotypeDefinitionFromDistanceMatrix=0\n");
  write_text(dir.file("ssdefs.txt"), "POP_LEVEL\n");
  const Outcome o = run_velsumstat(dir.path(), {"big.vlp", "out.txt", "0", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string doc = read_text(dir.file("big.res/big.htm"));
  const std::string log = read_text(dir.file("big.res/Velmora_log.txt"));

  EXPECT_FALSE(has(doc, "Chakraborty neutrality test not possible")) << doc;
  EXPECT_TRUE(has(doc, "No. of genes in sample       :  1600.00000\n"
                       "No. of alleles in sample (k) :         800\n"
                       "Observed Homozygosity        :     0.00154\n"
                       "Exp. No. of alleles          :   804.47619\n"
                       "P(exactly k alleles)         :     0.02088\n"
                       "P(k or more alleles)         :     0.60551\n"))
      << doc;

  EXPECT_TRUE(has(doc, "No. of alleles in sample (k) :         999\n")) << doc;
  EXPECT_TRUE(has(doc, "P(exactly k alleles)         :        N.A.\n"
                       "P(k or more alleles)         :        N.A.\n"))
      << doc;
  EXPECT_TRUE(has(log, "\t\tChakraborty's test not computed: theta(Hom) = ")) << log;
  EXPECT_TRUE(has(log, "from function \"PopGenetics::Chakraborty_neutr_test\" : numerical error")) << log;

  // Cells wide, flat, one, then the mean and s.d. over the samples with a value.
  const std::vector<std::string> expected = summary_cells(doc, "Exp. no. of alleles");
  ASSERT_EQ(expected.size(), 5u) << doc;
  EXPECT_EQ(expected[0], "804.47619");
  EXPECT_EQ(expected[2], "N.A.");
  EXPECT_NEAR(std::stod(expected[3]), (std::stod(expected[0]) + std::stod(expected[1])) / 2, 1e-5);
  const std::vector<std::string> p = summary_cells(doc, "P(k or more alleles)");
  ASSERT_EQ(p.size(), 5u) << doc;
  EXPECT_EQ(p[0], "0.60551");
  EXPECT_EQ(p[1], "N.A.");
  EXPECT_EQ(p[2], "N.A.");
}

}  // namespace
