#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/random.h"
#include "stats/exact_chain.h"
#include "stats/hw_exact.h"
#include "population/popgen.h"
#include "support/tempdir.h"

namespace {

// A one- or multi-locus genotypic sample; alleles by their one-character
// names, '?' missing.
struct HwGenotypes {
  TAlleleDB db;
  PopGenetics p;
  HwGenotypes() {
    p.profile.MissingData = '?';
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
    p.alleleDB = &db;
  }
  TAllele* allele(int locus, char name) {
    double one = 1.0;
    const my_string n(std::string(1, name).c_str());
    db.InsertAllPos(locus, n, one);
    return db(locus, n);
  }
  // Two chromosomes as strings of allele names, one per locus.
  void add(const std::string& first, const std::string& second, double count) {
    auto* g = new TPhenotype(my_string("g"), count);
    for (int c = 0; c < 2; ++c) {
      const std::string& s = c == 0 ? first : second;
      TPopHaplotype h(' ');
      for (std::size_t l = 0; l < s.size(); ++l) h.alleles.Add(allele(static_cast<int>(l), s[l]));
      g->set_pseudo_hapl(h, c);
    }
    p.phenotypes.items.Add(g);
  }
};

// Exact P of a one-locus genotype table given its allele counts: the sum of
// the probabilities of every table with these allele counts that is at most
// as probable as the observed one, each table's probability being
// N! prod(n_a!) 2^H / ((2N)! prod(n_ij!)).
double exact_hw_p(const std::vector<std::vector<int>>& observed) {
  const int k = static_cast<int>(observed.size());
  std::vector<int> alleles(static_cast<std::size_t>(k), 0);
  int N = 0;
  for (int i = 0; i < k; ++i)
    for (int j = i; j < k; ++j) {
      alleles[static_cast<std::size_t>(i)] += observed[i][j];
      alleles[static_cast<std::size_t>(j)] += observed[i][j];
      N += observed[i][j];
    }
  auto lnProb = [&](const std::vector<std::vector<int>>& t) {
    double v = std::lgamma(N + 1.0) - std::lgamma(2.0 * N + 1.0);
    for (int a : alleles) v += std::lgamma(a + 1.0);
    for (int i = 0; i < k; ++i)
      for (int j = i; j < k; ++j) {
        v -= std::lgamma(t[i][j] + 1.0);
        if (i != j) v += t[i][j] * std::log(2.0);
      }
    return v;
  };
  const double obs = lnProb(observed);
  double P = 0.0;
  std::vector<std::vector<int>> t(static_cast<std::size_t>(k), std::vector<int>(static_cast<std::size_t>(k), 0));
  std::vector<int> left = alleles;
  // Cells (i, j), i <= j, in order; cell (i, i) takes two copies of i.
  std::function<void(int, int)> fill = [&](int i, int j) {
    if (i == k) {
      for (int a : left)
        if (a != 0) return;
      const double v = lnProb(t);
      if (v <= obs + 1e-9) P += std::exp(v);
      return;
    }
    if (j == k) {
      if (left[static_cast<std::size_t>(i)] == 0) fill(i + 1, i + 1);
      return;
    }
    const int maxN = i == j ? left[static_cast<std::size_t>(i)] / 2 : std::min(left[static_cast<std::size_t>(i)], left[static_cast<std::size_t>(j)]);
    for (int n = 0; n <= maxN; ++n) {
      t[i][j] = n;
      left[static_cast<std::size_t>(i)] -= i == j ? 2 * n : n;
      if (i != j) left[static_cast<std::size_t>(j)] -= n;
      fill(i, j + 1);
      left[static_cast<std::size_t>(i)] += i == j ? 2 * n : n;
      if (i != j) left[static_cast<std::size_t>(j)] += n;
    }
    t[i][j] = 0;
  };
  fill(0, 0);
  return P;
}

struct ChainSettings {
  settings s;
  explicit ChainSettings(long dememorisation = 2000) {
    s.MarkovChainDememorisationStepsHW = dememorisation;
    s.stop_requested = 0;
  }
};

TEST(HardyWeinbergChain, MoveRatiosByHand) {
  GenotypeTable t(4, std::vector<int>(4, 0));
  t[0][0] = 2;
  t[1][1] = 2;
  // Two homozygotes to two heterozygotes: 4 x 2 x 2 / (1 x 2).
  EXPECT_DOUBLE_EQ(hw_move_ratio(t, 0, 0, 1, 1), 8.0);
  GenotypeTable u(4, std::vector<int>(4, 0));
  u[0][1] = 4;
  // Tables 0:4:0 and 1:2:1 of four Aa weigh 8 and 24.
  EXPECT_DOUBLE_EQ(hw_move_ratio(u, 0, 1, 1, 0), 3.0);
  GenotypeTable v(5, std::vector<int>(5, 0));
  v[0][1] = 1;
  v[1][2] = 1;
  // {0,1} + {1,2} -> {0,2} + {1,1}: one heterozygote less.
  EXPECT_DOUBLE_EQ(hw_move_ratio(v, 0, 1, 1, 2), 0.5);
  EXPECT_EQ(hw_move_ratio(v, 0, 0, 1, 1), 0.0);  // no homozygote to remove
}

TEST(HardyWeinbergChain, LayoutOfBatches) {
  struct Case {
    long L, n, c, T;
  };
  for (const Case& c : {Case{10, 3, 4, 12}, Case{1000000, 1000, 1001, 1001000}, Case{200001, 447, 448, 200256},
                        Case{100000, 316, 317, 100172}, Case{1, 1, 2, 2}, Case{0, 0, 0, 0}, Case{-5, 0, 0, 0}}) {
    const ChainLayout l = chain_layout(c.L);
    EXPECT_EQ(l.batches, c.n) << c.L;
    EXPECT_EQ(l.cycle, c.c) << c.L;
    EXPECT_EQ(l.counted, c.T) << c.L;
  }
}

TEST(HardyWeinbergChain, PAgreesWithTheExactProbability) {
  struct Case {
    std::vector<std::pair<std::string, int>> genotypes;  // two allele names and a count
  };
  const std::vector<Case> cases = {
      {{{"Aa", 4}}},                                                            // the 8 : 24 : 3 case, 11/35
      {{{"AA", 10}, {"AB", 2}, {"BB", 8}}},                                     // few heterozygotes
      {{{"AA", 3}, {"AB", 1}, {"AC", 2}, {"BC", 3}, {"CC", 1}}},                // three alleles
      {{{"AB", 2}, {"CD", 2}, {"AC", 1}, {"BB", 1}, {"DD", 1}, {"AD", 1}}},   // four alleles
  };
  long seed = -31415;
  ran3(&seed);
  for (const Case& c : cases) {
    HwGenotypes g;
    std::vector<char> names;
    for (const auto& [pair, n] : c.genotypes) {
      g.add(pair.substr(0, 1), pair.substr(1, 1), n);
      for (char x : pair)
        if (std::find(names.begin(), names.end(), x) == names.end()) names.push_back(x);
    }
    const int k = static_cast<int>(names.size());
    std::vector<std::vector<int>> table(static_cast<std::size_t>(k), std::vector<int>(static_cast<std::size_t>(k), 0));
    for (const auto& [pair, n] : c.genotypes) {
      int a = static_cast<int>(std::find(names.begin(), names.end(), pair[0]) - names.begin());
      int b = static_cast<int>(std::find(names.begin(), names.end(), pair[1]) - names.begin());
      table[std::min(a, b)][std::max(a, b)] += n;
    }
    const double exact = exact_hw_p(table);
    ChainSettings cs;
    std::array<int, 2> d{0, 0};
    double cleared = -1.0;
    double sd = 0.0;
    long steps = 0;
    const double P = g.p.make_hw_test2(100000, cleared, cs.s, steps, d, sd);
    SCOPED_TRACE(c.genotypes.front().first);
    EXPECT_EQ(cleared, 0.0);
    EXPECT_EQ(steps, chain_layout(100000).counted);
    // The batch s.d. ignores the correlation of successive steps: a floor of 0.01.
    EXPECT_NEAR(P, exact, std::max(3 * sd, 0.01));
    EXPECT_TRUE(g.p.table.empty());
  }
  EXPECT_NEAR(exact_hw_p({{0, 4}, {0, 0}}), 11.0 / 35, 1e-12);
}

TEST(HardyWeinbergChain, TwoAllelesAgainstAnIndependentTool) {
  // R, package genetics: HWE.exact(genotype(c(rep("A/A", aa), rep("A/B", ab), rep("B/B", bb))))$p.value
  struct Case {
    int aa, ab, bb;
    double p;
  };
  const Case cases[] = {{0, 4, 0, 0.3142857143}, {10, 2, 8, 0.0002947959325}, {3, 14, 3, 0.1759568896},
                        {20, 10, 5, 0.0947942094}};
  long seed = -2718;
  ran3(&seed);
  for (const Case& c : cases) {
    HwGenotypes g;
    g.add("A", "A", c.aa);
    g.add("A", "B", c.ab);
    g.add("B", "B", c.bb);
    ChainSettings cs;
    std::array<int, 2> d{0, 0};
    double cleared = 0.0;
    double sd = 0.0;
    long steps = 0;
    const double P = g.p.make_hw_test2(100000, cleared, cs.s, steps, d, sd);
    EXPECT_NEAR(P, c.p, std::max(3 * sd, 0.01)) << c.aa << " " << c.ab << " " << c.bb;
  }
}

TEST(HardyWeinbergChain, RestartedBatchesOnWholeHaplotypes) {
  HwGenotypes g;
  g.p.profile.GameticPhase = 1;
  g.add("AC", "BD", 4);  // four heterozygotes of haplotypes AC and BD
  ChainSettings cs(500);
  long seed = -77;
  ran3(&seed);
  std::array<int, 2> d{0, -1};
  double cleared = 0.0;
  double sd = 0.0;
  long steps = 0;
  cs.s.PrecisionOnPValueHW = 0.0;
  // 3 batches of 2 steps (L = 10 gives n = 3, c = 4): all batches run.
  double P = g.p.make_hw_test3(10, cleared, cs.s, steps, d, sd);
  EXPECT_EQ(steps, 12);
  EXPECT_GE(P, 0.0);
  // Fewer than three batches keep the starting s.d. of 1 (L = 4: 2 batches of 3).
  P = g.p.make_hw_test3(4, cleared, cs.s, steps, d, sd);
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(sd, 1.0);
  // A long chain stops once the s.d. is below the precision asked for.
  cs.s.PrecisionOnPValueHW = 0.5;
  P = g.p.make_hw_test3(1000000, cleared, cs.s, steps, d, sd);
  EXPECT_EQ(steps, 3 * 1001);
  EXPECT_NEAR(P, 11.0 / 35, 0.1);

  // All haplotypes the same: P 1 without a chain.
  HwGenotypes same;
  same.p.profile.GameticPhase = 1;
  same.add("AC", "AC", 5);
  P = same.p.make_hw_test3(300000, cleared, cs.s, steps, d, sd);
  EXPECT_EQ(P, 1.0);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(sd, 0.0);
}

TEST(HardyWeinbergChain, HeterozygositiesByHand) {
  HwGenotypes g;
  g.add("AA", "AA", 2);
  g.add("AB", "BA", 1);
  g.add("BC", "BC", 1);
  g.add("?C", "AC", 3);  // missing at locus 0
  double observed = 0.0;
  double expected = 0.0;
  int n = 0;
  // Locus 0: AA 2, AB 1, BB 1: x(A) = 5, x(B) = 3, N = 4.
  g.p.compute_locus_heterozygosity(0, observed, expected, n);
  EXPECT_EQ(n, 4);
  EXPECT_DOUBLE_EQ(observed, 0.25);
  EXPECT_NEAR(expected, 8.0 / 7 * (1 - 34.0 / 64), 1e-12);
  // Locus 1: AB 1, CC 4, AA 2 (N = 7); the missing record counts here.
  g.p.compute_locus_heterozygosity(1, observed, expected, n);
  EXPECT_EQ(n, 7);
  EXPECT_NEAR(observed, 1.0 / 7, 1e-12);
  EXPECT_NEAR(expected, 14.0 / 13 * (1 - (25.0 + 1 + 64) / 196), 1e-12);

  // Whole genotypes: AA/AA 2, AB/BA 1, BC/BC 1, ?C/AC 3 -> classes AA 4, AB 1,
  // BA 1, BC 2, ?C 3, AC 3; N = 7, H = 4.
  const TempDir tmp;
  const std::string path = tmp.file("hw_heterozygosity.txt");
  {
    settings s;
    std::fstream doc(path, std::ios::out | std::ios::trunc);
    s.result_stream = &doc;
    doc.setf(std::ios::fixed | std::ios::showpoint);
    doc.precision(5);
    g.p.compute_phenotype_heterozygosity(s, g.p.phenotypes);
    s.result_stream = nullptr;
  }
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "No. of Heterozygotes     : 4\nNo. of Homozygotes       : 3\nObs.Heter.               : 0.57143\n"
            "Exp.Heter.               : 0.85714\n\n");
  const Heterozygosity h = heterozygosity(7, 4, {4, 1, 1, 2, 3, 3});
  EXPECT_NEAR(h.observed, 4.0 / 7, 1e-12);
  EXPECT_NEAR(h.expected, 14.0 / 13 * (1 - (16.0 + 1 + 1 + 4 + 9 + 9) / 196), 1e-12);
  EXPECT_EQ(heterozygosity(0, 0, {}).expected, 0.0);
}

