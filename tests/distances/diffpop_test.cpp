#include "distances/diffpop.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "config/xml.h"
#include "core/random.h"
#include "input/alldb.h"
#include "input/hapdef.h"
#include "phase/pheno.h"
#include "population/popbase.h"
#include "population/samples.h"
#include "core/numerics_support.h"

namespace {

TEST(ExactChainPlan, BatchArithmetic) {
  struct Case {
    long L, batches, size;
  } cases[] = {{1000, 10, 2000}, {30000, 6, 5000}, {50000, 10, 5000}, {55555, 5, 10000},
               {100000, 10, 10000}, {20000, 4, 5000}, {19999, 10, 2000}, {0, 0, 0}, {-5, 0, 0}};
  for (const Case& c : cases) {
    const ExactChainPlan p = exact_chain_plan(c.L);
    EXPECT_EQ(p.batches, c.batches) << c.L;
    EXPECT_EQ(p.batchSize, c.size) << c.L;
  }
}

CountTable observed;
bool build_observed(CountTable& t) {
  t = observed;
  return true;
}

double chain_p(const CountTable& table, bool global) {
  observed = table;
  initialize_ran3(-36);
  const ExactTestResult r = run_exact_test(build_observed, 100000, 10000, 0.0, global, nullptr);
  EXPECT_EQ(r.stepsDone, 100000);
  return r.pValue;
}

TEST(ExactTest, TwoByTwoTablesAgreeWithFisher) {
  // R: fisher.test(matrix(c(3,1,1,3),2))$p.value = 0.4857143
  EXPECT_NEAR(chain_p({{3, 1}, {1, 3}}, false), 0.4857143, 0.01);
  // R: fisher.test(matrix(c(8,2,1,5),2))$p.value = 0.03496503
  EXPECT_NEAR(chain_p({{8, 1}, {2, 5}}, false), 0.03496503, 0.01);
}

TEST(ExactTest, TwoByThreeTableAgreesWithTheExactPValue) {
  // R: m <- matrix(c(3,1,2,0,2,4),2); fisher.test(m)$p.value = 0.4191919
  // (rows 3 2 2 and 1 0 4: every table with these margins, summing the
  // probabilities of those at most as probable as the observed one).
  EXPECT_NEAR(chain_p({{3, 2, 2}, {1, 0, 4}}, false), 0.4191919, 0.01);
  // The same rows in a three-row table with an empty row reach the same
  // tables through the moves of the global test.
  EXPECT_NEAR(chain_p({{3, 2, 2}, {1, 0, 4}, {0, 0, 0}}, true), 0.4191919, 0.01);
}

TEST(ExactTest, LargeCountsFormTheRatioIn64Bits) {
  // Every move of a two-column table swaps c1 = 0, c2 = 1 or the reverse;
  // 100000 * 100000 overflows an int.
  initialize_ran3(-7);
  long seed = 1;
  for (int i = 0; i < 20; ++i) {
    CountTable t{{100000, 100000}, {100000, 100000}};
    const double r = exact_chain_move(t, seed);
    EXPECT_GT(r, 0.0);
    if (t[0][0] != 100000) EXPECT_NEAR(r, 1e10 / (100001.0 * 100001.0), 1e-12);
    else EXPECT_EQ(r, 1.0);
    EXPECT_EQ(t[0][0] + t[0][1], 200000);
    EXPECT_EQ(t[0][0] + t[1][0], 200000);
  }
}

// ln of the table's probability up to its margins' constant: -sum ln n!.
double log_weight(const CountTable& t) {
  double w = 0.0;
  for (const auto& row : t)
    for (long n : row) w -= std::lgamma(static_cast<double>(n) + 1.0);
  return w;
}

TEST(ExactTest, LogTableSumIsTheLogOfTheProbabilityRatio) {
  // Along a chain, the summed log ratios equal the log of the probability of
  // the current table over the observed one, however the moves went.
  for (bool rows : {false, true}) {
    const CountTable observedTable{{7, 0, 3, 12}, {1, 9, 4, 0}, {5, 2, 0, 6}};
    CountTable t = observedTable;
    std::vector<long double> logs;
    extend_log_table(logs, t);
    ASSERT_EQ(logs.size(), 51u);  // total 49, cells + 1 up to 50
    EXPECT_DOUBLE_EQ(static_cast<double>(logs[50]), std::log(50.0));
    initialize_ran3(-91);
    long seed = 1;
    long double S = 0.0L;
    int accepted = 0;
    for (int i = 0; i < 2000; ++i) {
      if (exact_chain_move(t, seed, rows, logs, S) != 1.0) ++accepted;
      ASSERT_NEAR(static_cast<double>(S), log_weight(t) - log_weight(observedTable), 1e-9) << i;
    }
    EXPECT_GT(accepted, 100);
  }
}

TEST(ExactTest, ImpossibleAndNotRunTests) {
  auto fail = [](CountTable&) { return false; };
  ExactTestResult r = run_exact_test(fail, 1000, 10, 0.0, false, nullptr);
  EXPECT_TRUE(r.impossible);
  EXPECT_EQ(r.pValue, -1.0);
  EXPECT_EQ(r.pValueSd, 1.0);
  EXPECT_EQ(r.stepsDone, 0);
  observed = {{5, 0}, {0, 5}};
  r = run_exact_test(build_observed, 0, 10, 0.0, false, nullptr);
  EXPECT_FALSE(r.impossible);
  EXPECT_EQ(r.pValue, -1.0);
  EXPECT_EQ(r.pValueSd, 1.0);
  EXPECT_EQ(r.stepsDone, 0);
  r = run_exact_test(build_observed, 1000, 10, 0.0, false, [] { return true; });
  EXPECT_EQ(r.pValue, -1.0);
  EXPECT_EQ(r.stepsDone, 0);
}

TEST(ExactTest, GlobalTestStopsWhenEarlierBatchesAgree) {
  // The second row is empty, so no move is accepted: S stays 0, every step
  // is a hit and every batch p-value is 1.
  observed = {{4, 0}, {0, 0}};
  initialize_ran3(-3);
  ExactTestResult g = run_exact_test(build_observed, 1000, 10, 0.0, true, nullptr);
  EXPECT_EQ(g.pValue, 1.0);
  EXPECT_EQ(g.pValueSd, 0.0);
  EXPECT_EQ(g.stepsDone, 3 * 2000);  // stops after the third batch
  ExactTestResult p = run_exact_test(build_observed, 1000, 10, 0.0, false, nullptr);
  EXPECT_EQ(p.stepsDone, 10 * 2000);
}

}  // namespace

