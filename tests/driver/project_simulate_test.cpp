// Simulated data sets with the samples and structure of a project: the
// samples read back in the order of the model, the working structure
// pointed at them, failures that leave it alone, and simulated loci written
// as a project that reads back.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "driver/project.h"
#include "support/project_reading.h"

namespace {

class SimulateSample : public vs_test::ProjectReadingTest {
protected:
  void SetUp() override {
    ProjectReadingTest::SetUp();
    ProfileSettings::DataType = DNA;
    ProfileSettings::LocusSeparator = '\0';
    for (const auto& [name, size] : std::vector<std::pair<const char*, int>>{{"A", 4}, {"B", 3}, {"C", 2}}) {
      auto* p = new Population(my_string(name));
      p->sampleSize = size;
      observed.populations.Add(p);
    }
  }

  // Groups of the observed samples, by position; the project's working
  // structure starts as a copy.
  void group(const std::vector<std::vector<int>>& groups) {
    for (const std::vector<int>& members : groups) {
      Structure::GroupList& list = given.add_group();
      for (int i : members) list.Add(observed[i]);
    }
    given.nbGroups = static_cast<int>(groups.size());
    project.structure = std::make_unique<Structure>(given);
  }

  std::vector<Population*> members() const {
    std::vector<Population*> all;
    for (int k = 0; k < project.structure->nbGroups; ++k)
      for (long j = 0; j < project.structure->group(k)->count(); ++j) all.push_back((*project.structure->group(k))[j]);
    return all;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (int i = 0; i < project.samples->count(); ++i) all.emplace_back((*project.samples)[i]->name.view());
    return all;
  }

  int island(double theta, Mut_Type model, double F) {
    return project.simulateSample(theta, 1, model, 0.0, 1.0, 1.0, 1.0 / 3, 0, F, &observed, &given, 5, false);
  }
  int hierarchical(double theta, Mut_Type model, double F, double Fct) {
    return project.simulateSample(theta, 1, model, 0.0, 1.0, 1.0, 1.0 / 3, 0, F, Fct, &observed, &given, 5, 3,
                                  false);
  }

  Samples observed;
  Structure given;
  Project project;
};

TEST_F(SimulateSample, IslandModelReadsTheSamplesInTheirOrderAndRepointsTheStructure) {
  group({{0, 1}, {2}});
  long seed = -31;
  ran3(&seed);
  ASSERT_EQ(island(2.0, FOUR_STATES, 0.1), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
  const std::vector<Population*> pointed = members();
  ASSERT_EQ(pointed.size(), 3U);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pointed[static_cast<std::size_t>(i)], (*project.samples)[i]);
  EXPECT_EQ(project.samples->numHaplotypeDefs, project.haplotypeList.count());
  EXPECT_EQ(project.samples->genealogy.numActiveDemes, 0);
  // The given structure still points at the observed samples.
  EXPECT_EQ((*given.group(0))[0], observed[0]);
}

TEST_F(SimulateSample, HierarchicalModelReadsTheSamplesGroupByGroup) {
  group({{2}, {0, 1}});
  long seed = -32;
  ran3(&seed);
  ASSERT_EQ(hierarchical(2.0, FOUR_STATES, 0.1, 0.05), 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B"}));
  const std::vector<Population*> pointed = members();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pointed[static_cast<std::size_t>(i)], (*project.samples)[i]);
  EXPECT_EQ((*project.samples)[1]->sampleSize, 4.0);
}

TEST_F(SimulateSample, FailuresReturnMinusOneAndLeaveTheWorkingStructureAlone) {
  group({{0, 1}, {2}});
  long seed = -33;
  ran3(&seed);
  ASSERT_EQ(island(2.0, FOUR_STATES, 0.1), 1);
  const std::vector<Population*> before = members();

  EXPECT_EQ(island(2.0, FOUR_STATES, 0.0), -1);
  EXPECT_TRUE(log_has("\tProject::simulateSample(): Unable to simulate samples\n"));
  EXPECT_EQ(hierarchical(2.0, FOUR_STATES, 0.1, 1.0), -1);
  EXPECT_TRUE(log_has("\tProject::simulateSample(): Unable to simulate samples\n"
                      "\tpotentially due to migration rates not within interval ]0..1[\n"));
  EXPECT_EQ(members(), before);

  // So many hits on one site that a state passes 200 in the one-character
  // form: the reading stops, and the data set is not reported as simulated.
  ProfileSettings::DataType = STANDARD;
  EXPECT_EQ(island(20000.0, NEW_STATE, 0.1), -1);
  EXPECT_TRUE(logged("Samples::readPopDataFromSims sample()", 210));
  EXPECT_EQ(members(), before);
}

// Standard data without locus separator, states 0 to 200 in the one-character
// form, collected over two loci into genotypes, written as a project and
// read back.
TEST_F(SimulateSample, SimulatedProjectWithStatesUpTo200ReadsBack) {
  ProfileSettings::DataType = STANDARD;
  ProfileSettings::LocusSeparator = '\0';
  Samples one;
  auto* s = new Population(my_string("S"));
  s->sampleSize = 202;
  one.populations.Add(s);
  Samples collected;
  Haplo_DB list;
  TAlleleDB db;
  for (int locus = 0; locus < 2; ++locus) {
    Samples sim;
    sim.genealogy.allocate_tree(202);
    for (int t = 0; t < 202; ++t) {
      TNode& tip = sim.genealogy.nodes[t];
      tip.states = std::make_unique<myVectInt>(1);
      tip.states->data[0] = locus == 0 ? t % 201 : 200 - t % 201;
      tip.numSites = 1;
    }
    ASSERT_TRUE(sim.readPopDataFromSims(one, list, &db, NEW_STATE, true));
    sim.init_all_pointers(&db);
    sim.build_all_vectors('\0');
    collected.addLocus(sim, 0, 2, true);
  }
  ASSERT_EQ(collected.count(), 1);
  const TPhenDB& written = collected[0]->phenotypes;
  ASSERT_EQ(written.count(), 101);
  collected.init_all_pointers(&db);
  collected.build_all_vectors('\0');

  ProfileSettings profile;
  profile.Title = "sims";
  profile.NbSamples = 1;
  profile.GenotypicData = 1;
  profile.GameticPhase = 1;
  profile.MissingData = '?';
  std::ostringstream text;
  text << profile << collected;
  ASSERT_EQ(read_text(text.str()), 1) << log_text();
  const Samples& read = *ProjectReadingTest::project().samples;
  ASSERT_EQ(read.count(), 1);
  const TPhenDB& back = read[0]->phenotypes;
  ASSERT_EQ(back.count(), written.count());
  for (int g = 0; g < back.count(); ++g)
    for (std::size_t c = 0; c < 2; ++c)
      EXPECT_EQ(back.items[g]->content[c].view(), written.items[g]->content[c].view()) << g;
  // Tip 75 (second copy of individual 37) carries states 75 and 125.
  EXPECT_EQ(written.items[37]->content[1].view(), "%" + std::string(1, static_cast<char>(48 + 125)));
}

}  // namespace
