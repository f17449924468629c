/*
 * Tests Population on small hand-made samples: copying and clearing, the blank alleles of a
 * database, the way from genotypes to haplotypes and gene copies, pooling, list transfers, printed
 * output and the estimate of work. A sample owns its entries but points to haplotype definitions
 * and an allele database held elsewhere, so many tests check which of these are copied, shared or
 * left alone. Data type, locus separator and the work counter are run-wide, which is why tests set
 * them for a scope or reset them. Messages are checked through the log by function name and
 * number.
 */
#include "population/popbase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/alloc_hook.h"
#include "config/settings.h"
#include "config/xml.h"
#include "input/dmat.h"
#include "pop_support.h"
#include "support/log_fixture.h"

namespace {

using vs_test::add_entry;
using vs_test::add_genotype;
using vs_test::DataKind;
using vs_test::LogFixture;
using vs_test::ProjectData;

class PopulationTest : public LogFixture {};

// ---------------------------------------------------------------- lifecycle

TEST_F(PopulationTest, DefaultSample) {
  Population p;
  EXPECT_EQ(p.sampleIndex, -1);
  EXPECT_EQ(p.sampleSize, 0.0);
  EXPECT_TRUE(p.name.is_null());
  // currentList points into the object itself, so copying the pointer from another sample would
  // leave it aimed at that sample's list.
  EXPECT_EQ(p.currentList, &p.haplotypes);
  EXPECT_EQ(p.alleleDB, nullptr);
  EXPECT_EQ(p.assignFreqs, nullptr);
  EXPECT_EQ(p.haplotypes.count(), 0);
  EXPECT_TRUE(p.polymorphicLoci.empty());

  ProfileSettings profile;
  profile.GenotypicData = 1;
  profile.MissingData = '-';
  Population named(my_string("pop"), 4, profile);
  EXPECT_EQ(named.name, "pop");
  EXPECT_EQ(named.sampleIndex, 4);
  EXPECT_EQ(named.profile.GenotypicData, 1);
  EXPECT_EQ(named.profile.MissingData, '-');
  Population key(my_string("key"));
  EXPECT_EQ(key.name, "key");
  EXPECT_EQ(key.sampleIndex, -1);
}

// A sample with three haplotype entries over three-locus definitions.
struct Source {
  // Declared first because d1 to d3 are initialised through data.def. Members are destroyed in
  // reverse order, so pop also goes before the definitions and alleles it points to.
  ProjectData data;
  HaploDef* d1 = data.def("h1", "ACG");
  HaploDef* d2 = data.def("h2", "ACT");
  HaploDef* d3 = data.def("h3", "GCT");
  Population pop;
  Source() {
    pop.name = "source";
    pop.sampleIndex = 2;
    pop.profile.GenotypicData = 1;
    pop.sampleSize = 10;
    pop.invSampleSize = 0.1;
    pop.numHaplotypes = 3;
    pop.ssdWithin = 1.5;
    pop.recessive = 1;
    pop.isPooledGroup = true;
    pop.coordX = 3;
    pop.geoLabel = "here";
    pop.alleleDB = &data.db;
    add_entry(pop, d1, 5);
    add_entry(pop, d2, 3);
    add_entry(pop, d3, 2);
    pop.geneCopies.Add(new PHaploDef{d1, 1});
    add_genotype(pop, "ind", 2, "ACG", "ACT");
    pop.haploDB.insert(TPopHaplotype(' '), 0.5);
    pop.polymorphicLoci = {1, 0, 1};
    pop.permCounts = {1, 2};
    pop.numPresent = 2;
    pop.haplotypesFromGenotypes = 1;
  }
};

// The target first gets values of its own in the fields that assignment keeps, and the source has
// values in the fields that are not copied, so a field handled the wrong way shows up in one of
// the groups below. The source is on the heap so that it can be destroyed before the target is
// read again.
TEST_F(PopulationTest, AssignmentCopiesTheSampleButNotItsLinks) {
  auto source = std::make_unique<Source>();
  Population target;
  target.currentList = &target.geneCopies;
  target.permHaplCount = 7;
  target.monomorphic = 1;
  target = source->pop;
  // Kept from the target.
  EXPECT_EQ(target.currentList, &target.geneCopies);
  EXPECT_EQ(target.permHaplCount, 7);
  EXPECT_EQ(target.monomorphic, 1);
  // Not copied.
  EXPECT_EQ(target.alleleDB, nullptr);
  EXPECT_EQ(target.geneCopies.count(), 0);
  EXPECT_TRUE(target.permCounts.empty());
  EXPECT_EQ(target.numPresent, 0);
  EXPECT_EQ(target.haplotypesFromGenotypes, 0);
  // Copied.
  EXPECT_EQ(target.name, "source");
  EXPECT_EQ(target.sampleIndex, 2);
  EXPECT_EQ(target.sampleSize, 10);
  EXPECT_EQ(target.invSampleSize, 0.1);
  EXPECT_EQ(target.numHaplotypes, 3);
  EXPECT_EQ(target.ssdWithin, 1.5);
  EXPECT_EQ(target.recessive, 1);
  EXPECT_TRUE(target.isPooledGroup);
  EXPECT_EQ(target.coordX, 3);
  EXPECT_EQ(target.geoLabel, "here");
  EXPECT_EQ(target.profile.GenotypicData, 1);
  EXPECT_EQ(target.phenotypes.count(), 1);
  EXPECT_EQ(target.haploDB.count(), 1);
  EXPECT_EQ(target.polymorphicLoci, (std::vector<int>{1, 0, 1}));
  ASSERT_EQ(target.haplotypes.count(), 3);
  // The entries are new objects, so changing a count in one sample does not reach the other; the
  // def pointers inside them are the same.
  EXPECT_NE(target.haplotypes[0], source->pop.haplotypes[0]);
  // The definitions are shared and outlive the source sample.
  HaploDef* d2 = source->d2;
  Haplo_DB keep;
  for (int i = 0; i < source->data.list.count(); ++i) keep.defs.Add(source->data.list[i]);
  // The list gives up ownership once keep holds the definitions; otherwise destroying the source
  // would delete them and leave the target's entries dangling.
  source->data.list.defs.ownsElements = false;
  source.reset();
  EXPECT_EQ(target.haplotypes[1]->def, d2);
  EXPECT_EQ(target.haplotypes[1]->count, 3);
  EXPECT_EQ(target.haplotypes[1]->def->id, "h2");
}

// Locus flags come over with the haplotype entries. With no entries in the source, neither its
// flags {1, 1} nor the target's old {1} survive.
TEST_F(PopulationTest, AssignmentWithoutEntriesDropsTheLocusFlags) {
  Population source;
  source.polymorphicLoci = {1, 1};
  Population target;
  target.polymorphicLoci = {1};
  target = source;
  EXPECT_TRUE(target.polymorphicLoci.empty());
}

TEST_F(PopulationTest, SelfAssignmentAndCopies) {
  Source s;
  Population& self = s.pop;
  // An ordinary assignment drops alleleDB and geneCopies, so assigning a sample to itself must
  // change nothing or it would lose both.
  self = s.pop;
  EXPECT_EQ(self.haplotypes.count(), 3);
  EXPECT_EQ(self.alleleDB, &s.data.db);
  EXPECT_EQ(self.geneCopies.count(), 1);
  Population copy(s.pop);
  // The copy must point to its own list; the source's would dangle as soon as the source is gone.
  EXPECT_EQ(copy.currentList, &copy.haplotypes);
  EXPECT_EQ(copy.haplotypes.count(), 3);
  EXPECT_EQ(copy.name, "source");
}

TEST_F(PopulationTest, CleanKeepsIdentityAndEmptiesTheLists) {
  Source s;
  s.pop.clean();
  EXPECT_EQ(s.pop.name, "source");
  EXPECT_EQ(s.pop.sampleIndex, 2);
  EXPECT_EQ(s.pop.profile.GenotypicData, 1);
  // clean leaves sampleSize at 10 although no entries remain, so after it the size no longer
  // matches the lists.
  EXPECT_EQ(s.pop.sampleSize, 10);
  EXPECT_EQ(s.pop.haplotypes.count(), 0);
  EXPECT_EQ(s.pop.geneCopies.count(), 0);
  EXPECT_EQ(s.pop.phenotypes.count(), 0);
  EXPECT_EQ(s.pop.haploDB.count(), 0);
  EXPECT_TRUE(s.pop.polymorphicLoci.empty());
  EXPECT_TRUE(s.pop.permCounts.empty());
  EXPECT_EQ(s.pop.numPresent, 0);
  // The shared definitions and database are untouched.
  EXPECT_EQ(s.data.list.count(), 3);
  EXPECT_EQ(s.d1->id, "h1");

  // initialize goes further than clean: it also resets name, index and size and unhooks the
  // database, which gives the state of a default sample.
  s.pop.initialize();
  EXPECT_TRUE(s.pop.name.is_null());
  EXPECT_EQ(s.pop.sampleIndex, -1);
  EXPECT_EQ(s.pop.sampleSize, 0.0);
  EXPECT_EQ(s.pop.alleleDB, nullptr);
}

TEST_F(PopulationTest, DeletingThroughTheBaseLeavesSharedDataAlone) {
  Source s;
  Population* copy = new Population(s.pop);
  // Set by hand, so that the destructor has a database pointer that it must not follow to delete
  // the database.
  copy->alleleDB = &s.data.db;
  delete copy;
  EXPECT_EQ(s.data.list.count(), 3);
  EXPECT_EQ(s.d3->id, "h3");
  EXPECT_EQ(s.data.db.num_loci(), 3);
}

// ---------------------------------------------------------------- blanks

TEST_F(PopulationTest, BlanksWithoutSeparatorOnePerCharacter) {
  ProjectData data;
  data.db.InsertAllPos(0, my_string("old"), 1.0);  // emptied first
  Population first;
  first.alleleDB = &data.db;
  add_entry(first, data.def("h1", "ACGT"), 1);
  // Building h1 has already entered its alleles, so the database is emptied and given one stale
  // allele. The four loci found below must then come from make_all_blanks, and "old" must be gone.
  data.db.destroy();
  data.db.InsertAllPos(0, my_string("old"), 1.0);
  first.make_all_blanks('\0');
  // The mark sits on the database, not on the sample, so the samples sharing a database make the
  // blanks once between them.
  EXPECT_EQ(data.db.blanksMade, 1);
  ASSERT_EQ(data.db.num_loci(), 4);
  for (int l = 0; l < 4; ++l) {
    ASSERT_EQ(data.db.loci[l]->num_alleles(), 1);
    EXPECT_EQ(data.db(l, 0)->name, "null");
    EXPECT_EQ(data.db(l, 0)->count, 0.0);
  }
  // A second sample of the same database does nothing.
  Population second;
  second.alleleDB = &data.db;
  second.profile.RecessiveAllele = "other";
  add_entry(second, data.def("h2", "ACGTAA"), 1);
  // Counted after h2 is built, because building a definition may add loci itself. A second run of
  // make_all_blanks would show as a change from here, or as a blank named "other".
  const int loci = data.db.num_loci();
  second.make_all_blanks('\0');
  EXPECT_EQ(data.db.num_loci(), loci);
  EXPECT_EQ(data.db(0, 0)->name, "null");
  EXPECT_EQ(log_text(), "");
}

TEST_F(PopulationTest, BlanksWithSeparatorOnePerPieceOfTheFirstGenotype) {
  TAlleleDB db;
  Population p;
  p.profile.GenotypicData = 1;
  p.profile.RecessiveAllele = "0";
  p.alleleDB = &db;
  // The doubled separator counts once: A--B-C has the pieces A, B and C, so three loci and not
  // four.
  add_genotype(p, "i", 1, "A--B-C", "A-B-C");
  p.make_all_blanks('-');
  ASSERT_EQ(db.num_loci(), 3);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(db(l, 0)->name, "0");
}

TEST_F(PopulationTest, BlanksOfAnEmptySampleWarn) {
  TAlleleDB db;
  Population p;
  p.alleleDB = &db;
  p.make_all_blanks('\0');
  EXPECT_TRUE(logged("Population::make_all_blanks()", 152));
  // The database is marked as done even though no locus was made, so a later sample on it is
  // passed over like the second sample in the test without a separator.
  EXPECT_EQ(db.blanksMade, 1);
  EXPECT_EQ(db.num_loci(), 0);
}

TEST_F(PopulationTest, BlankThatCannotTakePositionZero) {
  TAlleleDB db;
  // Nothing empties the database first in this case, so A already holds position 0 of the first
  // locus and the blank cannot be put there.
  db.InsertAllPos(0, my_string("A"), 1.0);
  Population p;
  p.profile.GenotypicData = 1;
  p.alleleDB = &db;
  add_genotype(p, "i", 1, "A;B", "A;B");
  p.make_all_blanks(';');
  EXPECT_TRUE(logged("Population::make_all_blanks()", 153));
  // The next locus still gets its blank.
  ASSERT_EQ(db.num_loci(), 2);
  EXPECT_EQ(db(1, 0)->name, "null");
}

// ---------------------------------------------------------------- gametes

settings task_settings(long tasks) {
  settings s;
  // TaskNumber is a mask of task bits; several tasks are joined with |, as in the permutation case
  // of the work estimate.
  s.TaskNumber = tasks;
  return s;
}

TEST_F(PopulationTest, HomozygousGenotypeMakesOneDefinitionAndItsGeneCopies) {
  DataKind kind(STANDARD, '-');
  Haplo_DB list;
  Population p;
  p.profile.GenotypicData = 1;
  add_genotype(p, "i1", 3.7, "A-C", "A--C");  // a doubled separator is the same content
  // The task decides whether geneCopies is filled: AMOVA and pairwise FST get one entry per gene
  // copy, the standard indices further down get none.
  settings s = task_settings(settings::TASK_AMOVA);
  p.phen_to_gam(&list, &p.profile, &s);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0]->id, "h1");
  EXPECT_EQ(list[0]->content, "A-C");
  // The count 3.7 is cut to 3 individuals, and each carries two copies of the same haplotype: 3 x
  // 2 = 6.
  EXPECT_EQ(list[0]->totalCount, 6);
  ASSERT_EQ(p.haplotypes.count(), 1);
  EXPECT_EQ(p.haplotypes[0]->def, list[0]);
  EXPECT_EQ(p.haplotypes[0]->count, 6);
  EXPECT_EQ(p.geneCopies.count(), 6);
  EXPECT_EQ(p.geneCopies[5]->count, 1);
  EXPECT_EQ(p.numHaplotypes, 1);
  EXPECT_EQ(p.haplotypesFromGenotypes, 1);
  // Building again replaces both lists instead of adding to them.
  p.phen_to_gam(&list, &p.profile, &s);
  EXPECT_EQ(p.geneCopies.count(), 6);
  EXPECT_EQ(p.haplotypes[0]->count, 6);
  // The total in the project list adds up over calls, 6 + 6 = 12, while the sample's own lists
  // start afresh. Converting a sample twice therefore counts it twice in the list.
  EXPECT_EQ(list[0]->totalCount, 12);
}

