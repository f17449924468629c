// The tables of a locus-by-locus AMOVA and the AMOVA averaged over loci:
// sums by hand from a few records, the F-statistics' own guards, the
// bootstrap percentiles from a scripted sequence of drawn loci and the
// combined permutation tests.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "amova/amova_table.h"
#include "config/glbobj.h"
#include "config/sumstat.h"

namespace {

std::string right(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}

std::unique_ptr<amova_results> one_group_record(int locus, double va, double vb, double ssdAP, double ssdWP) {
  auto r = std::make_unique<amova_results>();
  r->locus = locus;
  r->type = 1;
  r->dfA = 1;
  r->dfB = 8;
  r->sigmaA = va;
  r->sigmaB = vb;
  r->sigmaTotal = va + vb;
  r->ssdAP = ssdAP;
  r->ssdWP = ssdWP;
  r->ssdTotal = ssdAP + ssdWP;
  r->fst = va / (va + vb);
  return r;
}

TEST(AmovaAverage, TableSummedByHandFromTwoLoci) {
  // Locus 1: Va 0.5, Vb 1.5, SSD 3 + 9; locus 2: Va 0.25, Vb 0.75, SSD 1 + 4.
  // Sums: SSD 4, 13, 17; Va 0.75, Vb 2.25, total 3; FST 0.75 / 3 = 0.25.
  AMOVA_table table;
  table.append(one_group_record(0, 0.5, 1.5, 3.0, 9.0));
  table.append(one_group_record(1, 0.25, 0.75, 1.0, 4.0));
  for (const double v : {1.0, 2.0}) table.locusResults[0]->nullVa.Add(v);
  table.locusResults[1]->nullVa.Add(0.0);  // shorter null distribution
  SumStat.clearValueSlots();
  SumStat.wantGlobalFstat = true;
  std::ostringstream out;
  table.print_average_loci(out, nullptr);
  SumStat.wantGlobalFstat = false;
  const std::string text = out.str();
  const std::string dash72(72, '-');
  const std::string design = " Among\n populations" + right("4.000", 20) + right("0.75000", 20) +
                             right("25.00000", 20) + "\n\n Within\n populations" + right("13.000", 20) +
                             right("2.25000", 20) + right("75.00000", 20) + "\n" + dash72 + "\n Total" +
                             right("17.000", 26) + right("3.00000", 20) + "\n" + dash72 + "\n";
  EXPECT_NE(text.find("(average over 2 loci):"), std::string::npos);
  EXPECT_NE(text.find(design), std::string::npos) << text;
  EXPECT_NE(text.find("Average F-Statistics over all loci\n Fixation Indices\n       FST : " + right("0.25000", 12)),
            std::string::npos);
  // Two loci: no bootstrap. Observed mean Va 0.375; permuted means (1 + 0) / 2
  // and (2 + nothing) / 2 = 1, both above.
  EXPECT_EQ(text.find("bootstrap"), std::string::npos);
  EXPECT_NE(text.find("Significance tests (2 permutations)"), std::string::npos);
  EXPECT_NE(text.find("Va and FST : P(rand. value > obs. value)  = " + right("1.00000", 8)), std::string::npos);
  EXPECT_TRUE(SumStat.hasFst);
  EXPECT_DOUBLE_EQ(SumStat.fst, 0.25);
  SumStat.clearValueSlots();
}

TEST(AmovaAverage, WithoutPermutationsAndEmpty) {
  AMOVA_table table;
  std::ostringstream empty;
  table.print_average_loci(empty, nullptr);
  EXPECT_TRUE(empty.str().empty());
  table.append(one_group_record(0, 0.5, 1.5, 3.0, 9.0));
  std::ostringstream out;
  table.print_average_loci(out, nullptr);
  const std::string tail = "\nNo permutations were done and significance levels cannot be reported\n\n";
  ASSERT_GE(out.str().size(), tail.size());
  EXPECT_EQ(out.str().substr(out.str().size() - tail.size()), tail);
}

TEST(AmovaAverage, EachStatisticGuardedByItsOwnDenominator) {
  struct Case {
    int type;
    ComponentSums s;
    double fis, fst, fsc, fct, fit;
  };
  const Case cases[] = {
      // Four levels, Vb + Vc = 0 but Vb + Vc + Vd = 2: FSC 0.5 / 2.
      {4, {1.0, 0.5, -0.5, 2.0, 3.0}, -0.5 / 1.5, 0.0, 0.25, 1.0 / 3.0, 1.0 / 3.0},
      // Four levels, Vc + Vd = 0 with a total of 2: FIS undefined, so 0.
      {4, {1.0, 1.0, -1.0, 1.0, 2.0}, 0.0, 0.0, 1.0, 0.5, 0.5},
      // Individuals in populations, Vb + Vc = 0.
      {2, {1.0, 1.0, -1.0, 0.0, 1.0}, 0.0, 1.0, 0.0, 0.0, 2.0},
      // Groups, total 0: FST and FCT 0, FSC from its own sum.
      {3, {-1.0, 0.5, 0.5, 0.0, 0.0}, 0.0, 0.0, 0.5, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const AverageFStatistics f = average_fstatistics(c.type, c.s, false);
    EXPECT_DOUBLE_EQ(f.fis, c.fis) << c.type;
    EXPECT_DOUBLE_EQ(f.fst, c.fst) << c.type;
    EXPECT_DOUBLE_EQ(f.fsc, c.fsc) << c.type;
    EXPECT_DOUBLE_EQ(f.fct, c.fct) << c.type;
    EXPECT_DOUBLE_EQ(f.fit, c.fit) << c.type;
  }
  // A replicate of loci with no variance at all gives 0 for every statistic.
  const AverageFStatistics zero = average_fstatistics(3, {-1.0, 0.5, 0.5, 0.0, 0.0}, true);
  EXPECT_EQ(zero.fsc, 0.0);
  // One population: the bootstrap divides by the total variance.
  EXPECT_DOUBLE_EQ(average_fstatistics(6, {1.0, 1.0, 0, 0, 4.0}, true).fis, 0.25);
  EXPECT_DOUBLE_EQ(average_fstatistics(6, {1.0, 1.0, 0, 0, 4.0}, false).fis, 0.5);
}

TEST(AmovaAverage, BootstrapPercentilesFromScriptedDraws) {
  // Six loci with FST 0, 0.1, ..., 0.5. Replicate c draws locus c mod 6 six
  // times, so its FST is that locus's. Of 20000 replicates loci 0 and 1 come
  // 3334 times, the others 3333: sorted, positions 0..3333 hold 0, 3334..6667
  // 0.1, 6668..10000 0.2, 10001..13333 0.3, 13334..16666 0.4, 16667.. 0.5.
  AMOVA_table table;
  for (int k = 0; k < 6; ++k) table.append(one_group_record(k, 0.1 * k, 1.0 - 0.1 * k, 1.0, 1.0));
  int call = 0;
  table.drawLoci = [&call](int* idx, int n) {
    for (int i = 0; i < n; ++i) idx[i] = call % 6;
    ++call;
  };
  std::string anchorName;
  table.anchor = [&anchorName](int, const my_string& name, const my_string&) { anchorName = name.text(); };
  std::ostringstream out;
  table.print_average_loci(out, nullptr);
  EXPECT_EQ(call, 20000);
  EXPECT_EQ(anchorName, "bootstrap");
  const std::string text = out.str();
  EXPECT_NE(text.find("\nFST bootstrap percentile values (over 20000 bootstraps)\n" + std::string(55, '-') +
                      "\n\n 0.05 %    : 0.00000\n"),
            std::string::npos);
  for (const char* line : {" 10 %      : 0.00000\n", " 50 %      : 0.20000\n", " 90 %      : 0.50000\n",
                           " 99.95 %   : 0.50000\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(AmovaAverage, CombinedPermutationCounts) {
  // Two loci, observed sum 4 (mean 2). Locus 1's null values 5, 4, 4 + 2e-11;
  // locus 2 has only 1. Permuted means 3, 2, 2 + 1e-11.
  MY_TArrayAsVector<double> first{0, 4};
  MY_TArrayAsVector<double> second{0, 4};
  for (const double v : {5.0, 4.0, 4.0 + 2e-11}) first.Add(v);
  second.Add(1.0);
  const CombinedTest upper = combined_permutation_test({&first, &second}, 4.0, 3, false);
  EXPECT_EQ(upper.moreExtreme, 2);  // 3 and the one above by 1e-11
  EXPECT_EQ(upper.equal, 1);
  const CombinedTest lower = combined_permutation_test({&first, &second}, 4.0, 3, true);
  EXPECT_EQ(lower.moreExtreme, 0);
  EXPECT_EQ(lower.equal, 2);
}

TEST(AmovaTable, LociTableAndPopulationTables) {
  AMOVA_table table;
  std::ostringstream none;
  table.print_table_header(none);
  table.print_table(none);
  table.print_Fis_per_pop_table(none, 10, false);
  EXPECT_TRUE(none.str().empty());

  table.append(one_group_record(2, 0.5, 1.5, 3.0, 9.0));
  table.locusResults[0]->pFST = 0.01;
  table.locusResults[0]->nullVa.Add(0.2);  // its test ran
  auto cancelled = one_group_record(4, 0.0, 0.0, 0.0, 0.0);  // no variance: no row, no population line
  table.append(std::move(cancelled));
  table.append(one_group_record(6, 0.5, 1.5, 3.0, 9.0));  // untested: its p-value was not computed
  std::ostringstream out;
  table.print_table_header(out);
  table.print_table(out);
  std::istringstream lines(out.str());
  std::string header1, header2, row, untested, extra;
  std::getline(lines, header1);
  std::getline(lines, header2);
  std::getline(lines, row);
  std::getline(lines, untested);
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_EQ(header1, right("Among populations:", 25) + right("Within populations:", 55) + right("Fixation indices:", 50));
  EXPECT_EQ(row.size(), 131u);
  EXPECT_EQ(row.substr(0, 7), "      3");
  EXPECT_EQ(row.substr(111), right("0.25000", 10) + right("0.01000", 10));
  EXPECT_EQ(untested.substr(0, 7), "      7");
  EXPECT_EQ(untested.substr(111), right("0.25000", 10) + right("N.A.", 10));

  // FIS per population: undefined values and a zero locus FIS print N.A.
  AMOVA_table fisTable;
  auto r = std::make_unique<amova_results>();
  r->type = 2;
  r->ssdTotal = 1.0;
  r->fis = 0.2;
  for (const double v : {0.3, -9.99999}) r->popFIS.Add(v);
  fisTable.append(std::move(r));
  auto z = std::make_unique<amova_results>();
  z->locus = 1;
  z->type = 2;
  z->ssdTotal = 1.0;
  for (const double v : {0.3, 0.1}) z->popFIS.Add(v);
  fisTable.append(std::move(z));
  auto residue = std::make_unique<amova_results>();  // FIS 0 but for rounding: as 0
  residue->locus = 2;
  residue->type = 2;
  residue->ssdTotal = 1.0;
  residue->fis = -1e-17;
  for (const double v : {0.3, 0.1}) residue->popFIS.Add(v);
  fisTable.append(std::move(residue));
  std::ostringstream abs, rel;
  fisTable.print_Fis_per_pop_table(abs, 10, false);
  fisTable.print_Fis_per_pop_table(rel, 10, true);
  EXPECT_EQ(abs.str(), right("1", 7) + right("0.20000", 14) + right("0.30000", 10) + right("N.A.", 10) + "\n" +
                           right("2", 7) + right("0.00000", 14) + right("0.30000", 10) + right("0.10000", 10) + "\n" +
                           right("3", 7) + right("-0.00000", 14) + right("0.30000", 10) + right("0.10000", 10) + "\n");
  EXPECT_EQ(rel.str(), right("1", 7) + right("0.20000", 14) + right("50.000", 10) + right("N.A.", 10) + "\n" +
                           right("2", 7) + right("0.00000", 14) + right("N.A.", 10) + right("N.A.", 10) + "\n" +
                           right("3", 7) + right("-0.00000", 14) + right("N.A.", 10) + right("N.A.", 10) + "\n");

  // Relative FST: a locus with FST 0, or 0 but for the rounding of its
  // variance components (1.1e-16 gave -1.08e17 %), prints only its number
  // and FST.
  AMOVA_table fstTable;
  auto f = one_group_record(0, 0.0, 1.0, 0.0, 2.0);
  for (const double v : {0.1, -0.1}) f->popFST.Add(v);
  fstTable.append(std::move(f));
  auto g = one_group_record(1, 1.1e-16, 1.0, 0.0, 2.0);
  for (const double v : {-0.12, 0.6}) g->popFST.Add(v);
  fstTable.append(std::move(g));
  std::ostringstream fst;
  fstTable.print_Fst_per_pop_table(fst, 10, true);
  EXPECT_EQ(fst.str(), right("1", 7) + right("0.00000", 14) + "\n" + right("2", 7) + right("0.00000", 14) + "\n");
}

}  // namespace
