// The outlier-locus scan's own computations: observed means by hand, the
// mutation rates of the simulated loci, the parameter and earlier-simulation
// files, the refusals of unusable plans, the batch counts and the layouts of
// the tables and side files.
#include "stats/outlier_scan.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace outlier;

// The no-data locus is the trap here: its F and FCT of -2 are a marker, not values. Weighted with
// its Hbp of 1, it would give a mean FST of (1.1306 - 2) / 2.9306, about -0.30, where the right
// mean is 1.1306 / 1.9306, about 0.586.
TEST(OutlierObserved, MeansWeightedByBetweenPopulationHeterozygosity) {
  // Hbp: 0.3 / 0.8 = 0.375; 1 (F = 1, weight 1); 1 (no data, left out of
  // the sums); 0.5 / 0.9 = 5/9; 0 (monomorphic, weight 0).
  const std::vector<LocusValues> loci = {
      {0.2, 0.1, 0.3}, {1.0, 0.5, 0.0}, {-2.0, -2.0, 0.7}, {0.1, 0.05, 0.5}, {0.0, 0.0, 0.0}};
  // Every locus keeps its position in the result, even those that add nothing to the means, so an
  // index into hbp is still the index of the locus.
  const ObservedLoci o = observed_loci(loci, true);
  ASSERT_EQ(o.hbp.size(), 5U);
  EXPECT_DOUBLE_EQ(o.hbp[0], 0.375);
  EXPECT_EQ(o.hbp[1], 1.0);
  EXPECT_EQ(o.hbp[2], 1.0);
  EXPECT_DOUBLE_EQ(o.hbp[3], 5.0 / 9);
  EXPECT_EQ(o.hbp[4], 0.0);
  // S = 0.375 + 1 + 5/9; SF = 0.2 * 0.375 + 1 + 0.1 * 5/9;
  // SC = 0.1 * 0.375 + 0.5 * 1 + 0.05 * 5/9 (the FCT of an F = 1 locus counts
  // with its Hbp of 1).
  const double S = 0.375 + 1.0 + 5.0 / 9;
  EXPECT_DOUBLE_EQ(o.meanFst, (0.075 + 1.0 + 0.5 / 9) / S);
  EXPECT_DOUBLE_EQ(o.meanFct, (0.0375 + 0.5 + 0.25 / 9) / S);
  EXPECT_EQ(o.fct.size(), 5U);
  // Without the group level fct stays empty, not filled with zeros, so it may be indexed only when
  // the flag was true.
  EXPECT_TRUE(observed_loci(loci, false).fct.empty());
  // Nothing to weigh: the sums themselves.
  EXPECT_EQ(observed_loci({{0.0, 0.0, 0.0}}, true).meanFst, 0.0);
}