TEST_F(PopulationTest, ConvertingAlleleStringsChangesNothing) {
  DataKind kind(DNA, '\0');
  Population p;
  p.profile.GenotypicData = 1;
  add_genotype(p, "i1", 2, "AC", "AT");
  // The call makes no entries and leaves the genotype texts alone; phen_to_gam is the step that
  // builds haplotypes from them.
  p.convertAlleleStringsToHaplotypes();
  EXPECT_EQ(p.haplotypes.count(), 0);
  ASSERT_EQ(p.phenotypes.items.count(), 1);
  EXPECT_EQ(p.phenotypes.items[0]->content[0], "AC");
  EXPECT_EQ(p.phenotypes.items[0]->content[1], "AT");
  EXPECT_EQ(p.numHaplotypes, 0);
}

TEST_F(PopulationTest, HeterozygousGenotypesFindOrNumberTheirDefinitions) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  HaploDef* known = data.def("x", "AC");
  data.def("y", "GG");
  Population p;
  p.profile.GenotypicData = 1;
  add_genotype(p, "i1", 2, "AC", "AT");
  add_genotype(p, "i2", 1, "AT", "TT");
  settings s = task_settings(settings::TASK_PAIRWISE_FST);
  p.phen_to_gam(&data.list, &p.profile, &s);
  ASSERT_EQ(data.list.count(), 4);
  // A new definition is numbered by its place in the list, not by the ids in use: after x and y
  // the next one is h3.
  EXPECT_EQ(data.list[2]->id, "h3");
  EXPECT_EQ(data.list[2]->content, "AT");
  EXPECT_EQ(data.list[3]->id, "h4");
  EXPECT_EQ(known->totalCount, 2);
  // AT gets 2 copies from i1 and 1 from i2. AC is found by its content under the id x, so no
  // second definition is made for it.
  EXPECT_EQ(data.list[2]->totalCount, 3);
  ASSERT_EQ(p.haplotypes.count(), 3);
  EXPECT_EQ(p.haplotypes[0]->def, known);
  EXPECT_EQ(p.haplotypes[0]->count, 2);
  EXPECT_EQ(p.haplotypes[1]->count, 3);
  EXPECT_EQ(p.haplotypes[2]->count, 1);
  // The two copies of every individual lie side by side, first chromosome first.
  ASSERT_EQ(p.geneCopies.count(), 6);
  // i1 stands for two individuals and fills positions 0 to 3 with AC, AT, AC, AT; i2 fills 4 and 5
  // with AT and TT. Code that pairs up neighbours relies on this order.
  EXPECT_EQ(p.geneCopies[0]->def, known);
  EXPECT_EQ(p.geneCopies[1]->def, data.list[2]);
  EXPECT_EQ(p.geneCopies[4]->def, data.list[2]);
  EXPECT_EQ(p.geneCopies[5]->def, data.list[3]);

  Population q;
  add_genotype(q, "i", 1, "AC", "AC");
  settings none = task_settings(settings::TASK_STANDARD_INDICES);
  q.phen_to_gam(&data.list, &q.profile, &none);
  EXPECT_EQ(q.geneCopies.count(), 0);
}