// ---------------------------------------------------------------- samples of a pass

namespace {

// Samples of haplotype entries (definitions shared by pointer) or of
// genotype records over one allele database, with a result document.
struct PassFixture {
  std::vector<std::unique_ptr<HaploDef>> defs;
  TAlleleDB db;
  Samples samples;
  settings s;
  std::ostringstream doc;

  PassFixture() {
    s.result_stream = &doc;
    s.stop_requested = 0;
    s.NumPermutPopDiff = 1000;
    s.NumDememoPopDiff = 100;
    s.PrecProbPopDiff = 0.0;
    s.PrintHistoPopDiff = 1;
    s.SignLevelPopDiff = 0.05;
    samples.profile.GenotypicData = 0;
    samples.profile.GameticPhase = 1;
    samples.profile.RecessiveData = 0;
    xmlOutput = false;
  }
  ~PassFixture() { xmlOutput = true; }
  HaploDef* def(std::size_t i) {
    while (defs.size() <= i) defs.push_back(std::make_unique<HaploDef>());
    return defs[i].get();
  }
  Population& sample(const char* name) {
    auto* p = new Population();
    p->name = name;
    samples.populations.Add(p);
    return *p;
  }
  // Entries (definition index, gene copies).
  Population& haplotypes(const char* name, std::initializer_list<std::pair<std::size_t, int>> entries) {
    Population& p = sample(name);
    for (const auto& e : entries) p.haplotypes.Add(new PHaploDef{def(e.first), e.second});
    return p;
  }
  // A one-locus record of alleles a / b (names), standing for `count` individuals.
  void genotype(Population& p, const char* a, const char* b, double count) {
    auto* r = new TPhenotype(my_string("g"), count);
    for (int c = 0; c < 2; ++c) {
      const my_string name(c == 0 ? a : b);
      if (!db(0, name)) db.InsertAllPos(0, name, 1.0);
      TPopHaplotype h(' ');
      h.alleles.Add(db(0, name));
      r->set_pseudo_hapl(h, c);
    }
    p.phenotypes.items.Add(r);
  }
};

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(DiffInterPop, TablesTakeColumnsInOrderOfFirstAppearance) {
  PassFixture f;
  // Two entries of definition 2 in the first sample add up.
  Population& a = f.haplotypes("a", {{2, 3}, {0, 1}, {2, 4}});
  Population& b = f.haplotypes("b", {{1, 5}, {0, 2}});
  DiffInterPop test(&f.s, &f.samples);
  ASSERT_EQ(test.build_all_table(), 1);
  EXPECT_EQ(test.numColumns, 3);
  EXPECT_EQ(test.table, (CountTable{{7, 1, 0}, {0, 2, 5}}));
  ASSERT_EQ(test.build_all_table(&b, &a), 1);
  EXPECT_EQ(test.table, (CountTable{{5, 2, 0}, {0, 1, 7}}));
  test.clean_table();
  EXPECT_TRUE(test.table.empty());
  ASSERT_EQ(test.build_all_table(), 1);
  test.clean_big_table();
  EXPECT_TRUE(test.table.empty());

  // One shared haplotype: no table, no message.
  PassFixture one;
  one.haplotypes("a", {{0, 3}});
  one.haplotypes("b", {{0, 2}});
  DiffInterPop single(&one.s, &one.samples);
  numtest::RecordedReports reports;
  EXPECT_EQ(single.build_all_table(), 0);
  EXPECT_TRUE(single.table.empty());
  EXPECT_TRUE(reports.entries.empty());
}

TEST(DiffInterPop, GenotypesAreUnorderedPairsCountedWhole) {
  PassFixture f;
  f.samples.profile.GenotypicData = 1;
  f.samples.profile.GameticPhase = 0;
  Population& a = f.sample("a");
  f.genotype(a, "A", "B", 2.7);  // counts 2
  f.genotype(a, "B", "B", 1.0);
  Population& b = f.sample("b");
  f.genotype(b, "B", "A", 1.0);  // the same genotype as A/B
  f.genotype(b, "A", "A", 3.0);
  DiffInterPop test(&f.s, &f.samples);
  ASSERT_EQ(test.build_pheno_table(), 1);
  EXPECT_EQ(test.table, (CountTable{{2, 1, 0}, {1, 0, 3}}));
  ASSERT_EQ(test.build_pheno_table(&b, &a), 1);
  EXPECT_EQ(test.table, (CountTable{{1, 3, 0}, {2, 0, 1}}));
}

TEST(DiffInterPop, MovesCheckTheTableWidth) {
  PassFixture f;
  f.haplotypes("a", {{0, 3}, {1, 1}});
  f.haplotypes("b", {{0, 1}, {1, 3}});
  DiffInterPop test(&f.s, &f.samples);
  ASSERT_EQ(test.build_all_table(), 1);
  numtest::RecordedReports reports;
  long seed = 1;
  initialize_ran3(-5);
  EXPECT_EQ(test.swap_in_table(seed, 3), 1.0);
  EXPECT_TRUE(reports.only(ERROR, "DiffInterPop::swap_in_table()", 60));
  EXPECT_EQ(test.table, (CountTable{{3, 1}, {1, 3}}));
  // A legal move keeps the margins and gives the ratio of the two tables:
  // 3*3/(2*2) towards the other diagonal, or 1*1/(4*4) away from it.
  for (int i = 0; i < 5; ++i) {
    const CountTable before = test.table;
    const double r = test.swap_in_table2(seed, 2);
    EXPECT_EQ(test.table[0][0] + test.table[0][1], 4);
    EXPECT_EQ(test.table[0][0] + test.table[1][0], 4);
    if (test.table != before) {
      EXPECT_TRUE(r == 9.0 / 4.0 || r == 1.0 / 16.0 || r == 4.0 / 9.0 || r == 16.0) << r;
    }
  }
}

TEST(DiffInterPop, ReportOnThreeSamples) {
  // a and c carry only h1, b only h2: a against c shares one haplotype and
  // cannot be tested; a or c against b is the table (50, 0 / 0, 50), whose
  // probability 1/C(100,50) ~ 1e-29 makes a return of the chain to it (or
  // to its mirror) out of reach: p = 0 in every batch. The global table
  // (50 0 / 0 50 / 50 0) likewise.
  PassFixture f;
  f.haplotypes("a", {{0, 50}});
  f.haplotypes("b", {{1, 50}});
  f.haplotypes("c", {{0, 50}});
  DiffInterPop test(&f.s, &f.samples);
  numtest::RecordedReports reports;
  initialize_ran3(-36);
  test.make_all_tests();
  const std::string& doc = f.doc.str();
  const std::string expected =
      "\n" + std::string(80, '=') + "\n== Exact Test of Sample Differentiation Based on Haplotype Frequencies\n" +
      std::string(80, '=') + "\n";
  EXPECT_EQ(doc.rfind(expected, 0), 0u) << doc;
  const std::string labels = "\nList of labels for population samples used below:\n" + std::string(49, '-') +
                             "\nLabel  \tPopulation name\n-----  \t---------------\n  1\ta\n  2\tb\n  3\tc\n\n";
  EXPECT_NE(doc.find(labels), std::string::npos) << doc;
  // All batches 0: the global test stops after its third batch of 2000.
  EXPECT_NE(doc.find("\n Non-differentiation: Exact P value = 0.00000 +- 0.00000  (6000 Markov steps done)"),
            std::string::npos)
      << doc;
  const std::string matrix = "\nMarkov chain length : 1000 steps)\n\nNon-differentiation exact P values :\n\n" +
                             blanks(16) + "1" + blanks(17) + "2\n\n" + blanks(11) + "2   0.00000+-0.0000\n" +
                             blanks(11) + "3  -1.00000+-1.0000   0.00000+-0.0000\n";
  EXPECT_NE(doc.find(matrix), std::string::npos) << doc;
  const std::string nine = blanks(9);
  const std::string significance = "\nTable of significant differences (significance level=0.0500):\n" +
                                   std::string(32, '-') + "\n\n" + blanks(21) + "1" + blanks(9) + "2" + blanks(9) +
                                   "3\n" + blanks(11) + "1" + nine + " " + nine + "+" + nine + "-\n" + blanks(11) +
                                   "2" + nine + "+" + nine + " " + nine + "+\n" + blanks(11) + "3" + nine + "-" +
                                   nine + "+" + nine + " \n";
  EXPECT_NE(doc.find(significance), std::string::npos) << doc;
  const std::string rule(35, '-');
  const std::string histogram = "(significance level=0.0500):\n" + std::string(60, '-') + "\n\n" + rule + "\n|" +
                                blanks(9) + "1|" + blanks(9) + "2|" + blanks(9) + "3|\n" + rule + "\n|" + blanks(9) +
                                "1|" + blanks(9) + "2|" + blanks(9) + "1|\n" + rule + "\n";
  EXPECT_NE(doc.find(histogram), std::string::npos) << doc;
  EXPECT_NE(doc.find("\nAt for one population pair the test was not possible to\n"
                     "be done. This is indicated by an absurde P-value of -1:"),
            std::string::npos);
  EXPECT_TRUE(reports.only(ERROR, "DiffInterPop::make_diff_test()", 58));
  EXPECT_EQ(test.testImpossible, 1);
}

TEST(DiffInterPop, OneSharedHaplotypeAndNoChain) {
  {
    PassFixture f;
    f.haplotypes("a", {{0, 4}});
    f.haplotypes("b", {{0, 6}});
    f.s.PrintHistoPopDiff = 0;
    DiffInterPop test(&f.s, &f.samples);
    numtest::RecordedReports reports;
    test.make_all_tests();
    const std::string& doc = f.doc.str();
    EXPECT_NE(doc.find("Exact P value = -1.00000 +- 1.00000  (0 Markov steps done)"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\n" + blanks(11) + "2  -1.00000+-1.0000\n"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("Table of significant"), std::string::npos);
    // One message for the run, the global test included.
    EXPECT_TRUE(reports.only(ERROR, "DiffInterPop::make_diff_test()", 58));
  }
  {
    // No chain: every test shows -1 and 1 with 0 steps, and is not called impossible.
    PassFixture f;
    f.haplotypes("a", {{0, 4}, {1, 1}});
    f.haplotypes("b", {{0, 1}, {1, 4}});
    f.haplotypes("c", {{1, 3}, {2, 2}});
    f.s.NumPermutPopDiff = 0;
    DiffInterPop test(&f.s, &f.samples);
    numtest::RecordedReports reports;
    test.make_all_tests();
    const std::string& doc = f.doc.str();
    EXPECT_NE(doc.find("Exact P value = -1.00000 +- 1.00000  (0 Markov steps done)"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\nMarkov chain length : 0 steps)"), std::string::npos);
    EXPECT_NE(doc.find(blanks(11) + "3  -1.00000+-1.0000  -1.00000+-1.0000\n"), std::string::npos) << doc;
    EXPECT_EQ(test.testImpossible, 0);
    EXPECT_TRUE(reports.entries.empty());
  }
}

TEST(DiffInterPop, WhatPrintsNothing) {
  {
    PassFixture f;
    f.haplotypes("a", {{0, 4}, {1, 1}});
    DiffInterPop test(&f.s, &f.samples);
    test.make_all_tests();
    EXPECT_TRUE(f.doc.str().empty());
  }
  {
    PassFixture f;
    f.samples.profile.GenotypicData = 1;
    f.samples.profile.GameticPhase = 0;
    f.samples.profile.RecessiveData = 1;
    Population& a = f.sample("a");
    f.genotype(a, "A", "B", 1.0);
    Population& b = f.sample("b");
    f.genotype(b, "A", "A", 1.0);
    DiffInterPop test(&f.s, &f.samples);
    test.make_all_tests();
    EXPECT_TRUE(f.doc.str().empty());
  }
  {
    PassFixture f;
    f.s.result_stream = nullptr;
    DiffInterPop test(&f.s, &f.samples);
    numtest::RecordedReports reports;
    test.make_all_tests();
    EXPECT_TRUE(reports.only(ERROR, "DiffInterPop::make_all_tests()", 59));
  }
}

}  // namespace
