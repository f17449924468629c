// Preparing the samples for the analyses: sequences normalised, the check of
// the data with the removal of wholly missing data, and the work estimate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "population/pop_support.h"
#include "population/popsta.h"
#include "population/samples.h"
#include "support/log_fixture.h"

namespace {

using vs_test::add_entry;
using vs_test::add_genotype;
using vs_test::DataKind;

// The tests build samples by hand, run one preparation step and look at the samples, the shared
// haplotype definitions and the log. Genotypic samples need init_all_pointers() and
// build_all_vectors() before verify_data(), in that order. The last tests leave the data aside and
// check the estimate of the work, whose totals are static members of settings.
class Preparation : public vs_test::LogFixture {
protected:
  Population& add_sample(const char* name) {
    auto* sample = new PopulStandard;
    sample->name = name;
    // The profile is copied at this moment. GenotypicData and MissingData must therefore be set on
    // samples_.profile before a sample is added, or the sample keeps the old values.
    sample->profile = samples_.profile;
    samples_.populations.Add(sample);
    return *sample;
  }
  // A genotypic sample of the given records (count, two chromosomes), its
  // sizes as the reader leaves them.
  Population& genotypes(const char* name, const std::vector<std::vector<std::string>>& records) {
    Population& p = add_sample(name);
    for (const auto& r : records) {
      add_genotype(p, r[0].c_str(), std::stod(r[1]), r[2].c_str(), r[3].c_str());
      // Grows by 2 per record, while the sample size grows by 2 per individual: a record of count
      // 3 adds 2 here and 6 to the size.
      p.numHaplotypes += 2;
      p.sampleSize += 2 * std::stod(r[1]);
    }
    // Needs at least one record with a count above zero, since the size is the divisor.
    p.invSampleSize = 1.0 / p.sampleSize;
    return p;
  }