// ---------------------------------------------------------------- allele vectors

TEST_F(PopulationTest, AlleleVectorsOneAllelePerCharacter) {
  TAlleleDB db;
  Population p;
  p.alleleDB = &db;
  TPhenotype* g1 = add_genotype(p, "i1", 1, "AC", "GC");
  TPhenotype* g2 = add_genotype(p, "i2", 3, "AC", "AC");
  EXPECT_EQ(p.build_allele_vectors('\0'), 1);
  // The relative frequency is the genotype's count over the sum of counts: 1 / (1 + 3) and 3 / (1
  // + 3).
  EXPECT_DOUBLE_EQ(g1->relativeFreq, 0.25);
  EXPECT_DOUBLE_EQ(g2->relativeFreq, 0.75);
  // Each chromosome enters its alleles with half the relative frequency.
  ASSERT_EQ(db.num_loci(), 2);
  // g1 has A on one chromosome, 0.25 / 2 = 0.125; g2 has it on both, 2 x 0.375 = 0.75.
  EXPECT_DOUBLE_EQ(db(0, my_string("A"))->count, 0.125 + 0.75);
  EXPECT_DOUBLE_EQ(db(0, my_string("G"))->count, 0.125);
  EXPECT_DOUBLE_EQ(db(1, my_string("C"))->count, 1.0);
  ASSERT_NE(g1->alleles[1], nullptr);
  // The vectors point to the alleles of the database rather than to copies, so the database must
  // live as long as the genotypes are read.
  EXPECT_EQ(g1->alleles[1]->allele(0), db(0, my_string("G")));
  EXPECT_EQ(g2->alleles[0]->allele(1), db(1, my_string("C")));
  EXPECT_EQ(g1->num_loci(), 2);
}

