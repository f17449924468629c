// The choice of a design, the numbering of the samples and the record of
// results.
#include <gtest/gtest.h>

#include <vector>

#include "amova/amova.h"
#include "amova/amova_results.h"
#include "amova_world.h"

namespace {

// Each row fills one input and names the design expected for it. The number of populations in the
// first group decides only when there is a single group: one haploid group of 1 population gives
// no design, while two groups with 1 in the first still do.
TEST(AmovaDesign, ChoiceByDataAndStructure) {
  // Rows are filled by position and start with five bools in a row, so swapping two of these
  // fields would still compile and silently change what the rows mean.
  struct Case {
    bool genotypic, phaseKnown, individualLevel, recessive, conventionalFst;
    int groups, popsInFirstGroup;
    int design;
  };
  const Case cases[] = {
      // haploid: the individual level is ignored
      {false, true, false, false, false, 1, 3, AMOVA_DESIGN_1G_P_H},
      {false, true, true, false, false, 2, 1, AMOVA_DESIGN_G_P_H},
      {false, true, true, false, false, 1, 1, AMOVA_NONE},
      // genotypic, known phase
      {true, true, false, false, false, 1, 2, AMOVA_DESIGN_1G_P_H},
      {true, true, false, false, false, 3, 2, AMOVA_DESIGN_G_P_H},
      {true, true, false, false, false, 1, 1, AMOVA_NONE},
      {true, true, true, false, false, 1, 1, AMOVA_DESIGN_1G_1P_I},
      {true, true, true, false, false, 1, 4, AMOVA_DESIGN_1G_P_I},
      {true, true, true, false, false, 2, 1, AMOVA_DESIGN_G_P_I},
      // unknown phase, recessive alleles
      {true, false, true, true, false, 1, 2, AMOVA_DESIGN_1G_P_RIH},
      {true, false, false, true, true, 2, 2, AMOVA_DESIGN_G_P_RIH},
      {true, false, true, true, false, 1, 1, AMOVA_NONE},
      // unknown phase with individuals
      {true, false, true, false, true, 1, 2, AMOVA_DESIGN_1G_P_IH},
      {true, false, true, false, false, 1, 2, AMOVA_DESIGN_1G_P_I},
      {true, false, true, false, false, 1, 1, AMOVA_DESIGN_1G_1P_I},
      {true, false, true, false, true, 1, 1, AMOVA_NONE},
      {true, false, true, false, true, 2, 1, AMOVA_DESIGN_G_P_IH},
      {true, false, true, false, false, 2, 1, AMOVA_DESIGN_G_P_I},
      // unknown phase without individuals
      {true, false, false, false, false, 1, 2, AMOVA_DESIGN_1G_P_IH},
      {true, false, false, false, true, 2, 3, AMOVA_DESIGN_G_P_IH},
      {true, false, false, false, false, 1, 1, AMOVA_NONE},
      // no group, or an empty first group
      {false, true, false, false, false, 0, 0, AMOVA_NONE},
      {true, true, true, false, false, 1, 0, AMOVA_NONE},
  };
  for (const Case& c : cases) {
    AmovaDesignInput in;
    in.genotypic = c.genotypic;
    in.phaseKnown = c.phaseKnown;
    in.individualLevel = c.individualLevel;
    in.recessive = c.recessive;
    in.conventionalFst = c.conventionalFst;
    in.groups = c.groups;
    in.popsInFirstGroup = c.popsInFirstGroup;
    // The flags print as a run of 0 and 1 in field order, so a failing row reads like "10101 G=1
    // P1=1".
    EXPECT_EQ(choose_amova_design(in), c.design)
        << c.genotypic << c.phaseKnown << c.individualLevel << c.recessive << c.conventionalFst << " G=" << c.groups
        << " P1=" << c.popsInFirstGroup;
  }
  // Pairs of design number and result type, as plain numbers. Only 0, 7 and 9 keep their value,
  // and designs 0 and 1 share type 0, so a type alone does not lead back to its design.
  const std::vector<std::pair<int, int>> types = {{0, 0}, {1, 0}, {2, 6}, {3, 1}, {4, 2}, {5, 3},
                                                  {6, 4}, {7, 7}, {8, 5}, {9, 9}, {10, 8}};
  for (const auto& t : types) EXPECT_EQ(amova_result_type(t.first), t.second) << t.first;
}

// Samples take 0, 1, 2... in the order the groups list them, then the unlisted ones go on in their
// own order. For {2, 0}, {4}: sample 2 gets 0, sample 0 gets 1, sample 4 gets 2, then samples 1
// and 3 get 3 and 4.
TEST(AmovaDesign, SamplesNumberedInStructureOrderThenTheRest) {
  using vs_test::AmovaWorld;
  struct Case {
    std::vector<std::vector<int>> groups;  // sample positions per group
    std::vector<int> numbers;              // sampleIndex of samples 0..4
  };
  // In the third case sample 3 is listed twice: it keeps its first number, 0, and the repeat uses
  // none up, so sample 1 gets 1. Without groups the numbers follow the sample order.
  const Case cases[] = {
      {{{2, 0}, {4}}, {1, 3, 0, 4, 2}},
      {{{0, 1, 2, 3, 4}}, {0, 1, 2, 3, 4}},
      {{{3}, {3, 1}}, {2, 1, 3, 0, 4}},
      {{}, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    AmovaWorld w({{{0}, {0}, {0}, {0}, {0}}}, 1, [](int, int) { return 0.0; });
    // A structure apart from the world's own, so that its groups can omit or repeat samples.
    Structure s;
    for (const auto& members : c.groups) {
      Structure::GroupList& list = s.add_group();
      for (int m : members) list.Add(w.samples[m]);
      ++s.nbGroups;
    }
    // 7 lies outside 0..4, so a sample that the numbering skips shows up in the comparison.
    for (int i = 0; i < 5; ++i) w.samples[i]->sampleIndex = 7;
    number_samples_in_structure(w.samples, s);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(w.samples[i]->sampleIndex);
    EXPECT_EQ(got, c.numbers);
  }
}

TEST(AmovaResults, RecordKeepsScalarsAndAppendsPopulationValues) {
  amova_results r;
  EXPECT_EQ(r.dfA, 0);
  EXPECT_EQ(r.pFIS, 0.0);
  EXPECT_EQ(r.popFST.count(), 0);
  const double fst[] = {0.1, 0.2, 0.3};
  const double fis[] = {-0.1, 0.0, 0.4};
  // A value other than 0 beforehand, so that the check below sees the call itself set the type to
  // 0.
  r.type = 5;
  // The scalars passed are all different, so a value stored in the wrong field fails the checks.
  // The null third array appends nothing although the count is 3.
  r.set_amova_results(1, 2.0, 3.0, 4, 5.0, 6.0, 7, 8.0, 9.0, 10, 11.0, 12.0, 13, 14.0, 15.0, 0.16, 0.17, 0.18,
                      0.19, 0.20, 0.21, 0.22, 0.23, 0.24, 0.25, fst, fis, nullptr, 3);
  EXPECT_EQ(r.type, 0);
  EXPECT_EQ(r.dfD, 10);
  EXPECT_EQ(r.ssdWI, 11.0);
  EXPECT_EQ(r.sigmaTotal, 15.0);
  EXPECT_EQ(r.fis, 0.20);
  EXPECT_EQ(r.pFIS, 0.25);
  ASSERT_EQ(r.popFST.count(), 3);
  EXPECT_EQ(r.popFIS[2], 0.4);
  EXPECT_EQ(r.popThird.count(), 0);
  // count 0 appends nothing; a second analysis appends after the first.
  r.set_amova_results(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, fst, fis, fst, 0);
  EXPECT_EQ(r.popFST.count(), 3);
  r.set_amova_results(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, fst, nullptr, nullptr, 1);
  EXPECT_EQ(r.popFST.count(), 4);
  r.clear_population_values();
  EXPECT_EQ(r.popFST.count(), 0);
  EXPECT_EQ(r.popFIS.count(), 0);
}

}  // namespace

namespace {

// The record starts with two entries per list and the new analysis also yields two for popFST: a
// count of 4 would mean that the old ones stayed.
TEST(AmovaRun, RecordOfAnEarlierAnalysisKeepsOnlyTheNewPopulationValues) {
  vs_test::AmovaWorld w({{{0, 1}, {1, 1}}}, 2, [](int a, int b) { return a == b ? 0.0 : 1.0; });
  amova_results record;
  // Not 0, since the count of 2 alone could not tell old entries from new ones.
  const double earlier[] = {0.5, 0.25};
  record.set_amova_results(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, earlier,
                           earlier, nullptr, 2);
  w.options.TaskNumber = settings::TASK_AMOVA;
  w.options.HaplAMOVA = 1;
  w.options.NumPermutationsAMOVA = 0;
  w.options.PopSpecificFST = 0;
  number_samples_in_structure(w.samples, w.structure);
  {
    // The constructor runs the whole analysis: the design, the record and the freeing of the
    // working data can be checked as soon as it returns.
    Amova a(w.options, &w.structure, &w.samples, &w.matrix, &w.definitions, nullptr, nullptr, 0, 0, &record);
    EXPECT_EQ(a.design, AMOVA_DESIGN_1G_P_H);
    // The working data are freed once the analysis is over.
    EXPECT_TRUE(a.haplotypeIndexVector.empty());
    EXPECT_TRUE(w.samples[0]->permCounts.empty());
  }
  // Read after the Amova object is gone: the record belongs to the test and outlives it.
  EXPECT_EQ(record.type, AMOVA_RESULT_1G_P_H);
  // The design's two entries (0 without population-specific values) only.
  ASSERT_EQ(record.popFST.count(), 2);
  EXPECT_EQ(record.popFST[0], 0.0);
  EXPECT_EQ(record.popFIS.count(), 0);
}

}  // namespace
