/*
 * Runs the Markov-chain exact test of linkage disequilibrium on small haplotype samples and checks
 * its P values, step counts and written results. The first tests call the chain directly for one
 * pair of loci and compare with Fisher's exact test, with expected batch sizes or with a locus
 * that does not vary. The fixture tests run all pairs of a sample and read back the document, the
 * histogram file and the two batch summaries. The random stream, the input file name and the batch
 * streams are shared state, so the tests that draw restart the stream first and the fixture resets
 * the name afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/glbobj.h"
#include "config/settings.h"
#include "core/numerics_support.h"
#include "core/random.h"
#include "driver_support.h"
#include "pop_support.h"
#include "support/tempdir.h"
#include "stats/exact_chain.h"

namespace {

using Sample = vs_test::SampleOf<PopGenetics>;

settings chain_settings(long dememorisation = 1000) {
  settings s;
  s.MarkovChainDememorisationStepsLD = dememorisation;
  s.stop_requested = 0;
  return s;
}

TEST(LinkageChain, PAgreesWithFishersExactTest) {
  // Base R: fisher.test(matrix(<cells by column>, <rows>))$p.value on the
  // two-locus table of each sample (rows: alleles of the first locus).
  struct Case {
    std::initializer_list<std::pair<const char*, int>> haplotypes;
    double p;
  };
  // The first P can be had by hand: the single A meets the single B in 1 of 10 arrangements, and
  // the only other table has probability 0.9, so P = 0.1.
  const Case cases[] = {
      // AB 1, Ab 0, aB 0, ab 9: fisher.test(matrix(c(1,0,0,9),2)) = 0.1
      {{{"AB", 1}, {"ab", 9}}, 0.1},
      // rows (6,1,0), (1,2,5): fisher.test(matrix(c(6,1,1,2,0,5),2)) = 0.01118881119
      {{{"XP", 6}, {"XQ", 1}, {"YP", 1}, {"YQ", 2}, {"YR", 5}}, 0.01118881119},
      // rows (5,2,1), (1,3,0), (0,4,3): fisher.test(matrix(c(5,1,0,2,3,4,1,0,3),3)) = 0.06558560119
      {{{"XP", 5}, {"XQ", 2}, {"XR", 1}, {"YP", 1}, {"YQ", 3}, {"ZQ", 4}, {"ZR", 3}}, 0.06558560119},
  };
  // One restart serves all cases, so a case added in the middle shifts the draws of those after
  // it.
  vs_test::restart(-1234);
  for (const Case& c : cases) {
    Sample sample(c.haplotypes);
    settings s = chain_settings();
    // The first element is the number of loci, the next two are their indices.
    std::array<int, 3> pair{2, 0, 1};
    long L = 50000;
    long steps = 0;
    double sd = 0.0;
    const double P = sample.p.calc_gam_des_prob2(pair, L, s, steps, sd);
    // The batch s.d. ignores the correlation of successive steps: a floor of 0.01.
    EXPECT_NEAR(P, c.p, std::max(3 * sd, 0.01)) << c.haplotypes.begin()->first;
    // The steps reported are those the layout counts for this length, which need not equal the
    // length asked for.
    EXPECT_EQ(steps, chain_layout(50000).counted);
    EXPECT_TRUE(sample.p.table.empty());
  }
}

TEST(LinkageChain, BatchesOfLongChains) {
  Sample sample({{"AB", 3}, {"Ab", 2}, {"aB", 1}, {"ab", 4}});
  settings s = chain_settings(500);
  s.PrecisionOnPValueLD = 0.0;
  vs_test::restart(-99);
  struct Case {
    long L, steps;
  };
  // 100001: 6 batches of 20000; 150000: 8 batches, for every pair.
  for (const Case& c : {Case{100001, 120000}, Case{150000, 160000}, Case{150000, 160000}}) {
    std::array<int, 3> pair{2, 0, 1};
    long L = c.L;
    long steps = 0;
    double sd = 0.0;
    const double P = sample.p.calc_gam_des_prob3(pair, L, s, steps, sd);
    EXPECT_EQ(steps, c.steps);
    // The requested length must come back unchanged although the steps run exceed it.
    EXPECT_EQ(L, c.L);
    EXPECT_GT(P, 0.0);
    EXPECT_LT(sd, 1.0);
  }
  // A locus that has lost its variation gives P 1 without a chain.
  Sample mono({{"AB", 3}, {"Ab", 2}});
  std::array<int, 3> pair{2, 0, 1};
  long L = 50000;
  // Steps and s.d. start at values other than 0, so the checks below prove that the early return
  // resets them.
  long steps = 7;
  double sd = 1;
  EXPECT_EQ(mono.p.calc_gam_des_prob2(pair, L, s, steps, sd), 1.0);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(mono.p.monomorphic, 1);
}

TEST(LinkageChain, SecondMostFrequentAlleles) {
  Sample sample({{"AB?", 3}, {"aBx", 2}, {"abx", 2}, {"?by", 9}});
  // Were '?' counted as an allele, locus 0 would hold ? 9, a 4, A 3 and give 4 instead of 3.
  sample.p.profile.MissingData = '?';
  std::vector<int> minor;
  ASSERT_TRUE(sample.p.init_all_min_allele({0, 1, 2}, minor));
  // Locus 0: A 3, a 4 (missing left out); locus 1: B 5, b 11; locus 2: x 4, y 9.
  EXPECT_EQ(minor, (std::vector<int>{3, 5, 4}));
  // With two alleles at equal counts, the second most frequent still has 2 copies.
  Sample tie({{"A", 2}, {"a", 2}});
  ASSERT_TRUE(tie.p.init_all_min_allele({0}, minor));
  EXPECT_EQ(minor, (std::vector<int>{2}));
  // The recorder must exist before the failing call; locus 3 is out of range for this one-locus
  // sample.
  numtest::RecordedReports reports;
  EXPECT_FALSE(tie.p.init_all_min_allele({3}, minor));
  EXPECT_TRUE(reports.only(ERROR, "PopGenetics::init_all_min_allele()", 60));
}

// Gives each test a fresh directory, settings that point the histogram file into it, and a
// restarted random stream.
class LinkageProject : public ::testing::Test {
protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    dir_ = tmp_->path();
    settings::input_file = "proj.vlp";
    s_ = chain_settings(500);
    s_.MakeExactTestLD = 1;
    s_.SignificanceLevelLD = 0.05;
    s_.PrintFlagHistogramLD = 0;
    s_.ld_histogram_file = (dir_ / "ld_dis.xl").string().c_str();
    vs_test::restart(-4321);
  }
  // The input file name is static and would otherwise leak into later tests.
  void TearDown() override { settings::input_file = ""; }
  std::string read(const char* name) const { return read_text((dir_ / name).string()); }

  std::unique_ptr<TempDir> tmp_;
  std::filesystem::path dir_;
  settings s_;
};

TEST_F(LinkageProject, GridHistogramFileAndBatchLinesOverSamples) {
  // Both summaries are opened outside the loop so that they collect the lines of the two samples.
  vs_test::BatchFile pro(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis_pro, (dir_ / "l_d_pro.sum").string());
  vs_test::BatchFile dis(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis, (dir_ / "link_dis.sum").string());
  const std::string docPath = (dir_ / "result.txt").string();
  std::fstream doc(docPath, std::ios::out | std::ios::trunc);
  s_.result_stream = &doc;  // the grid goes to the settings' document
  // Loci 0 and 1 fully associated, locus 2 independent of both: minor
  // counts 15, 15, 10, so five classes, each with loci 0 and 1 linked to
  // each other only.
  for (const char* name : {"s1", "s2"}) {
    // Locus 2 is A:B = 10:5 within both AA and BB, hence independent of the other loci.
    Sample sample({{"AAA", 10}, {"BBA", 10}, {"AAB", 5}, {"BBB", 5}});
    sample.p.name = name;
    sample.p.polymorphicLoci = {1, 1, 1};
    sample.p.calc_all_gam_des(doc, 3000, s_);
  }
  // The settings outlive the local stream, so the pointer is cleared; closing the stream then
  // flushes the text before it is read.
  s_.result_stream = nullptr;
  doc.close();
  const std::string text = read_text(docPath);
  EXPECT_EQ(vs_test::count_of(text, "Test of linkage disequilibrium for all pairs of loci:\n"), 2u);
  EXPECT_NE(text.find("Pair (0, 1) Exact P="), std::string::npos);
  EXPECT_NE(text.find("Pair (1, 2) Exact P="), std::string::npos);
  EXPECT_EQ(s_.PrintFlagHistogramLD, 2);
  EXPECT_NE(text.find("Table of significant linkage disequilibrium"), std::string::npos);
  const std::string rule5 = std::string(29, '-') + std::string(15, '-');
  EXPECT_NE(text.find("y\\Locus:     0    1    2   No. of Loci\n" + rule5 + "\n     1       1    1    0            3\n"),
            std::string::npos);
  // One link among two other loci is 50.0 per cent; locus 2 has none.
  EXPECT_NE(text.find("     5       50.0    50.0     0.0            3\n"), std::string::npos);

  // One histogram block per sample, appended.
  const std::string xl = read("ld_dis.xl");
  const std::string block = "y\\Locus: \t0\t1\t2\t   No. of Loci\n1\t1\t1\t0\t3\n";
  EXPECT_EQ(xl.find("Histogram for population : s1\n\n" + block), 0u);
  EXPECT_NE(xl.find("Histogram for population : s2\n\n" + block), std::string::npos);
  EXPECT_NE(xl.find("5\t50.0\t50.0\t0.0\t3\n"), std::string::npos);

  // Three pairs per sample, in the order (0,1), (0,2), (1,2).
  std::istringstream lines(pro.text());
  std::vector<std::string> heads;
  for (std::string line; std::getline(lines, line);) heads.push_back(line);
  // Two samples of three pairs give six lines; the assertion also guards the indexing below.
  ASSERT_EQ(heads.size(), 6u);
  // The 19 characters are the quoted file name (10), the quoted sample name (4), two locus digits
  // and three tabs; the simulated values after them are not compared.
  EXPECT_EQ(heads[0].substr(0, 19), "\"proj.vlp\"\t\"s1\"\t0\t1");
  EXPECT_EQ(heads[1].substr(0, 19), "\"proj.vlp\"\t\"s1\"\t0\t2");
  EXPECT_EQ(heads[5].substr(0, 19), "\"proj.vlp\"\t\"s2\"\t1\t2");
  const std::string sumBlock = "\t\t\t0\t1\t2\t\n0.05\t1\t3\t1\t1\t0\t\n";
  EXPECT_EQ(dis.text().find(sumBlock), 0u);
  EXPECT_EQ(vs_test::count_of(dis.text(), sumBlock), 2u);
}

TEST_F(LinkageProject, NothingToTest) {
  std::ostringstream doc;
  {
    // Each block has its own recorder, so only() sees the reports of a single call.
    numtest::RecordedReports reports;
    Sample empty({});
    empty.p.calc_all_gam_des(doc, 3000, s_);
    EXPECT_TRUE(reports.only(ERROR, "PopGenetics::calc_all_gam_des()", 108));
  }
  {
    numtest::RecordedReports reports;
    Sample one({{"AA", 2}, {"AB", 3}});
    // One polymorphic locus leaves no pair, which gives a warning rather than an error.
    one.p.polymorphicLoci = {0, 1};
    one.p.calc_all_gam_des(doc, 3000, s_);
    EXPECT_TRUE(reports.only(WARNING, "PopGenetics::calc_all_gam_des()", 167));
  }
  // A chain of length 0 runs no exact test; the pair's tables still come.
  Sample two({{"AA", 2}, {"BB", 3}});
  two.p.polymorphicLoci = {1, 1};
  two.p.calc_all_gam_des(doc, 0, s_);
  EXPECT_EQ(doc.str().find("Test of linkage disequilibrium"), std::string::npos);
  // Position 0 also shows that the two earlier calls wrote nothing to the shared document.
  EXPECT_EQ(doc.str().find("\n--------------------\nLoci 0 and 1\n"), 0u);
  // Checked last, this covers all three calls, which share the same histogram path.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ld_dis.xl"));
}

}  // namespace