TEST_F(PopulationTest, AlleleVectorsPerPieceSkipEmptyPieces) {
  TAlleleDB db;
  Population p;
  p.alleleDB = &db;
  // Leading, trailing and doubled separators add no locus. The texts read as 12, 7 and 12, 9, so
  // locus 1 is the second piece that has text, not the second field.
  TPhenotype* g = add_genotype(p, "i", 2, "12;;7", ";12;9;");
  p.build_allele_vectors(';');
  ASSERT_EQ(g->num_loci(), 2);
  EXPECT_EQ(g->alleles[0]->allele(0)->name, "12");
  EXPECT_EQ(g->alleles[0]->allele(1)->name, "7");
  EXPECT_EQ(g->alleles[1]->allele(1)->name, "9");
  EXPECT_EQ(g->alleles[0]->allele(0), g->alleles[1]->allele(0));
  // The single genotype has relative frequency 1, so each chromosome adds 0.5: 12 is on both and
  // reaches 1.0, 9 is on one.
  EXPECT_DOUBLE_EQ(db(0, 0)->count, 1.0);
  EXPECT_DOUBLE_EQ(db(1, my_string("9"))->count, 0.5);
}

TEST_F(PopulationTest, AlleleVectorsOutOfMemoryRaiseTheMemoryMessage) {
  TAlleleDB db;
  TPhenotype g(my_string("i"), 1);
  g.content = {my_string("1;2"), my_string("3;4")};
  bool raised = false;
  // Armed after the genotype and its texts are built, so that the allocation that fails is one
  // made inside build_pseudo_hapl1 and not one of the test's own.
  vs_test::fail_next_allocation();
  try {
    build_pseudo_hapl1(g, db, ';');
  } catch (ExceptionType) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  EXPECT_TRUE(logged("build_pseudo_hapl1()", 0));
}

// ---------------------------------------------------------------- pooling

TEST_F(PopulationTest, PoolingHaplotypesMergesEqualContent) {
  ProjectData data;
  HaploDef* a = data.def("a", "AC");
  HaploDef* b = data.def("b", "GT");
  // Pooling compares the alleles, not the definition pointers, so this one must join the entry of
  // a.
  HaploDef* sameAsA = data.def("a2", "AC");  // another object, same alleles
  TAlleleDB other;
  Population group;
  group.sampleSize = 4;
  add_entry(group, a, 4);
  Population member;
  member.sampleSize = 6;
  member.recessive = 1;
  member.alleleDB = &other;
  add_entry(member, sameAsA, 2);
  add_entry(member, b, 4);
  group += member;
  ASSERT_EQ(group.haplotypes.count(), 2);
  EXPECT_EQ(group.haplotypes[0]->def, a);
  // 4 + 2 copies under a, the definition that was there first; b finds no match and is appended
  // with its 4.
  EXPECT_EQ(group.haplotypes[0]->count, 6);
  EXPECT_EQ(group.haplotypes[1]->def, b);
  EXPECT_EQ(group.numHaplotypes, 2);
  EXPECT_EQ(group.sampleSize, 10);
  // The inverse is worked out again from the new size 4 + 6, so it stays in step with sampleSize.
  EXPECT_DOUBLE_EQ(group.invSampleSize, 0.1);
  // The group had no database of its own and takes over the member's pointer.
  EXPECT_EQ(group.alleleDB, &other);
  EXPECT_EQ(group.recessive, 1);
}

