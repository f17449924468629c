// Simulated samples of a structure: the text of a simulated gene copy, the
// tips read back as samples, the mutation pass, and the loci collected into
// individuals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "input/hapldb.h"
#include "population/popdna.h"
#include "population/popmic.h"
#include "population/popsta.h"
#include "population/samples.h"
#include "population/sim_text.h"
#include "population/structure.h"
#include "support/log_fixture.h"
#include "pop_support.h"

namespace {

using vs_test::DataKind;

// Replaces whatever sequence the node carries by the given states. The old one is dropped first
// because tests reuse a node, and numSites is set along with the vector so that the length agrees
// with it.
void give_states(TNode& node, const std::vector<int>& states) {
  node.forget_sequence();
  node.states = std::make_unique<myVectInt>(static_cast<int>(states.size()));
  for (std::size_t s = 0; s < states.size(); ++s) node.states->data[s] = states[s];
  node.numSites = static_cast<int>(states.size());
}

// ---------------------------------------------------------------- text of a gene copy

TEST(SimulatedCopyText, TextAndIdOfEachModel) {
  // One gene copy and the two strings expected from it. The text is what would stand in a data
  // file, the id what names the haplotype.
  struct Case {
    Mut_Type model;
    char separator;
    std::vector<int> states;
    const char* text;
    const char* id;
  };
  // Four-state and two-state models give a single character, and an unknown state falls back to A
  // or 0 while the id keeps its number. Stepwise text is 200 plus the state, each followed by a
  // space: 3 and -2 give "203 198 ". New states without a separator take the character 48 places
  // above the state, so 10 becomes a colon. Where that would be a reserved character another one
  // is used: 15 would be a question mark and becomes a plus.
  const Case cases[] = {
      {FOUR_STATES, 0, {0}, "A", "0"},
      {FOUR_STATES, 0, {1}, "G", "1"},
      {FOUR_STATES, 0, {2}, "C", "2"},
      {FOUR_STATES, 0, {3}, "T", "3"},
      {FOUR_STATES, 0, {7}, "A", "7"},
      {FOUR_STATES, 0, {0, 3}, "T", "3"},  // only the last site is read
      {TWO_STATES, 0, {1}, "1", "1"},
      {TWO_STATES, 0, {0}, "0", "0"},
      {TWO_STATES, 0, {2}, "0", "2"},
      {STEPWISE, 0, {3}, "203 ", "3"},
      {STEPWISE, ' ', {3, -2}, "203 198 ", "3"},
      {NEW_STATE, ' ', {1, 0}, "201 200 ", "1"},
      {NEW_STATE, 0, {0, 15, 44}, "0+$", "0"},
      {NEW_STATE, 0, {1, 10}, "1:", "1"},
      // A block's braces would end the data block when read back.
      {NEW_STATE, 0, {75, 77}, "%&", "%"},
  };
  // The node and both strings serve all the rows, so the function has to overwrite the text and
  // the id, not append to them.
  TNode tip;
  std::string text, id;
  for (const Case& c : cases) {
    give_states(tip, c.states);
    ASSERT_TRUE(simulated_copy_text(tip, c.model, c.separator, text, id));
    EXPECT_EQ(text, c.text) << c.model << " " << c.states.front();
    EXPECT_EQ(id, c.id) << c.model << " " << c.states.front();
  }
  give_states(tip, {200});
  ASSERT_TRUE(simulated_copy_text(tip, NEW_STATE, 0, text, id));
  // State 200 is the last that fits, at 48 + 200 = 248. The cast is needed because plain char may
  // be signed, and both sides must then hold the same value.
  EXPECT_EQ(text, std::string(1, static_cast<char>(248)));
  give_states(tip, {3, 201});
  // One state beyond the range refuses the whole copy, even though the first site could be
  // written.
  EXPECT_FALSE(simulated_copy_text(tip, NEW_STATE, 0, text, id));
}

TEST(SimulatedCopyText, EveryOneCharacterStateHasItsOwnSafeCharacter) {
  std::string seen;
  for (int state = 0; state <= 200; ++state) {
    const char c = one_character_state(state);
    // Two states with one character would merge distinct haplotypes when the text is read back.
    // The replacements seen above ($, %, & and +) have codes below 48, so they cannot meet the
    // character of another state.
    EXPECT_EQ(seen.find(c), std::string::npos) << state;
    for (char reserved : {'?', '\\', '{', '}', '#', ' '}) EXPECT_NE(c, reserved) << state;
    seen += c;
  }
}

// ---------------------------------------------------------------- reading the tips

// Observed samples of the given names and sizes, and a working Samples
// whose genealogy has one tip per gene copy with the given states.
struct SimFixture : vs_test::LogFixture {
  Samples observed;
  Samples working;
  Haplo_DB list;
  TAlleleDB db;