  Samples samples_;
  vs_test::ProjectData data_;
};

TEST_F(Preparation, HaplotypeOfMissingDataIsDropped) {
  DataKind kind(DNA, '\0');
  samples_.profile.MissingData = '?';
  Population& p = add_sample("a");
  HaploDef* full = data_.def("h1", "ACGT");
  HaploDef* missing = data_.def("h2", "????");
  // Set by hand to agree with the entry of 3 copies below, so that the removal has a total to take
  // them from.
  missing->totalCount = 3;
  add_entry(p, full, 2);
  add_entry(p, missing, 3);
  p.numHaplotypes = 2;
  p.sampleSize = 5;
  ASSERT_EQ(samples_.verify_data(), 1);
  ASSERT_EQ(p.haplotypes.count(), 1);
  EXPECT_EQ(p.haplotypes[0]->def, full);
  EXPECT_EQ(p.numHaplotypes, 1);
  EXPECT_DOUBLE_EQ(p.sampleSize, 2.0);
  // All the sizes follow the removal: 5 - 3 = 2 copies remain, the inverse is 1 / 2, and the
  // definition's total drops to 3 - 3 = 0.
  EXPECT_DOUBLE_EQ(p.invSampleSize, 0.5);
  EXPECT_EQ(missing->totalCount, 0);
  EXPECT_TRUE(samples_.hold_data());
}

TEST_F(Preparation, GenotypeOfMissingDataIsDroppedTwoCopiesPerRecord) {
  DataKind kind(DNA, '\0');
  samples_.profile.GenotypicData = 1;
  samples_.profile.MissingData = '?';
  // Before the check the three records stand for 6 haplotypes and 2 * (3 + 2 + 1) = 12 gene
  // copies. Only g2 is missing on both chromosomes.
  Population& p = genotypes("a", {{"g1", "3", "??", "AC"}, {"g2", "2", "??", "??"}, {"g3", "1", "AG", "AC"}});
  samples_.init_all_pointers(&data_.db);
  ASSERT_EQ(samples_.build_all_vectors('\0'), 1);
  ASSERT_EQ(samples_.verify_data(), 1);
  ASSERT_EQ(p.phenotypes.count(), 2);  // missing on one chromosome only: kept
  EXPECT_EQ(p.phenotypes.items[1]->name, "g3");
  EXPECT_EQ(p.numHaplotypes, 4);
  // g2 takes 2 haplotypes and 2 * 2 = 4 copies with it, leaving 4 and 8. The frequencies are
  // worked out again from what is left: g1 has 3 of the 4 individuals, hence 0.75.
  EXPECT_DOUBLE_EQ(p.sampleSize, 8.0);
  EXPECT_DOUBLE_EQ(p.phenotypes.items[0]->relativeFreq, 0.75);
}

TEST_F(Preparation, SampleEmptiedByTheRemoval) {
  DataKind kind(DNA, '\0');
  samples_.profile.GenotypicData = 1;
  samples_.profile.MissingData = '?';
  Population& kept = genotypes("a", {{"g1", "1", "AC", "AC"}});
  Population& emptied = genotypes("b", {{"g2", "2", "??", "??"}});
  samples_.init_all_pointers(&data_.db);
  samples_.build_all_vectors('\0');
  // Refused for its want of data, named, not for a difference of loci.
  EXPECT_EQ(samples_.verify_data(), 0);
  EXPECT_TRUE(logged("Samples::verify_data()", 68));
  // A sample with nothing left also has no loci to compare. The check for data has to come before
  // the comparison of loci, or the user would be told of the wrong problem.
  EXPECT_FALSE(logged("Samples::verify_data()", 71));
  EXPECT_TRUE(log_has("Sample \"b\": every individual has missing data at every locus"));
  EXPECT_FALSE(log_has("Sample \"a\""));
  EXPECT_EQ(emptied.phenotypes.count(), 0);
  EXPECT_EQ(emptied.numHaplotypes, 0);
  EXPECT_DOUBLE_EQ(emptied.sampleSize, 0.0);
  // The inverse falls back to 1 for an empty sample instead of dividing by zero.
  EXPECT_DOUBLE_EQ(emptied.invSampleSize, 1.0);
  EXPECT_EQ(kept.phenotypes.count(), 1);
}

// With no data left anywhere there is nothing to compare: the run goes on,
// warned, with nothing to compute.
TEST_F(Preparation, EverySampleEmptiedByTheRemoval) {
  DataKind kind(DNA, '\0');
  samples_.profile.MissingData = '?';
  for (const char* name : {"a", "b"}) add_entry(add_sample(name), data_.def(name, "??"), 2);
  // The result differs from the test before: one emptied sample among others is refused, but when
  // all are empty the check passes with a warning. Callers learn from hold_data() that there is
  // nothing to analyse.
  EXPECT_EQ(samples_.verify_data(), 1);
  EXPECT_FALSE(samples_.hold_data());
  EXPECT_TRUE(log_has("#[WARNING # 1] from function \"Samples::verify_data()\" : a population has no defined data"));
  EXPECT_TRUE(log_has("Sample \"a\": every haplotype has missing data at every locus"));
  EXPECT_TRUE(log_has("Sample \"b\": every haplotype has missing data at every locus"));
}

TEST_F(Preparation, DataThatFailTheCheck) {
  struct Case {
    const char* name;
    bool genotypic;
    std::vector<std::vector<std::string>> samples;  // per sample: contents, "" for none
    int msgNo;
    // Compared exactly: the row for a sample without genotypes expects a space after the
    // parentheses, which tells its message 68 from the haplotypic one.
    const char* where;
  };
  const std::vector<Case> cases = {
      {"different loci between samples", false, {{"ACGT"}, {"ACGTA"}}, 71, "Samples::verify_data()"},
      {"different loci within a sample", false, {{"ACGT", "ACGT", "ACGTA"}}, 70, "Samples::verify_data()"},
      {"sample without haplotypes", false, {{"ACGT"}, {}}, 68, "Samples::verify_data()"},
      {"different loci between genotypes", true, {{"AC", "ACG"}}, 69, "Samples::verify_data()"},
      {"sample without genotypes", true, {{}}, 68, "Samples::verify_data() "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataKind kind(DNA, '\0');
    // Fresh samples and definitions for each row, so that nothing from the previous one enters the
    // comparison of loci.
    Samples samples;
    samples.profile.GenotypicData = c.genotypic;
    vs_test::ProjectData data;
    int id = 0;
    for (const auto& contents : c.samples) {
      auto* p = new PopulStandard;
      p->profile = samples.profile;
      samples.populations.Add(p);
      for (const std::string& content : contents) {
        if (c.genotypic) {
          // Both chromosomes get the same content, so a difference in length can arise only
          // between genotypes.
          add_genotype(*p, "g", 1, content.c_str(), content.c_str());
        } else {
          // The number keeps rising across the samples of a row, which gives each content a
          // definition of its own, even when two contents are equal.
          add_entry(*p, data.def(("h" + std::to_string(id++)).c_str(), content.c_str()), 1);
        }
      }
    }
    samples.init_all_pointers(&data.db);
    samples.build_all_vectors('\0');
    EXPECT_EQ(samples.verify_data(), 0);
    // This looks through the whole log. It holds because no two rows expect the same pair of
    // function text and message number; a new row must keep to that or search from an offset.
    EXPECT_TRUE(logged(c.where, c.msgNo));
  }
}

TEST_F(Preparation, NoSamplesPass) { EXPECT_EQ(samples_.verify_data(), 1); }

TEST_F(Preparation, DnaIsUpperCased) {
  DataKind kind(DNA, '\0');
  Population& p = add_sample("a");
  add_entry(p, data_.def("h1", "acgt"), 1);
  samples_.convert_dna_upper();
  // The change is made in the shared definition, so whatever refers to it sees the capitals.
  EXPECT_EQ(data_.list[0]->content, "ACGT");

  samples_.profile.GenotypicData = 1;
  Population& g = genotypes("b", {{"g", "1", "ac", "gT"}});
  add_sample("empty");
  // The first sample has haplotypes but no genotypes. It leaves the list so that message 68 can
  // come only from the sample named empty.
  samples_.populations.remove_if([&](Population* s) { return s == &p; });
  samples_.convert_dna_upper();
  EXPECT_EQ(g.phenotypes.items[0]->content[1], "GT");
  EXPECT_TRUE(logged("Samples::convert_dna_upper()", 68));
}

TEST_F(Preparation, SeparatorsLeaveTheSequences) {
  DataKind kind(RFLP, ' ');
  Population& p = add_sample("a");
  add_entry(p, data_.def("r1", " 0 1\t1"), 1);
  samples_.rm_separators();
  EXPECT_EQ(data_.list[0]->content, "011");
  // The separator is a static member shared by all profiles. Once the sequences hold none, it is
  // cleared to match them.
  EXPECT_EQ(ProfileSettings::LocusSeparator, '\0');

  // A sample without data stops the removal and keeps the separator.
  ProfileSettings::LocusSeparator = ' ';
  add_sample("empty");
  samples_.rm_separators();
  EXPECT_TRUE(logged("Samples::rm_separators()", 68));
  EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
}

TEST_F(Preparation, WorkOfTheAnalysesBetweenSamples) {
  settings s;
  StructureWorkInput input;
  input.numSamples = 10;
  s.TaskNumber = settings::TASK_PAIRWISE_FST;
  s.NumPermutationsFST = 100;
  // 10 samples make 10 * 9 / 2 = 45 pairs, each costing 100 / 100 = 1.
  EXPECT_DOUBLE_EQ(structure_work_estimate(s, input), 45.0);
  s.TaskNumber = settings::TASK_EXACT_DIFFERENTIATION;
  s.NumPermutPopDiff = 20000;
  EXPECT_DOUBLE_EQ(structure_work_estimate(s, input), 920.0);
  s.NumPermutPopDiff = 10000;
  // Halving the number of permutations leaves the estimate for this task as it was.
  EXPECT_DOUBLE_EQ(structure_work_estimate(s, input), 920.0);
  s.TaskNumber = settings::TASK_AMOVA;
  s.NumPermutationsAMOVA = 1000;
  s.HaplAMOVA = 1;
  s.LocByLocAMOVA = 1;
  s.IncludeIndividualLevel = 1;
  input.numLociFirstSample = 5;
  EXPECT_DOUBLE_EQ(structure_work_estimate(s, input), 40.0 + 200.0);  // 1000*4/100 + 5*4*1000/100
  // The same settings object is used throughout and the AMOVA options are still on. Clearing the
  // task takes their share out, so only the detection of selected loci counts.
  s.TaskNumber = 0;
  s.DetectSelectedLoci = 1;
  s.NumberOfSimsForFDist2 = 7;
  input.numLociAlleleDatabase = 11;
  EXPECT_DOUBLE_EQ(structure_work_estimate(s, input), 70.0 + 33.0);
}

TEST_F(Preparation, WorkEstimateStartsAfresh) {
  settings s;
  s.TaskNumber = settings::TASK_PAIRWISE_FST;
  s.NumPermutationsFST = 100;
  for (int i = 0; i < 3; ++i) add_sample("s");
  // Leftovers of an earlier run: the estimate must replace both totals, not add to them.
  settings::global_work_to_do = 1e9;
  settings::global_work_done = 5;
  samples_.evaluate_work(s);
  // Each sample adds NumPermutationsFST / 100; the three pairs 3 more.
  EXPECT_DOUBLE_EQ(settings::global_work_to_do, 3.0 + 3.0);
  EXPECT_DOUBLE_EQ(settings::global_work_done, 0.0);
}

}  // namespace