TEST_F(PopulationTest, PoolingGenotypesCopiesThemAndKeepsTheCount) {
  Population group;
  group.numHaplotypes = 5;
  Population member;
  member.sampleSize = 4;
  add_genotype(member, "i1", 1.5, "A", "C");
  add_genotype(member, "i2", 0.5, "C", "C");
  group += member;
  group += member;
  // Genotypes are appended without looking for equal ones: adding the same two records twice gives
  // four.
  ASSERT_EQ(group.phenotypes.count(), 4);
  EXPECT_EQ(group.phenotypes.items[3]->count, 0.5);
  EXPECT_NE(group.phenotypes.items[0], member.phenotypes.items[0]);
  // Pooling genotypes does not recount haplotypes, so the 5 set above stays.
  EXPECT_EQ(group.numHaplotypes, 5);
  EXPECT_EQ(group.sampleSize, 8);
  Population empty;
  group += empty;
  // With nothing in either sample the new size is 0, and the inverse must come out as 0 rather
  // than as a division by zero.
  group.sampleSize = 0;
  group += empty;
  EXPECT_EQ(group.invSampleSize, 0.0);
}

// ---------------------------------------------------------------- list transfers

TEST_F(PopulationTest, ProjectListIntoASample) {
  ProjectData data;
  // All five definitions have the content A and still give five entries: the transfer goes by
  // definition and does not merge, and each count comes from totalCount.
  for (const char* id : {"a", "b", "c", "d", "e"}) data.def(id, "A")->totalCount = 2;
  Population p;
  p.haplotype_transf(data.list);
  ASSERT_EQ(p.haplotypes.count(), 5);
  EXPECT_EQ(p.haplotypes[4]->def, data.list[4]);
  EXPECT_EQ(p.haplotypes[4]->count, 2);
  EXPECT_EQ(log_text(), "");
  // A second transfer into a filled sample logs message 156 and leaves five entries, not ten.
  p.haplotype_transf(data.list);
  EXPECT_EQ(p.haplotypes.count(), 5);
  EXPECT_TRUE(logged("Population::haplotype_transf()", 156));
}

TEST_F(PopulationTest, DuplicateEntriesMergedByIdentity) {
  ProjectData data;
  HaploDef* d1 = data.def("d1", "A");
  // Unlike pooling, this check compares pointers, so d2 stays a separate entry although its
  // alleles equal those of d1.
  HaploDef* d2 = data.def("d2", "A");  // same content, other object
  Population p;
  p.numHaplotypes = 3;
  add_entry(p, d1, 2);
  add_entry(p, d2, 1);
  add_entry(p, d1, 3);
  EXPECT_EQ(p.check_phaplodef_redond(), 1);
  ASSERT_EQ(p.haplotypes.count(), 2);
  EXPECT_EQ(p.haplotypes[0]->def, d1);
  EXPECT_EQ(p.haplotypes[0]->count, 5);
  EXPECT_EQ(p.haplotypes[1]->def, d2);
  EXPECT_EQ(p.haplotypes[1]->count, 1);
  // numHaplotypes keeps its 3 although two entries are left; a caller that needs the new number
  // must set it from the list.
  EXPECT_EQ(p.numHaplotypes, 3);
}

TEST_F(PopulationTest, EstimatedHaplotypesIntoTheList) {
  DataKind kind(STANDARD, ';');
  ProjectData data;
  HaploDef* known = data.def("k", "1;2", ';');
  TAllele* a1 = data.db(0, my_string("1"));
  TAllele* a2 = data.db(1, my_string("2"));
  // Allele 3 occurs in no definition, so a haplotype that uses it cannot be found in the list.
  data.db.InsertAllPos(1, my_string("3"), 0.0);
  TAllele* a3 = data.db(1, my_string("3"));
  Population p;
  p.sampleSize = 4;
  auto hap = [](std::vector<TAllele*> alleles, double f) {
    TPopHaplotype h(';');
    for (TAllele* a : alleles) h.alleles.Add(a);
    h.freq = f;
    return h;
  };
  // The frequency passed to insert is the one used, not the 0 set on the haplotype: 0.5 x 4 + 0.5
  // is cut to 2 copies, which go to the known definition.
  p.haploDB.insert(hap({a1, a2}, 0), 0.5);
  p.haploDB.insert(hap({a1, a3}, 0), 0.4);      // 1.6 + 0.5 copies: 2
  p.haploDB.insert(hap({a3, a3}, 0), 0.1);      // 0.4 + 0.5: 0 copies
  p.haploDB.insert(hap({a1, nullptr}, 0), 0.5);  // an allele is missing
  p.h_pop_db_to_gam(&data.list, nullptr);
  EXPECT_TRUE(logged("Population::h_pop_db_to_gam()", 160));
  // One definition is added, for 1;3. The haplotype that rounds to 0 copies and the one with a
  // missing allele add nothing to the list.
  ASSERT_EQ(data.list.count(), 2);
  EXPECT_EQ(data.list[1]->id, "h2");
  EXPECT_EQ(data.list[1]->content, "1;3");
  EXPECT_EQ(known->totalCount, 2);
  ASSERT_EQ(p.haplotypes.count(), 2);
  EXPECT_EQ(p.haplotypes[0]->def, known);
  EXPECT_EQ(p.haplotypes[1]->count, 2);
  EXPECT_EQ(p.numHaplotypes, 2);
  EXPECT_EQ(p.sampleSize, 4);
}

// ---------------------------------------------------------------- writer

std::string written(const Population& p) {
  std::ostringstream os;
  os << p;
  return os.str();
}