  // Observed samples carry just a name and a size. The size says how many tips of the genealogy
  // belong to each sample, in order.
  void observe(const std::vector<std::pair<const char*, int>>& samples) {
    for (const auto& [name, size] : samples) {
      auto* p = new Population(my_string(name));
      p->sampleSize = size;
      observed.populations.Add(p);
    }
  }
  void tips(const std::vector<int>& states) {
    working.genealogy.allocate_tree(static_cast<int>(states.size()));
    // The first nodes of the tree are its tips, one per gene copy, and each gets a sequence of a
    // single site.
    for (std::size_t t = 0; t < states.size(); ++t) give_states(working.genealogy.nodes[t], {states[t]});
  }
  Population& read(int i) { return *working[i]; }
};

using ReadPopDataFromSims = SimFixture;

TEST_F(ReadPopDataFromSims, HaplotypesShareDefinitionsAcrossSamples) {
  DataKind kind(DNA, 0);
  observe({{"A", 3}, {"B", 2}});
  // The first three tips (0, 1, 0) are sample A and the last two (1, 1) are B. A therefore holds
  // state 0 twice and state 1 once, and B holds state 1 twice.
  tips({0, 1, 0, 1, 1});
  ASSERT_TRUE(working.readPopDataFromSims(observed, list, &db, FOUR_STATES, false));
  ASSERT_EQ(working.count(), 2);
  // Five copies but two distinct texts: a definition is made at the first copy and found again for
  // the others, also across samples.
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list[0]->id.view(), "0");
  EXPECT_EQ(list[0]->content.view(), "A");
  EXPECT_EQ(list[1]->content.view(), "G");
  Population& a = read(0);
  Population& b = read(1);
  EXPECT_NE(dynamic_cast<PopulDNA*>(&a), nullptr);
  EXPECT_EQ(a.name.view(), "A");
  EXPECT_EQ(a.sampleIndex, 0);
  EXPECT_EQ(b.sampleIndex, 1);
  EXPECT_EQ(a.sampleSize, 3.0);
  EXPECT_EQ(a.alleleDB, &db);
  EXPECT_EQ(a.profile.GenotypicData, 0);
  ASSERT_EQ(a.numHaplotypes, 2);
  ASSERT_EQ(a.haplotypes.count(), 2);
  EXPECT_EQ(a.haplotypes[0]->def, list[0]);
  EXPECT_EQ(a.haplotypes[0]->count, 2);
  EXPECT_EQ(a.haplotypes[1]->count, 1);
  ASSERT_EQ(b.haplotypes.count(), 1);
  // B's entry must point to the very definition that A uses, not to an equal one.
  EXPECT_EQ(b.haplotypes[0]->def, a.haplotypes[1]->def);
  EXPECT_EQ(b.haplotypes[0]->count, 2);
}

TEST_F(ReadPopDataFromSims, GenotypesPairConsecutiveTipsAndAnOddLastTipFormsNone) {
  DataKind kind(MICROSAT, ' ');
  observe({{"A", 3}, {"B", 2}});
  // A gets 3, 3, 4 and B gets 5, 2. Pairing starts afresh in each sample, so A's odd last tip is
  // not joined to B's first.
  tips({3, 3, 4, 5, 2});
  ASSERT_TRUE(working.readPopDataFromSims(observed, list, &db, STEPWISE, true));
  // Genotypes carry their text themselves, so no haplotype definitions are made.
  EXPECT_EQ(list.count(), 0);
  Population& a = read(0);
  EXPECT_NE(dynamic_cast<PopulMicrosat*>(&a), nullptr);
  EXPECT_EQ(a.profile.GenotypicData, 1);
  // The tips are counted here, including the one left out of any genotype: 3, although there is
  // one pair.
  EXPECT_EQ(a.numHaplotypes, 3);
  ASSERT_EQ(a.phenotypes.count(), 1);
  EXPECT_EQ(a.phenotypes.items[0]->name.view(), "simGen");
  EXPECT_EQ(a.phenotypes.items[0]->count, 1.0);
  EXPECT_EQ(a.phenotypes.items[0]->content[0].view(), "203 ");
  EXPECT_EQ(a.phenotypes.items[0]->content[1].view(), "203 ");
  ASSERT_EQ(read(1).phenotypes.count(), 1);
  EXPECT_EQ(read(1).phenotypes.items[0]->content[0].view(), "205 ");
  EXPECT_EQ(read(1).phenotypes.items[0]->content[1].view(), "202 ");
}