// Means that give migration rates: within ]0, 1[, a rounding residue of 0
// counting as 0, and with groups FCT below FST.
TEST(OutlierObserved, MeanStatisticsThatGiveMigrationRates) {
  struct Case {
    double F, Fc;
    bool twoLevels, valid;
  };
  // The accepted 1e-6 and the refused 1e-12 bracket the level below which a mean counts as 0. Fc
  // is looked at only with two levels: 0.0 passes without them, while 1e-16 is refused with them.
  // Equal means are refused because FSC = (FST - FCT) / (1 - FCT) would be 0, which gives no
  // finite migration rate.
  const Case cases[] = {
      {0.2, 0.0, false, true},     {1e-6, 0.0, false, true},  {1.1e-16, 0.0, false, false},
      {1e-12, 0.0, false, false},  {0.0, 0.0, false, false},  {-0.1, 0.0, false, false},
      {1.0, 0.0, false, false},    {0.2, 0.1, true, true},    {0.2, 1e-16, true, false},
      {0.2, 0.2, true, false},     {0.2, 0.3, true, false},   {1e-16, 1e-17, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid_mean_statistics(c.F, c.Fc, c.twoLevels), c.valid) << c.F << " " << c.Fc << " " << c.twoLevels;
}

TEST(OutlierObserved, WithinHeterozygosityAndGroupFrequencies) {
  // Each population weighs by its gene copies: 4 x 0.5 + 2 x 1 + 2 x 0 = 4 over 8 copies gives
  // 0.5.
  EXPECT_DOUBLE_EQ(mean_within_het({4, 2, 2}, {0.5, 1.0, 0.0}), (2.0 + 2.0) / 8);
  // With no copies at all the result is 0, not the NaN of 0 / 0.
  EXPECT_EQ(mean_within_het({0, 0}, {0.5, 1.0}), 0.0);
  EXPECT_DOUBLE_EQ(group_frequency({4, 2}, {0.25, 1.0}), (1.0 + 2.0) / 6);
  // F = 1 would divide by 1 - F = 0, so the result is set to 1 whatever the heterozygosity; the
  // no-data marker -2 gets the same value instead of 0.3 / 3 = 0.1.
  EXPECT_EQ(between_population_het(1.0, 0.3), 1.0);
  EXPECT_EQ(between_population_het(-2.0, 0.3), 1.0);
  EXPECT_DOUBLE_EQ(between_population_het(0.25, 0.3), 0.4);
}

TEST(OutlierRates, ThetaFromTargetHeterozygosityAndItsCap) {
  // The third argument is a source of uniform draws, to be called only when the target has to be
  // replaced. A call made too early fails the test even if its value goes unused, since it would
  // also shift the random sequence of a real run.
  auto never = []() -> double {
    ADD_FAILURE() << "no second draw expected";
    return 0.0;
  };
  // Stepwise: H = 0.5 gives (1 / 0.25 - 1) / 2 = 1.5.
  EXPECT_DOUBLE_EQ(theta_for_het(MICROSAT, 0.5, never), 1.5);
  // Infinite alleles: H / (1 - H).
  EXPECT_DOUBLE_EQ(theta_for_het(STANDARD, 0.75, never), 3.0);
  // One biallelic mutation: H / (1 - 2H); 0.5 and above drawn again in [0.45, 0.5[.
  EXPECT_DOUBLE_EQ(theta_for_het(DNA, 0.25, never), 0.5);
  // The draw is scaled into the interval: 0.45 + 0.05 x 0.4 = 0.47. A draw below 1 keeps H under
  // 0.5 and so 1 - 2H above 0. The tolerance absorbs the rounding of that small denominator.
  EXPECT_NEAR(theta_for_het(RFLP, 0.9, [] { return 0.4; }), 0.47 / (1 - 0.94), 1e-12);
  // 0.5 itself is already replaced, as 1 - 2H would be 0; a draw of 0 gives the lower end, 0.45.
  EXPECT_DOUBLE_EQ(theta_for_het(DNA, 0.5, [] { return 0.0; }), 0.45 / 0.1);

  // These values fit (1 - F) / F held to at most 1: 0.8 / 0.2 = 4 becomes 1, and 0.4 / 0.6 stays
  // 2/3. F = 0 gives 0 instead of a division by zero.
  EXPECT_EQ(theta_cap(0.2), 1.0);
  EXPECT_DOUBLE_EQ(theta_cap(0.6), 2.0 / 3);
  EXPECT_EQ(theta_cap(0.0), 0.0);
  // Theta is shared among the demes and then held under the cap: 0.9 / 1 exceeds 2/3, so 95% of
  // the cap is taken, while 90 / 100 = 0.9 is below 1 and passes unchanged.
  EXPECT_DOUBLE_EQ(theta_per_deme(0.9, 1, 2.0 / 3), 0.95 * 2.0 / 3);
  EXPECT_DOUBLE_EQ(theta_per_deme(90.0, 100, 1.0), 0.9);
}

TEST(OutlierFiles, ScanParametersFromTheOddLines) {
  // Values sit on the third line and every second line after it, in the order files, loci, groups,
  // demes, FSC, FCT. The lines between are skipped whatever they hold, and words after a number,
  // as in "3 files", are ignored.
  std::istringstream in(
      "scan parameters\n#\n3 files\n#loci\n250\n#groups\n4\n#demes\n30\n#FSC\n0.05\n#FCT\n0.02\n");
  const ScanParameters p = read_scan_parameters(in);
  EXPECT_EQ(p.files, 3);
  EXPECT_EQ(p.lociPerFile, 250);
  EXPECT_EQ(p.groups, 4);
  EXPECT_EQ(p.demesPerGroup, 30);
  EXPECT_DOUBLE_EQ(p.fsc, 0.05);
  EXPECT_DOUBLE_EQ(p.fct, 0.02);
  // Input that ends early is no error for the reader: the values it did not reach stay 0.
  std::istringstream shortFile("a\nb\n2\n");
  const ScanParameters q = read_scan_parameters(shortFile);
  EXPECT_EQ(q.files, 2);
  EXPECT_EQ(q.fct, 0.0);
  // A count beyond int is read whole, for the plan to refuse by its value.
  std::istringstream huge("a\nb\n1\nd\n5\nf\n4\nh\n99999999999\n");
  EXPECT_EQ(read_scan_parameters(huge).demesPerGroup, 99999999999L);
}

TEST(OutlierFiles, EarlierSimulationsKeepCompleteRowsOnly) {
  NullDistribution island(10, 0);
  std::istringstream finite("FST\tTarget Het.\tMeanHetBP\n0.1\t0.5\t0.4\t7\n0.2 0.6 0.7 junk\n0.3\t0.7\n0.4 0.1 0.2\n");
  // Extra columns do no harm, but the two-column row is dropped, and the complete row after it is
  // not counted either: the total stays 2 and minHet 0.4, not 0.2.
  EXPECT_EQ(read_earlier_simulations(finite, false, island), 2);
  ASSERT_EQ(island.fst.count(), 2);
  EXPECT_EQ(island.fst[1], 0.2);
  EXPECT_EQ(island.het[0], 0.4);
  EXPECT_EQ(island.het[1], 0.7);
  EXPECT_EQ(island.minHet, 0.4);
  EXPECT_EQ(island.maxHet, 0.7);
  EXPECT_EQ(island.maxHetFromZero, 0.7);

  NullDistribution hierarchical(10, 0);
  std::istringstream seven("head\n0.1 9 0.03 9 0.5 9 0.7\n0.2 9 0.04 9 0.6 9\n");
  EXPECT_EQ(read_earlier_simulations(seven, true, hierarchical), 1);
  // With groups the heterozygosity comes from the fifth column, not the third, and columns three
  // and seven are stored on their own. The 9s fill columns that must not reach these arrays.
  EXPECT_EQ(hierarchical.het[0], 0.5);
  EXPECT_EQ(hierarchical.thirdColumn[0], 0.03);
  EXPECT_EQ(hierarchical.seventhColumn[0], 0.7);
  NullDistribution none(10, 0);
  std::istringstream nothing("header only\n");
  EXPECT_EQ(read_earlier_simulations(nothing, false, none), 0);
  // With no row read the range keeps its starting values, the minimum above the maximum, so it
  // means nothing until the count is above 0.
  EXPECT_EQ(none.minHet, 10000.0);
  EXPECT_EQ(none.maxHet, -10.0);
}

TEST(OutlierPlan, ValuesThatCannotSizeTheSimulationsAreRefusedByName) {
  // A plan that passes every check; each case below spoils a copy of it, so the refusal can come
  // only from that change.
  SimulationPlan ok;
  ok.hierarchical = true;
  ok.simulations = 100;
  ok.demes = 10;
  ok.groups = 10;
  ok.largestGroup = 4;
  ok.structureGroups = 3;
  EXPECT_EQ(refused_plan(ok), "");
  struct Case {
    const char* what;
    void (*change)(SimulationPlan&);
    const char* named;
  };
  // The heterozygosity cases also show the default range, 0 to 1. The island case of 1215752191
  // demes is what 99999999999 becomes when cut to 32 bits: still positive, so only the upper limit
  // stops it.
  const Case cases[] = {
      {"no simulation", [](SimulationPlan& p) { p.simulations = 0; }, "(0)"},
      {"demes below the largest group", [](SimulationPlan& p) { p.demes = 3; }, "demes per group (3)"},
      {"fewer groups than the structure", [](SimulationPlan& p) { p.groups = 2; }, "groups (2)"},
      {"no file", [](SimulationPlan& p) { p.parameterFile = true, p.file = {0, 10, 10, 10, 0.1, 0.1}; }, "(0)"},
      {"negative loci", [](SimulationPlan& p) { p.parameterFile = true, p.file = {1, -5, 10, 10, 0.1, 0.1}; },
       "(-5) must be at least 1"},
      {"FSC of 1", [](SimulationPlan& p) { p.parameterFile = true, p.file = {1, 5, 10, 10, 1.0, 0.1}; }, "FSC"},
      {"FCT of 0", [](SimulationPlan& p) { p.parameterFile = true, p.file = {1, 5, 10, 10, 0.1, 0.0}; }, "FCT"},
      {"negative target heterozygosity", [](SimulationPlan& p) { p.hetLow = -0.25; }, "(-0.25, 1)"},
      {"target heterozygosity above 1", [](SimulationPlan& p) { p.hetHigh = 1.5; }, "(0, 1.5)"},
      {"demes x groups beyond memory",
       [](SimulationPlan& p) { p.demes = 99999999999L; }, "(99999999999 per group x 10 groups) exceeds"},
      {"demes x groups beyond memory", [](SimulationPlan& p) { p.demes = 2000, p.groups = 1000; }, "exceeds the limit"},
      {"island without demes", [](SimulationPlan& p) { p.hierarchical = false, p.demes = 0; }, "demes (0)"},
      {"island, negative demes", [](SimulationPlan& p) { p.hierarchical = false, p.demes = -3; }, "demes (-3)"},
      // The island builder would take demes of its own for the samples.
      {"island, fewer demes than samples", [](SimulationPlan& p) { p.hierarchical = false, p.demes = 1; },
       "demes (1) is below the number of samples (4)"},
      {"island beyond memory", [](SimulationPlan& p) { p.hierarchical = false, p.demes = 1215752191; }, "exceeds"},
  };
  for (const Case& c : cases) {
    SimulationPlan p = ok;
    c.change(p);
    const std::string why = refused_plan(p);
    EXPECT_NE(why.find(c.named), std::string::npos) << c.what << ": " << why;
  }
  // The finite island model: one deme for each sample at the least, the
  // limit included.
  SimulationPlan island = ok;
  // structureGroups stays 3 while groups drops to 1, and the plan must still pass: the group
  // comparison belongs to the hierarchical model. largestGroup serves here as the number of
  // samples, hence 4 demes as the smallest count.
  island.hierarchical = false;
  island.groups = 1;
  for (const long demes : {4L, kMaxSimulatedDemes}) {
    island.demes = demes;
    EXPECT_EQ(refused_plan(island), "") << demes;
  }
  SimulationPlan largest = ok;
  // 1024 x 1024 = 1048576 demes are accepted, whereas the 2000 x 1000 above are refused: the limit
  // applies to the product.
  largest.demes = 1024;
  largest.groups = 1024;
  EXPECT_EQ(refused_plan(largest), "");
}

// The counts of simulated project files and loci per file, read whole in
// 64 bits (values that wrapped in int among them) and bounded on both sides.
TEST(OutlierPlan, ParameterFileCountsWithinTheirBounds) {
  struct Case {
    const char* files;
    const char* loci;
    const char* refusal;  // empty: accepted
  };
  // The product has its own bound: 101 x 100000 is refused though each count is allowed alone.
  // Some values are picked for what 32 bits would make of them: 4294967297 would wrap to 1 and
  // pass, and -3000000000 would turn positive.
  const Case cases[] = {
      {"1", "1", ""},
      {"10000", "1000", ""},
      {"100", "100000", ""},
      {"10000", "1001", "all files (10000 x 1001) exceed the limit of 10000000"},
      {"101", "100000", "all files (101 x 100000) exceed the limit of 10000000"},
      {"0", "5", "files (0) must be at least 1"},
      {"10001", "5", "files (10001) exceeds the limit of 10000"},
      {"99999999999", "5", "files (99999999999) exceeds the limit of 10000"},
      {"3000000000", "5", "files (3000000000) exceeds the limit of 10000"},
      // Beyond 64 bits: read as the largest count.
      {"99999999999999999999999", "5", "files (9223372036854775807) exceeds"},
      {"-3000000000", "5", "files (-3000000000) must be at least 1"},
      {"2", "0", "file (0) must be at least 1"},
      {"2", "100001", "file (100001) exceeds the limit of 100000"},
      {"2", "4294967297", "file (4294967297) exceeds the limit of 100000"},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string("s\n#\n") + c.files + "\n#\n" + c.loci + "\n#\n4\n#\n5\n#\n0.1\n#\n0.05\n");
    SimulationPlan plan;
    plan.hierarchical = true;
    plan.parameterFile = true;
    plan.file = read_scan_parameters(in);
    // With 0 loci the number of simulations is 0 too, and the refusal must still name the loci per
    // file. The other values, 4 groups of 5 demes against a structure of 3 and 3, are acceptable,
    // so only the two counts decide.
    plan.simulations = plan.file.lociPerFile;
    plan.demes = plan.file.demesPerGroup;
    plan.groups = plan.file.groups;
    plan.largestGroup = 3;
    plan.structureGroups = 3;
    const std::string why = refused_plan(plan);
    if (*c.refusal)
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.files << " " << c.loci << ": " << why;
    else
      EXPECT_EQ(why, "") << c.files << " " << c.loci;
  }
}