TEST_F(PopulationTest, WriterGenotypicSample) {
  Population p;
  p.name = "dip";
  p.profile.GenotypicData = 1;
  // The size counts gene copies. For genotypic data the writer prints individuals, so 20 comes out
  // as 10.
  p.sampleSize = 20;
  add_genotype(p, "ind1", 1, "A", "C");
  // The name is set right in 16 columns and the count in 10, so the second chromosome starts after
  // 16 + 10 = 26 blanks, under the first.
  EXPECT_EQ(written(p), "\t\tSampleName=\"dip\"\n\t\tSampleSize=10\n\t\tSampleData={\n" + std::string(12, ' ') +
                            "ind1" + std::string(6, ' ') + "1.00\tA\n" + std::string(26, ' ') + "\tC\n\t\t}\n");
}

TEST_F(PopulationTest, WriterHaplotypicSample) {
  ProjectData data;
  Population p;
  p.name = "hap";
  // The size is cut, not rounded, when written: 5.9 gives 5.
  p.sampleSize = 5.9;
  add_entry(p, data.def("h1", "ACGT"), 5);
  auto* bare = new HaploDef;  // frequency data: no content
  bare->id = "f1";
  data.list.add(bare);
  add_entry(p, bare, 2);
  // An entry without a definition is written with ERROR in place of its id, and the listing goes
  // on to its end.
  p.haplotypes.Add(new PHaploDef{nullptr, 1});
  EXPECT_EQ(written(p), "\t\tSampleName=\"hap\"\n\t\tSampleSize=5\n\t\tSampleData={\n" + std::string(14, ' ') +
                            "h1" + std::string(9, ' ') + "5\tACGT\n" + std::string(14, ' ') + "f1" +
                            std::string(9, ' ') + "2\n" + std::string(11, ' ') + "ERROR" + std::string(9, ' ') +
                            "1\n\t\t}\n");
}

TEST_F(PopulationTest, WriterGenotypeRecordsOfHaplotypicData) {
  Population p;
  p.name = "my pop";
  p.sampleSize = 3;
  // An empty second chromosome gets no line and uses up no number, so x gives one line and y two.
  // The records' own names are replaced by the sample name, its blank turned into an underscore,
  // and a running number.
  add_genotype(p, "x", 2, "AC", "");
  add_genotype(p, "y", 1, "GT", "GA");
  EXPECT_EQ(written(p), "\t\tSampleName=\"my pop\"\n\t\tSampleSize=3\n\t\tSampleData={\n" + std::string(22, ' ') +
                            "my_pop_1" + std::string(6, ' ') + "2.00\tAC\n" + std::string(22, ' ') + "my_pop_2" +
                            std::string(6, ' ') + "1.00\tGT\n" + std::string(22, ' ') + "my_pop_3" +
                            std::string(6, ' ') + "1.00\tGA\n\t\t}\n");
}

// ---------------------------------------------------------------- anchors and shared haplotypes

TEST_F(PopulationTest, AnchorAndNavigationEntry) {
  const std::string result = (dir_ / "res.htm").string();
  const std::string script = (dir_ / "res.js").string();
  std::fstream doc(result, std::ios::out | std::ios::trunc);
  settings s;
  s.result_stream = &doc;
  s.tree_script_name = script.c_str();
  s.result_file_name = result.c_str();
  // The stamp becomes part of the anchor: slashes and colons turn into underscores and blanks drop
  // out, which gives 05_11_13at14_02_07. The prefix and sampleIndex follow as samp3.
  s.run_stamp = "05/11/13 at 14:02:07";
  xmlOutput = false;
  Population p;
  p.name = "Pop1";
  p.sampleIndex = 3;
  p.print_population_anchor(2, s, "samp");
  doc.close();
  EXPECT_EQ(read_text(result), "<A NAME=\"05_11_13at14_02_07_samp3\"></A>\n");
  // The entry must repeat the anchor exactly for the link to work. It names the result file
  // without its directory, and the level 2 appears as aux2.
  EXPECT_EQ(read_text(script), "\t\tinsDoc(aux2, gLnk(\"R\", \"Pop1\", \"res.htm#05_11_13at14_02_07_samp3\"))\n");
}

TEST_F(PopulationTest, SharedHaplotypesAtDistanceZero) {
  ProjectData data;
  HaploDef* d[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = data.def(("h" + std::to_string(i)).c_str(), "A");
    // matrixIndex ties a definition to its row in the distance matrix. All three contents are
    // equal here, so what counts as shared can come from the distances alone.
    d[i]->matrixIndex = i;
  }
  DistMat m(3);
  m.matrix(1, 0) = 0.0;  // h0 and h1 identical
  m.matrix(2, 0) = 1.0;
  m.matrix(2, 1) = 2.0;
  Population a;
  a.name = "A";
  add_entry(a, d[0], 1);
  add_entry(a, d[1], 1);
  add_entry(a, d[2], 1);
  const std::string path = (dir_ / "shared.txt").string();
  {
    // The inner scope closes the file, so that the text is written out before it is read back.
    std::fstream out(path, std::ios::out | std::ios::trunc);
    // Against itself only pairs j > i: never a haplotype against itself.
    EXPECT_EQ(a.print_out_redondant(&a, &out, m), 1);
  }
  EXPECT_EQ(read_text(path), "\n   Haplotypes shared between \"A\" and \"A\":\n\n\t\th0 = h1\n");
  Population b;
  b.name = "B";
  add_entry(b, d[2], 1);
  {
    std::fstream out(path, std::ios::out | std::ios::trunc);
    a.print_out_redondant(&b, &out, m);
  }
  // The same definition in both samples counts as shared, so h2 is paired with itself here; h0 and
  // h1 lie at distances 1 and 2 from it.
  EXPECT_EQ(read_text(path), "\n   Haplotypes shared between \"A\" and \"B\":\n\n\t\th2 = h2\n");
  Population c;
  add_entry(c, d[1], 1);
  {
    std::fstream out(path, std::ios::out | std::ios::trunc);
    b.print_out_redondant(&c, &out, m);
  }
  // The heading is written only along with a shared pair; b and c, at distance 2, leave the file
  // empty.
  EXPECT_EQ(read_text(path), "");
}