TEST_F(ReadPopDataFromSims, HierarchicalTipsAreLaidOutGroupByGroup) {
  DataKind kind(STANDARD, 0);
  observe({{"A", 2}, {"B", 1}, {"C", 1}});
  ProfileSettings profile;
  Structure structure(profile);
  // The first group holds C and the second A and B, so the tips run C, A, B, not in the order of
  // the observed samples.
  structure.add_group().Add(observed[2]);
  structure.add_group().Add(observed[0]);
  structure.groups[1]->Add(observed[1]);
  structure.nbGroups = 2;
  // One tip for C (0), two for A (1, 1) and one for B (15, written as a plus).
  tips({0, 1, 1, 15});
  ASSERT_TRUE(working.readPopDataFromSims(observed, structure, list, &db, NEW_STATE, false));
  ASSERT_EQ(working.count(), 3);
  EXPECT_NE(dynamic_cast<PopulStandard*>(&read(0)), nullptr);
  const char* names[] = {"C", "A", "B"};
  const char* contents[] = {"0", "1", "+"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read(i).name.view(), names[i]);
    // The index follows the order of reading, so C becomes sample 0 although it was observed last.
    EXPECT_EQ(read(i).sampleIndex, i);
    EXPECT_EQ(read(i).haplotypes[0]->def->content.view(), contents[i]);
  }
  EXPECT_EQ(read(1).haplotypes[0]->count, 2);
}

TEST_F(ReadPopDataFromSims, ReadingStopsAtCopiesThatDoNotAddUpOrAStateTooLarge) {
  DataKind kind(STANDARD, 0);
  observe({{"A", 2}, {"B", 3}});
  // The sizes ask for 2 + 3 = 5 copies and the tree has 4 tips. A fits and is kept; the reading
  // stops at B.
  tips({1, 2, 3, 4});
  // B's copies run past the tips of the genealogy.
  EXPECT_FALSE(working.readPopDataFromSims(observed, list, &db, NEW_STATE, false));
  EXPECT_TRUE(logged("Samples::readPopDataFromSims()", 147));
  ASSERT_EQ(working.count(), 1);
  EXPECT_EQ(read(0).name.view(), "A");

  // The failed read left A behind. Without emptying the list, the count checked below would
  // include it.
  working.populations.Flush();
  // Now the number of tips is right, but the fourth one, in B, has a state above 200. Again A
  // alone is kept.
  tips({1, 2, 3, 201, 4});
  EXPECT_FALSE(working.readPopDataFromSims(observed, list, &db, NEW_STATE, false));
  EXPECT_TRUE(logged("Samples::readPopDataFromSims sample()", 210));
  EXPECT_EQ(working.count(), 1);

  // No mutation pass: nothing to read.
  working.populations.Flush();
  // A new tree has tips without states. The read fails at the first sample, so none is added.
  working.genealogy.allocate_tree(5);
  EXPECT_FALSE(working.readPopDataFromSims(observed, list, &db, NEW_STATE, false));
  EXPECT_EQ(working.count(), 0);
}

// ---------------------------------------------------------------- mutation pass

using SprinkleMutations = SimFixture;

TEST_F(SprinkleMutations, OneSiteDnaCarriesExactlyOneMutation) {
  DataKind kind(DNA, 0);
  long seed = -21;
  // A negative seed restarts the generator, which makes the sequence of trees and mutations
  // repeatable.
  ran3(&seed);
  observe({{"A", 6}, {"B", 5}});
  for (int rep = 0; rep < 20; ++rep) {
    ASSERT_EQ(working.genealogy.build_island_tree({6, 5}, 0.2, 4), 1);
    EXPECT_EQ(working.sprinkle_mutations(2.0, 1, FOUR_STATES, 0.0, 1.0, 1.0, 1.0 / 3, 0), 1);
    // Samples and definitions of the previous round must go, otherwise the count of definitions
    // would cover several trees.
    working.populations.Flush();
    list.reset();
    ASSERT_TRUE(working.readPopDataFromSims(observed, list, &db, FOUR_STATES, false));
    // Two states in all, both present: the mutation sits below the root.
    EXPECT_EQ(list.count(), 2);
    for (int i = 0; i < list.count(); ++i) EXPECT_NE(std::string("AGCT").find(list[i]->content.view()), std::string::npos);
    // With two states in all, a sample shows one of them or both.
    for (int i = 0; i < 2; ++i) EXPECT_LE(read(i).haplotypes.count(), 2);
    working.genealogy.cleanDemes();
  }
}