TEST(OutlierBatch, CountsByLevelAndSideOfTheMean) {
  BatchCounts c;
  // The first two arguments decide the side, FST against the mean; the third is the p-value.
  // Levels are cumulative, so one small p-value adds to several columns.
  c.count(0.05, 0.1, 0.004);  // low FST: at 0.005 and above
  c.count(0.3, 0.1, 1e-7);    // high FST: every level
  c.count(0.3, 0.1, 0.2);     // tested, not counted
  c.count(0.3, 0.1, 2.0);     // uncomputed: not tested
  EXPECT_EQ(c.tested, 3);
  std::ostringstream line;
  write_batch_line(line, "/data/p.vlp", 20000, c);
  // After the tested loci come ten columns, five levels for each side. The single 0 is the low
  // side at the strictest level, which 0.004 does not reach.
  EXPECT_EQ(line.str(), "/data/p.vlp\t20000\t3\t0\t1\t1\t1\t1\t1\t1\t1\t1\t1\n");
}

TEST(OutlierLayout, SideFilesAndPrecisionSwitch) {
  std::ostringstream sim;
  write_sim_header(sim, false, 0.125);
  write_sim_row(sim, 0.0123456789, true, 0.5, 0.61234567, 0.6, 12);
  // Without a target the row shows NA and the 0.5 passed in is ignored.
  write_sim_row(sim, 0.1, false, 0.5, 0.2, 0.18, 1);
  EXPECT_EQ(sim.str(),
            "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.125\n"
            "0.0123457\t0.5\t0.612346\t0.6\t12\n0.1\tNA\t0.2\t0.18\t1\n");
  std::ostringstream hier;
  write_sim_header(hier, true, 0.2);
  EXPECT_EQ(hier.str(), "FST\tTarget Het.\tExpHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.2\n");

  // Finite island: 6 digits up to the quantile of the first computed row,
  // 8 from there on; an uncomputed row shows "2".
  std::ostringstream obs;
  // The caller holds the switch between rows: it must start false for each output and be passed on
  // unchanged, or the precision changes at the wrong row.
  bool widened = false;
  // The uncomputed row leaves the switch alone and, in the finite island layout, drops its last
  // column: the 0.5 is not written.
  write_obs_row(obs, false, 1, 0.123456789, 0.0123456789, 2.0, 0.5, widened);
  write_obs_row(obs, false, 2, 0.123456789, 0.0123456789, 0.0123456789, 0.987654321, widened);
  write_obs_row(obs, false, 3, 0.123456789, 0.0123456789, 0.0123456789, 0.987654321, widened);
  EXPECT_EQ(obs.str(),
            "1\t0.123457\t0.0123457\t2\n"
            "2\t0.123457\t0.0123457\t0.0123457\t0.98765432\n"
            "3\t0.12345679\t0.012345679\t0.012345679\t0.98765432\n");
  std::ostringstream obsHier;
  widened = false;
  // The hierarchical layout stays at 6 digits throughout and writes the last column even for an
  // uncomputed row.
  write_obs_row(obsHier, true, 1, 0.5, 0.1, 2.0, 0.0, widened);
  write_obs_row(obsHier, true, 2, 0.5, 0.1, 0.0123456789, 0.987654321, widened);
  EXPECT_EQ(obsHier.str(), "1\t0.5\t0.1\t2\t0\n2\t0.5\t0.1\t0.0123457\t0.987654\n");
}