// ---------------------------------------------------------------- names and loci

TEST_F(PopulationTest, ShortNames) {
  // A short name is the first six characters, followed by up to three more taken backwards from
  // the end when the name is longer than eight. "Population ABC" gives Popula and then C, B, A
  // from positions 13, 12 and 11.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Pop1", "Pop1"},
      {"Sample12", "Sample"},        // 8 characters: no suffix
      {"Sample_12", "Sample21_"},    // positions 8, 7, 6
      {"Population ABC", "PopulaCBA"},
      {"Abcdef g h", "Abcdefhg"},    // blanks are passed over, position 6 is the last
      {"", ""},
  };
  for (const auto& [name, small] : cases) {
    Population p;
    p.name = name.c_str();
    EXPECT_EQ(p.get_small_name(), small.c_str()) << name;
  }
}

TEST_F(PopulationTest, NumberOfLoci) {
  Population geno;
  geno.profile.GenotypicData = 1;
  EXPECT_EQ(geno.evaluate_nb_loci(), 0);
  add_genotype(geno, "i", 1, "A--B-C", "A-B-C");
  {
    DataKind kind(STANDARD, '-');
    EXPECT_EQ(geno.evaluate_nb_loci(), 3);
  }
  {
    DataKind kind(DNA, '\0');
    // Without a separator each character of the first chromosome is a locus, the hyphens of A--B-C
    // included: 6, where the second text would give 5.
    EXPECT_EQ(geno.evaluate_nb_loci(), 6);
  }
  ProjectData data;
  Population hap;
  EXPECT_EQ(hap.evaluate_nb_loci(), 0);
  add_entry(hap, data.def("h", "ACGTA"), 1);
  // For haplotypic data the number comes from the first entry's definition, here the five alleles
  // of ACGTA.
  EXPECT_EQ(hap.evaluate_nb_loci(), 5);
}

TEST_F(PopulationTest, TextHelpers) {
  char text[] = "AC GT \t # comment";
  Population p;
  // The text is cut in place: the part from # on goes first, then the blanks and tabs before it.
  // The blank between AC and GT stays.
  p.rm_blanks_at_end(text);
  EXPECT_STREQ(text, "AC GT");
  char none[] = "  \t";
  p.rm_blanks_at_end(none);
  EXPECT_STREQ(none, "");
  my_string out;
  rm_mult_delim(my_string("A--B---C-"), out, '-');
  // Runs of the delimiter shrink to one, but a single one at the end is kept.
  EXPECT_EQ(out, "A-B-C-");
  // A chromosome text past the limit of names and messages stays whole.
  const std::size_t L = static_cast<std::size_t>(my_string::max_len) + 10;
  std::string chromosome;
  while (chromosome.size() < L) chromosome += "12--";
  // my_string::whole takes the text without cutting it at max_len, so a cut seen below would have
  // to come from rm_mult_delim.
  rm_mult_delim(my_string::whole(chromosome), out, '-');
  // Each group 12-- shrinks to 12-, three characters out of four.
  EXPECT_EQ(static_cast<std::size_t>(out.len()), chromosome.size() / 4 * 3);
  EXPECT_EQ(out.view().substr(0, 6), "12-12-");
  EXPECT_EQ(split_loci(";a;;bc;", ';'), (std::vector<std::string>{"a", "bc"}));
  EXPECT_TRUE(split_loci(";;", ';').empty());
}

// ---------------------------------------------------------------- work estimate

struct WorkCase {
  const char* what;
  long tasks;
  SampleWorkInput sample;
  // Applied on top of quiet_settings, so a case names just the settings that its work depends on.
  void (*setup)(settings&);
  long double expected;
};

settings quiet_settings() {
  // Switches off the optional analyses, so that the estimate of a case comes from what its setup
  // turns on and not from the defaults.
  settings s;
  s.ComputeAllHaplotypesEM = 0;
  s.EMUseZipper = 0;
  s.EMLociRandOrder = 0;
  s.EMWinSize = 0;
  s.EMNumZipRandOrders = 0;
  s.InitialConditionsEM = 0;
  s.GibbsInferGamPhase = 0;
  s.NumBootstrapReplicatesEM = 0;
  s.NumInitCondBootstrapEM = 0;
  s.ComputeAllSubHaplotypesEM = 0;
  s.MismatchDemogExp = s.MismatchSpatialExp = false;
  s.MakeExactTestLD = 0;
  s.MakeHWExactTest = 0;
  return s;
}