TEST_F(SprinkleMutations, HitCountsOfAnotherLengthLeaveTheTipsWithoutStates) {
  long seed = -22;
  ran3(&seed);
  ASSERT_EQ(working.genealogy.build_island_tree({3, 3}, 0.2, 4), 1);
  // This first pass leaves sequences of 4 sites in the tree, which the next call with 2 sites does
  // not match.
  working.sprinkle_mutations(5.0, 4, STEPWISE, 0.0, 1.0, 1.0, 1.0 / 3, 0);
  ASSERT_TRUE(working.genealogy.nodes[0].has_sequence());
  EXPECT_EQ(working.genealogy.nodes[0].sequence_length(), 4);
  EXPECT_EQ(working.sprinkle_mutations(5.0, 2, STEPWISE, 0.0, 1.0, 1.0, 1.0 / 3, 0), 0);
  EXPECT_TRUE(logged("Samples::sprinkle_mutations()", 177));
  // The tips must not keep the states of the first pass, or a later read would take them for the
  // result of the failed one. The 3 + 3 tips are the first six nodes.
  for (int t = 0; t < 6; ++t) EXPECT_FALSE(working.genealogy.nodes[t].has_sequence());
}

// ---------------------------------------------------------------- collecting loci

TEST(AddLocus, HaploidCopiesPairUpAndAnOddLastCopyStandsAlone) {
  // Run without and with a separator, because the text of each locus is followed by the separator
  // when there is one.
  for (char separator : {'\0', ' '}) {
    DataKind kind(STANDARD, separator);
    vs_test::ProjectData data;
    Samples first, second, collected;
    auto* p = new Population(my_string("A"));
    vs_test::add_entry(*p, data.def("h1", "1"), 2);
    vs_test::add_entry(*p, data.def("h2", "2"), 1);
    first.populations.Add(p);
    auto* q = new Population(my_string("A"));
    vs_test::add_entry(*q, data.def("h3", "3"), 1);
    vs_test::add_entry(*q, data.def("h4", "4"), 2);
    second.populations.Add(q);
    collected.addLocus(first, 0, 2, false);
    // The second call must find the sample made by the first and lengthen its genotypes, not add a
    // sample.
    collected.addLocus(second, 0, 2, false);
    ASSERT_EQ(collected.count(), 1);
    const TPhenDB& genotypes = collected[0]->phenotypes;
    // Three haploid copies give two individuals: copies 1 and 2 form the first, and copy 3 stands
    // alone in the second.
    ASSERT_EQ(genotypes.count(), 2);
    EXPECT_EQ(genotypes.items[0]->name.view(), "simPhen");
    // Copies 1 1 2 then 3 4 4; with no separator nothing is appended (no NUL).
    const std::string s = separator ? " " : "";
    // Copies are taken in the order of the entries, each repeated by its count. The first
    // individual gets 1 and 1 at the first locus, then 3 and 4 at the second.
    EXPECT_EQ(genotypes.items[0]->content[0].view(), "1" + s + "3" + s);
    EXPECT_EQ(genotypes.items[0]->content[1].view(), "1" + s + "4" + s);
    EXPECT_EQ(genotypes.items[1]->content[0].view(), "2" + s + "4" + s);
    // The individual made from the odd copy has nothing on its second chromosome, at either locus.
    EXPECT_EQ(genotypes.items[1]->content[1].view(), "");
  }
}

TEST(AddLocus, GenotypesGrowChromosomeByChromosome) {
  DataKind kind(STANDARD, '\0');
  // Declared before the samples, because the genotypes hold pointers to these two alleles and must
  // be destroyed first.
  TAllele a(my_string("5"), 1, 0), b(my_string("7"), 1, 0);
  // Builds a sample with one genotype, x on the first chromosome and y on the second, filling both
  // the text and the allele lists.
  auto sample_with = [](TAllele* x, TAllele* y) {
    auto* p = new Population(my_string("A"));
    auto* g = new TPhenotype(my_string("simGen"), 1.0);
    g->content = {my_string(x->name.text()), my_string(y->name.text())};
    for (int which = 0; which < 2; ++which) {
      g->alleles[static_cast<std::size_t>(which)] = std::make_unique<TPopHaplotype>('\0');
      g->alleles[static_cast<std::size_t>(which)]->alleles.Add(which == 0 ? x : y);
    }
    p->phenotypes.items.Add(g);
    return p;
  };
  Samples first, second, collected;
  first.populations.Add(sample_with(&a, &b));
  second.populations.Add(sample_with(&b, &b));
  collected.addLocus(first, 0, 2, true);
  collected.addLocus(second, 0, 2, true);
  const TPhenDB& genotypes = collected[0]->phenotypes;
  // The second locus extends the existing genotype, so there is still one.
  ASSERT_EQ(genotypes.count(), 1);
  // The first chromosome collects 5 then 7, the second 7 then 7: the loci are joined along each
  // chromosome, not across the pair.
  EXPECT_EQ(genotypes.items[0]->content[0].view(), "57");
  EXPECT_EQ(genotypes.items[0]->content[1].view(), "77");
}

}  // namespace