// The result document of make_all_hw on the sample.
std::string hw_report(HwGenotypes& g, settings& s, long L) {
  const TempDir tmp;
  const std::string path = tmp.file("hw_report.txt");
  {
    std::fstream doc(path, std::ios::out | std::ios::trunc);
    g.p.make_all_hw(doc, g.p.phenotypes, L, s);
  }
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HardyWeinbergReport, LociRowsMonomorphicAndMissing) {
  HwGenotypes g;
  g.add("AAC", "BAC", 3);
  g.add("AAC", "AAD", 2);
  g.add("B?D", "BAD", 4);  // missing at locus 1 (the only other allele there)
  settings s;
  s.MakeHWExactTest = 1;
  s.TypeOfTestHW = 0;
  s.MarkovChainStepsHW = 1000;
  s.MarkovChainDememorisationStepsHW = 500;
  s.stop_requested = 0;
  long seed = -5;
  ran3(&seed);
  const std::string doc = hw_report(g, s, 1000);
  const std::string dashes(72, '-');
  const std::string head = "\nExact test using a Markov chain (for all Loci):\nForecasted chain length     :1000"
                           "\nDememorization steps        :500\n\n" + dashes + "\nLocus  #Genot       Obs.Het.     "
                           "Exp.Het.   P-value     s.d.  Steps done\n" + dashes + "\n";
  ASSERT_EQ(doc.substr(0, head.size()), head);
  std::istringstream lines(doc.substr(head.size()));
  std::string l1, l2, l3;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  // Locus 1: AB 3, AA 2, BB 4, all 9 individuals; locus 2 holds only A
  // once the missing record is left out; locus 3: CC 3, CD 2, DD 4.
  EXPECT_EQ(l1.substr(0, 13), "    1       9");
  EXPECT_EQ(l2, "    2   This locus is monomorphic: no test done.");
  EXPECT_EQ(l3.substr(0, 13), "    3       9");
  EXPECT_EQ(l1.substr(l1.size() - 12), "        1023");  // 31 batches of 33 steps
  EXPECT_NE(doc.find(dashes + "\n\n\n"), std::string::npos);

  // Without the test: the frame and an empty line per locus.
  s.MakeHWExactTest = 0;
  const std::string frame = hw_report(g, s, 1000);
  EXPECT_EQ(frame, head + "\n\n\n" + dashes + "\n\n\n");
}

TEST(HardyWeinbergReport, WholeHaplotypesOfKnownPhase) {
  HwGenotypes g;
  g.p.profile.GameticPhase = 1;
  g.add("AC", "AC", 5);
  settings s;
  s.MakeHWExactTest = 1;
  s.TypeOfTestHW = 1;
  s.MarkovChainStepsHW = 1000;
  s.MarkovChainDememorisationStepsHW = 500;
  s.stop_requested = 0;
  const std::string dashes(72, '-');
  // No locus rows; identical haplotypes: P 1 with no step.
  EXPECT_EQ(hw_report(g, s, 1000),
            dashes + "\nLocus  #Genot       Obs.Het.     Exp.Het.   P-value     s.d.  Steps done\n" + dashes + "\n\n\n" +
                dashes +
                "\n\nExact test using a Markov chain (for all Haplotypes):\nForecasted chain length     :1000"
                "\nDememorization steps        :500\n\nMarkov Chain test:  P value : 1.00000 +/-    0.00000       (0 "
                "steps done\n\n\n");
}

}  // namespace