TEST_F(PopulationTest, WorkEstimate) {
  // The fields are the number of loci, whether the data are genotypic, whether the gametic phase
  // is known, and the data type.
  const SampleWorkInput unphased{10, true, false, STANDARD};
  const SampleWorkInput phased{10, true, true, STANDARD};
  const SampleWorkInput dnaHap{4, false, false, DNA};
  const long HF = settings::TASK_HAPLOTYPE_FREQUENCIES;
  const std::vector<WorkCase> cases = {
      {"EM, no zipper", HF, unphased,
       [](settings& s) {
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 50;
       },
       5000},
      {"EM, zipper in order", HF, unphased,
       [](settings& s) {
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 50;
         s.EMUseZipper = 1;
         // Three windows take three times the 5000 of the run without zipper; the locus left over
         // by the division adds nothing.
         s.EMWinSize = 3;  // 10 / 3 = 3 windows
       },
       15000},
      {"EM, zipper in random orders", HF, unphased,
       [](settings& s) {
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 50;
         s.EMUseZipper = 1;
         s.EMLociRandOrder = 1;
         // Each random order repeats the whole zipper run: 4 x 15000 = 60000.
         s.EMNumZipRandOrders = 4;
         s.EMWinSize = 3;
       },
       60000},
      {"EM, zipper without a window size", HF, unphased,
       [](settings& s) {
         s.ComputeAllHaplotypesEM = 1;
         s.InitialConditionsEM = 50;
         // With EMWinSize at 0 there is nothing to divide by, so the 10 loci count as 10 windows:
         // 10 x 5000.
         s.EMUseZipper = 1;  // one window per locus
       },
       50000},
      {"EM known phase", HF, phased,
       [](settings& s) {
         s.ComputeAllHaplotypesEM = 1;
         // With known phase there are no haplotypes to estimate, so the same settings cost
         // nothing.
         s.InitialConditionsEM = 50;
       },
       0},
      {"Gibbs and EM bootstrap", HF, unphased,
       [](settings& s) {
         s.GibbsInferGamPhase = 1;
         s.GibbsBurnIn = 12;
         s.GibbsNumSamples = 7;
         s.NumBootstrapReplicatesEM = 2;
         s.NumInitCondBootstrapEM = 3;
       },
       2 + 210 + 6000},
      {"sub-haplotypes", HF, SampleWorkInput{3, true, false, STANDARD},
       [](settings& s) {
         s.ComputeAllSubHaplotypesEM = 1;
         s.InitialConditionsEM = 2;
       },
       // t = 3 e^2, u = 3 e
       2.0L * (3 * 7.38905609893065L + 3 * 2.718281828459045L)},
      {"mismatch fits", settings::TASK_MISMATCH, dnaHap,
       [](settings& s) {
         s.NumBootExpDem = 100;
         // Two fits of 100 bootstrap replicates each make 200.
         s.MismatchDemogExp = s.MismatchSpatialExp = true;
       },
       200},
      {"mismatch, microsatellites", settings::TASK_MISMATCH, SampleWorkInput{4, false, false, MICROSAT},
       [](settings& s) {
         s.NumBootExpDem = 100;
         // The same request costs nothing for microsatellites, so the data type takes part in the
         // choice and not just the settings.
         s.MismatchDemogExp = true;
       },
       0},
      {"linkage, haplotypes", settings::TASK_LINKAGE, dnaHap,
       [](settings& s) {
         s.MakeExactTestLD = 1;
         // Four loci make 4 x 3 / 2 = 6 pairs, each costing 10000 / 1000 = 10.
         s.MarkovChainStepsLD = 10000;
       },
       60},
      {"linkage, unphased", settings::TASK_LINKAGE, SampleWorkInput{4, true, false, STANDARD},
       [](settings& s) {
         s.MakeExactTestLD = 1;
         s.MarkovChainStepsLD = 10000;
         // Unphased data cost far more: the 6 pairs are multiplied by both initial conditions and
         // by 10001, the chain steps plus one.
         s.InitialCondEMLD = 2;
       },
       100.0L * 4 * 3 * 0.5L * 2 * 10001},
      {"Hardy-Weinberg type 0", settings::TASK_HARDY_WEINBERG, dnaHap,
       [](settings& s) {
         s.MakeHWExactTest = 1;
         s.MarkovChainStepsHW = 100000;
         // 100000 / 1000 = 100 for each of the 4 loci.
         s.TypeOfTestHW = 0;
       },
       400},
      {"Hardy-Weinberg type 2, truncated", settings::TASK_HARDY_WEINBERG, SampleWorkInput{1, false, false, DNA},
       [](settings& s) {
         s.MakeHWExactTest = 1;
         // 1999 / 1000 is cut to 1 before it is used, so the single locus gives 2 and not 3.998.
         s.MarkovChainStepsHW = 1999;
         s.TypeOfTestHW = 2;
       },
       2},
      {"Hardy-Weinberg type 3", settings::TASK_HARDY_WEINBERG, dnaHap,
       [](settings& s) {
         s.MakeHWExactTest = 1;
         s.MarkovChainStepsHW = 100000;
         // Here the number of loci plays no part: 100 once, where type 0 takes 400 for the same
         // sample.
         s.TypeOfTestHW = 3;
       },
       100},
      {"permutation tests",
       settings::TASK_PAIRWISE_FST | settings::TASK_EWENS_WATTERSON | settings::TASK_FU_FS | settings::TASK_TAJIMA,
       dnaHap,
       [](settings& s) {
         // Permutations count in whole hundreds, so 1050 gives 10; the shares of the four tasks
         // are then added up.
         s.NumPermutationsFST = 1050;
         s.NumIterationsNeutralityTests = 250;
         s.NumSimulFuTest = 120;
       },
       10 + 2 + 2 + 2},
  };
  for (const WorkCase& c : cases) {
    settings s = quiet_settings();
    s.TaskNumber = c.tasks;
    c.setup(s);
    // Compared with a tolerance because the sub-haplotype case is a sum of powers of e.
    EXPECT_NEAR(static_cast<double>(sample_work_estimate(s, c.sample)), static_cast<double>(c.expected), 1e-9)
        << c.what;
  }
}

TEST_F(PopulationTest, WorkAddsToTheRunCounter) {
  DataKind kind(DNA, '\0');
  ProjectData data;
  Population p;
  add_entry(p, data.def("h", "ACGT"), 1);
  settings s = quiet_settings();
  s.TaskNumber = settings::TASK_PAIRWISE_FST;
  s.NumPermutationsFST = 1000;
  s.RecessiveAllelesEM = 1;
  // Starts at 5 so that adding can be told from overwriting: 1000 permutations cost 10, which
  // makes 15.
  settings::global_work_to_do = 5;
  p.evaluate_work(&s);
  EXPECT_EQ(settings::global_work_to_do, 15);
  // evaluate_work also passes the recessive-allele setting on to the sample, beside its counting.
  EXPECT_EQ(p.recessive, 1);
  // The counter is static and would carry over into later tests.
  settings::global_work_to_do = 0;
}

}  // namespace