TEST(OutlierLayout, TableRows) {
  std::ostringstream doc;
  // An uncomputed p-value is a plain 2 in the island table but 2.00000000e+00 in the hierarchical
  // one, in a field of the same width.
  write_pvalue_row(doc, false, 3, 0.5, 0.25, 2.0, 0.0);
  write_pvalue_row(doc, false, 4, 0.5, 0.25, 1e-7, 0.99);
  write_pvalue_row(doc, true, 5, 0.5, 0.25, 2.0, 0.0);
  EXPECT_EQ(doc.str(),
            "       3     0.50000000     0.25000000                   2      0.00000000e+00\n"
            "       4     0.50000000     0.25000000      1.00000000e-07      9.90000000e-01\n"
            "       5     0.50000000     0.25000000      2.00000000e+00      0.00000000e+00\n");
  // The stream's own format is given back.
  doc.str("");
  // Emptying the text leaves the stream's flags and precision as they were, so a format left
  // behind by the rows would show here, for instance as 0.50000000.
  doc << 0.5;
  EXPECT_EQ(doc.str(), "0.5");

  // One limit for each of the seven quantile columns. A limit of 2 means none was computed and
  // prints as 12 blanks, so the row keeps its width of 10 + 7 x 12 = 94, the length of the rule
  // that opens the head.
  MY_TArrayAsVector<double> limits(7, 1);
  for (double v : {0.01, 0.02, 0.03, 0.1, 0.2, 2.0, 2.0}) limits.Add(v);
  std::ostringstream row;
  write_limits_row(row, 0.25, limits);
  EXPECT_EQ(row.str(), "  0.250000    0.010000    0.020000    0.030000    0.100000    0.200000                        \n");
  std::ostringstream head;
  write_limits_head(head);
  EXPECT_EQ(head.str(), std::string(94, '-') + "\n  Het. BP." + std::string(29, ' ') +
                            "FST null distribution quantiles\n" + std::string(14, ' ') + "-" +
                            std::string(79, '-') + "\n" + std::string(18, ' ') + "0.01        0.05        0.10" +
                            "        0.50        0.90        0.95        0.99\n    " + std::string(91, '-') + "\n");
}

}  // namespace
