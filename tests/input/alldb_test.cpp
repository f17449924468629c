/*
 * Checks the allele database: loci held by position, each with a list of named, counted alleles.
 * Most tests fill a database through InsertAllPos, which finds an allele or appends it, and then
 * read it back through the call operators, which give a pointer or null. Loci must be added in
 * order, since an index may be at most one past the last locus. The lengths of the frequency
 * arrays, TAllele::numPop and TAllele::numGroup, are static and so shared by the databases of all
 * tests; a test that depends on them sets them first. The random stream behind ran3 is shared in
 * the same way and is reseeded before use.
 */
#include "input/alldb.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "support/log_fixture.h"

namespace {

using vs_test::LogFixture;

// Names of the alleles of one locus, in order.
std::vector<std::string> names_of(const TLocus& l) {
  std::vector<std::string> out;
  for (long i = 0; i < l.alleles.count(); ++i) out.push_back(l.alleles[i]->name.str());
  return out;
}

// A locus holding alleles of the given names, count 1 each.
TAlleleDB db_with(const std::vector<std::vector<const char*>>& loci) {
  // The insertion at index l creates locus l when it does not exist yet, so a locus given without
  // names is never made, and one standing before a filled locus would make that next index
  // invalid. A name repeated within a locus adds to its count instead of giving a second allele.
  TAlleleDB db;
  for (int l = 0; l < static_cast<int>(loci.size()); ++l)
    for (const char* name : loci[static_cast<std::size_t>(l)]) db.InsertAllPos(l, my_string(name), 1.0);
  return db;
}

// The log fixture lets these tests check both that a refusal is logged and that ordinary
// insertions log nothing.
class AlleleDB : public LogFixture {};

TEST_F(AlleleDB, InsertionFindsOrAppendsAndAddsCounts) {
  TAlleleDB db;
  // The result is the position of the allele within its locus, whether it was found or appended:
  // "A" gives 0 both times, and its count grows to 2.
  EXPECT_EQ(db.InsertAllPos(0, my_string("A"), 1.0), 0);
  EXPECT_EQ(db.InsertAllPos(0, my_string("G"), 1.0), 1);
  EXPECT_EQ(db.InsertAllPos(0, my_string("A"), 1.0), 0);
  ASSERT_EQ(db.num_loci(), 1);
  EXPECT_EQ(db.loci[0]->name, "Locus 0");
  EXPECT_EQ(names_of(*db.loci[0]), (std::vector<std::string>{"A", "G"}));
  EXPECT_DOUBLE_EQ(db(0, 0)->count, 2);
  EXPECT_DOUBLE_EQ(db(0, 1)->count, 1);
  EXPECT_EQ(db(0, 1)->locus, 0);
  EXPECT_EQ(db(0, 1)->selected, 1);
  EXPECT_TRUE(db(0, 1)->popFreq.empty());

  // The next index appends a locus named after it; the four-argument forms
  // take the count by reference and ignore their last argument.
  double c = 0.5;
  EXPECT_EQ(db.InsertAllPos(1, my_string("12"), c, 99), 0);
  EXPECT_EQ(db.InsertAllPos(1, 'x', c, 7), 1);
  EXPECT_EQ(db.loci[1]->name, "Locus 1");
  EXPECT_EQ(db(1, 1)->name, "x");
  EXPECT_EQ(db(1, 1)->locus, 1);
  EXPECT_EQ(log_text(), "");
}

TEST_F(AlleleDB, CharMembersMatchOnTheFirstCharacterOnly) {
  TAlleleDB db;
  // A count of 0 still makes the allele, so a blank can hold position 0 without weighing in the
  // counts.
  db.InsertAllPos(0, my_string("null"), 0.0);
  db.InsertAllPos(0, my_string("ACG"), 1.0);
  // The count of 2 goes to "ACG", making 1 + 2 = 3, and no allele "A" is made. Mixing the char and
  // the string forms on one locus with longer names therefore merges different alleles.
  EXPECT_EQ(db.InsertAllPos(0, 'A', 2.0), 1);  // "ACG" begins with 'A'
  EXPECT_DOUBLE_EQ(db(0, 1)->count, 3);
  EXPECT_EQ(db.InsertAllPos(0, 'n', 1.0), 0);  // so does the blank "null"
  EXPECT_EQ(db.InsertAllPos(0, 'T', 1.0), 2);
  EXPECT_EQ(db(0, 2)->name, "T");
  // The whole-name member does not confuse "A" with "ACG".
  EXPECT_EQ(db.InsertAllPos(0, my_string("A"), 1.0), 3);
}

TEST_F(AlleleDB, IndexOutsideTheLociIsRefused) {
  TAlleleDB db = db_with({{"A"}, {"C"}});
  // With two loci, index 2 would append. So 3 is the first index too far, 5 lies further out and
  // -1 is below the range; each gives -1 and adds no locus.
  for (int bad : {5, 3, -1}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(db.InsertAllPos(bad, my_string("G"), 1.0), -1);
    EXPECT_EQ(db.InsertAllPos(bad, 'G', 1.0), -1);
    EXPECT_EQ(db.num_loci(), 2);
  }
  EXPECT_TRUE(logged("TAlleleDB::InsertAllPos()", 1));
  // The next index is still accepted, and the allele records its locus.
  EXPECT_EQ(db.InsertAllPos(2, my_string("G"), 1.0), 0);
  EXPECT_EQ(db.loci[2]->name, "Locus 2");
  EXPECT_EQ(db(2, 0)->locus, 2);
}

TEST_F(AlleleDB, SiteLociInOnePassAsByIndexKeyedInsertion) {
  // The same database either way, down to the room the allele arrays show
  // before and after a base is added to each site.
  TAlleleDB oneByOne = db_with({{"A"}});
  TAlleleDB onePass = db_with({{"A"}});
  // Starts at 1 because db_with has already made locus 0; both ways must continue from an existing
  // locus.
  for (int l = 1; l <= 3; ++l) oneByOne.InsertAllPos(l, my_string("?"), 0.0);
  onePass.append_site_loci(3, my_string("?"));
  for (const TAlleleDB* db : {&oneByOne, &onePass}) {
    ASSERT_EQ(db->num_loci(), 4);
    for (int l = 1; l <= 3; ++l) {
      SCOPED_TRACE(l);
      EXPECT_EQ(db->loci[l]->name, ("Locus " + std::to_string(l)).c_str());
      EXPECT_EQ(names_of(*db->loci[l]), (std::vector<std::string>{"?"}));
      EXPECT_EQ((*db)(l, 0)->count, 0.0);
      EXPECT_EQ((*db)(l, 0)->locus, l);
      // The array is made with room for exactly the placeholder. The first base then makes it grow
      // from 1 to 6, which is checked below, so both ways of building must start from the same
      // capacity.
      EXPECT_EQ(db->loci[l]->alleles.capacity(), 1);
    }
  }
  for (TAlleleDB* db : {&oneByOne, &onePass}) {
    // The char form compares first characters, and 'C' does not match "?", so the base is appended
    // at position 1 beside the placeholder.
    for (int l = 1; l <= 3; ++l) EXPECT_EQ(db->InsertAllPos(l, 'C', 0.1), 1);
    EXPECT_EQ(db->loci[2]->alleles.capacity(), 6);
  }
  // A count of zero adds no locus and logs nothing.
  onePass.append_site_loci(0, my_string("?"));
  EXPECT_EQ(onePass.num_loci(), 4);
  EXPECT_EQ(log_text(), "");
}

TEST_F(AlleleDB, SiteLocusNamesOverManyDigitsAndIndexJumps) {
  // Names counted up from the last one must equal names written out, past
  // 9, 99 and 999, in a database of its own and in two filled in turn.
  TAlleleDB onePass, first, second;
  // Indices run from 0 to 1001, so the names pass each change in length: 9 to 10, 99 to 100 and
  // 999 to 1000.
  onePass.append_site_loci(1002, my_string("?"));
  for (int l = 0; l < 1002; ++l) {
    first.InsertAllPos(l, 'A', 1.0);
    // The two databases are filled alternately, so a last name remembered across databases instead
    // of per database would give wrong names in one of them.
    if (l < 120) second.InsertAllPos(l, 'A', 1.0);
  }
  for (const TAlleleDB* db : {&onePass, &first}) {
    ASSERT_EQ(db->num_loci(), 1002);
    for (int l = 0; l < 1002; ++l)
      ASSERT_EQ(db->loci[l]->name.str(), "Locus " + std::to_string(l)) << l;
  }
  ASSERT_EQ(second.num_loci(), 120);
  for (int l = 0; l < 120; ++l) ASSERT_EQ(second.loci[l]->name.str(), "Locus " + std::to_string(l)) << l;
  EXPECT_EQ(log_text(), "");
}

TEST_F(AlleleDB, NameKeyedInsertion) {
  TAlleleDB db = db_with({{"A"}});
  // An unknown locus name appends a locus of that name. The value returned is still the position
  // of the allele, here 0, not that of the locus, which is 1.
  EXPECT_EQ(db.InsertAllPos(my_string("DYS19"), my_string("14"), 2.0), 0);
  EXPECT_EQ(db.InsertAllPos(my_string("DYS19"), my_string("15"), 1.0), 1);
  EXPECT_EQ(db.InsertAllPos(my_string("DYS19"), my_string("14"), 1.0), 0);
  ASSERT_EQ(db.num_loci(), 2);
  EXPECT_EQ(db.loci[1]->name, "DYS19");
  EXPECT_EQ(db(my_string("DYS19"), my_string("14"))->count, 3);
  EXPECT_EQ(db(my_string("DYS19"), 1)->locus, 1);  // the locus's position
}

TEST(AlleleDBLookup, NullOrMinusOneWhenAbsent) {
  TAlleleDB db = db_with({{"A", "G"}});
  EXPECT_EQ(db(0, 1)->name, "G");
  // Compares pointers, so the lookups by position and by name must reach the same stored allele
  // and not equal copies.
  EXPECT_EQ(db(0, my_string("G")), db(0, 1));
  EXPECT_EQ(db(my_string("Locus 0"), 0)->name, "A");
  EXPECT_EQ(db(my_string("Locus 0"), my_string("A")), db(0, 0));
  // Position 2 is one past the last of two alleles. This and the lookups after it give null for a
  // bad index or name on either level, so callers have to test the pointer before using it.
  EXPECT_EQ(db(0, 2), nullptr);
  EXPECT_EQ(db(0, -1), nullptr);
  EXPECT_EQ(db(1, 0), nullptr);
  EXPECT_EQ(db(-1, 0), nullptr);
  EXPECT_EQ(db(3, my_string("A")), nullptr);
  EXPECT_EQ(db(0, my_string("T")), nullptr);
  EXPECT_EQ(db(my_string("Locus 9"), 0), nullptr);
  EXPECT_EQ(db(my_string("Locus 0"), 5), nullptr);
  EXPECT_EQ(db(my_string("Locus 0"), my_string("T")), nullptr);

  const TLocus& l = *db.loci[0];
  EXPECT_EQ(l.find_allele_by_name('G'), db(0, 1));
  EXPECT_EQ(l.find_allele_by_name('T'), nullptr);
  EXPECT_EQ(l.find_allele_pos_by_name(my_string("G")), 1);
  EXPECT_EQ(l.find_allele_pos_by_name(my_string("T")), -1);
  // Identity, not text: an equal copy of an allele is not one of the locus.
  TAllele copy(*db(0, 1));
  EXPECT_EQ(l.get_allele_index(db(0, 1)), 1);
  EXPECT_EQ(l.get_allele_index(&copy), -1);
  EXPECT_EQ(l.get_allele_index(nullptr), -1);
}

TEST(AlleleDBPolymorphism, BlankAlleleAndMissingData) {
  // This form of is_polymorph skips the allele at position 0 whatever its name, and needs two
  // others that are not missing data. For "null", "A", "?" one is left, hence false.
  struct Case {
    std::vector<const char*> alleles;
    bool polymorph;
  };
  // Position 0 is the blank allele; '?' is missing data.
  const Case cases[] = {
      {{}, false},
      {{"null", "A"}, false},
      {{"null", "A", "C"}, true},
      {{"null", "A", "?"}, false},
      {{"null", "?", "A"}, false},  // only one real allele beside the blank
      {{"null", "A", "C", "?"}, true},
      {{"null", "A", "?", "C"}, true},
  };
  for (const Case& c : cases) {
    TAlleleDB db = db_with({c.alleles});
    TLocus empty;
    // For the empty list db_with makes no locus at all, so there is no db.loci[0] to read and a
    // separate empty locus stands in.
    const TLocus& l = c.alleles.empty() ? empty : *db.loci[0];
    EXPECT_EQ(l.is_polymorph('?'), c.polymorph) << l.num_alleles();
  }
}

TEST(AlleleDBPolymorphism, CountsAllelesOtherThanMissingAndRecessive) {
  const my_string recessive("null");
  struct Case {
    std::vector<const char*> alleles;
    bool polymorph;
  };
  const Case cases[] = {
      {{"null", "?", "A", "C"}, true},
      {{"null", "?", "A"}, false},
      {{"null", "A", "C"}, true},
      {{"?", "??", "A"}, true},  // "??" is not the missing-data allele
  };
  for (const Case& c : cases) {
    TAlleleDB db = db_with({c.alleles});
    EXPECT_EQ(db.loci[0]->is_polymorph('?', recessive), c.polymorph) << c.alleles.size();
  }
  EXPECT_FALSE(TLocus().is_polymorph('?', recessive));
}

TEST(AlleleDBFrequencies, CreateAndFlushArrays) {
  TAlleleDB db = db_with({{"A", "G"}, {"12"}});
  // Sets the static length and gives each allele that many zeros, so the two calls determine
  // numPop and numGroup as well as the arrays.
  db.create_pop_freq_vector(3);
  db.create_group_freq_vector(2);
  EXPECT_EQ(TAllele::numPop, 3);
  EXPECT_EQ(TAllele::numGroup, 2);
  for (int l = 0; l < 2; ++l)
    for (int a = 0; a < db.loci[l]->num_alleles(); ++a) {
      EXPECT_EQ(db(l, a)->popFreq, (TAllele::FrequencyList{0, 0, 0}));
      EXPECT_EQ(db(l, a)->groupFreq, (TAllele::FrequencyList{0, 0}));
    }
  db(0, 1)->popFreq[2] = 0.7;
  db.create_pop_freq_vector(3);  // fresh zeros replace the old values
  EXPECT_DOUBLE_EQ(db(0, 1)->popFreq[2], 0);

  // Flushing empties the population arrays but leaves the group arrays and numPop. After it,
  // numPop no longer tells the length of an allele's array; its own size does.
  db.flush_pop_freq_vector();
  EXPECT_TRUE(db(0, 0)->popFreq.empty());
  EXPECT_EQ(db(0, 0)->groupFreq.size(), 2u);
  EXPECT_EQ(TAllele::numPop, 3);  // the static is left alone
  db.flush_group_freq_vector();
  EXPECT_TRUE(db(1, 0)->groupFreq.empty());
  db.create_pop_freq_vector(1);
  // Resetting removes the arrays instead of setting them to zero, so they have to be created again
  // before they are indexed.
  db.reset_all_pop_freqs();
  EXPECT_TRUE(db(1, 0)->popFreq.empty());
}

TEST(AlleleDBFrequencies, CopiedAlleleKeepsItsOwnArrayLength) {
  // Arrays made while another database set a longer run-wide length.
  TAlleleDB small = db_with({{"A"}});
  small.create_pop_freq_vector(2);
  small(0, 0)->popFreq = {0.25, 0.75};
  TAlleleDB large = db_with({{"A"}});
  // The static length is now 6 while the arrays of small hold 2 values. A copy that went by numPop
  // instead of the size of its source would read past their end.
  large.create_pop_freq_vector(6);
  ASSERT_EQ(TAllele::numPop, 6);

  TAllele copy;
  copy = *small(0, 0);
  EXPECT_EQ(copy.popFreq, (TAllele::FrequencyList{0.25, 0.75}));
  EXPECT_TRUE(copy.groupFreq.empty());
  TAllele none;
  copy = none;  // a source without arrays leaves none
  EXPECT_TRUE(copy.popFreq.empty());
}

TEST(AlleleDBFrequencies, InbreedingUpdate) {
  TAlleleDB db = db_with({{"A", "G", "T"}});
  TAllele& a = *db(0, 0);
  TAllele& g = *db(0, 1);
  // The first entry is the current frequency and the second the one from the step before, which
  // the update replaces. The accumulated inbreeding is subtracted before the division.
  a.popFreq = {0.3, 0.2};
  a.inbreedAcc = 0.1;
  g.popFreq = {0.5, 0.5};
  // T has no population frequencies and takes no part.
  db(0, 2)->inbreedAcc = 0.4;

  // A divisor of zero or less gives -1 and changes nothing, as the next two checks show, so
  // accumulated values are not lost.
  EXPECT_EQ(db.update_all_freq_with_inbreeding(0.0), -1);
  EXPECT_EQ(db.update_all_freq_with_inbreeding(-1.0), -1);
  EXPECT_DOUBLE_EQ(a.popFreq[1], 0.2);
  EXPECT_DOUBLE_EQ(a.inbreedAcc, 0.1);

  // A: (0.3 - 0.1) / 0.5 = 0.4, change 0.2; G: 0.5 / 0.5 = 1.0, change 0.5.
  EXPECT_NEAR(db.update_all_freq_with_inbreeding(0.5), 0.7, 1e-12);
  EXPECT_NEAR(a.expFreq, 0.4, 1e-12);
  EXPECT_NEAR(a.popFreq[1], 0.4, 1e-12);
  EXPECT_DOUBLE_EQ(a.inbreedAcc, 0);
  EXPECT_DOUBLE_EQ(g.popFreq[1], 1.0);
  EXPECT_DOUBLE_EQ(db(0, 2)->inbreedAcc, 0.4);

  TAlleleDB empty;
  // An empty database gives 0, no change, which differs from the -1 for a bad divisor.
  EXPECT_EQ(empty.update_all_freq_with_inbreeding(0.5), 0);
}

TEST(AlleleDBFrequencies, RandomExpectedFrequenciesFollowTheStream) {
  TAlleleDB db = db_with({{"A", "G", "T"}, {"x"}, {"1", "2"}});
  long seed = -4711;
  // A negative seed restarts the generator. The positive argument in the loop continues the
  // stream, and six draws are taken because the loci hold 3 + 1 + 2 alleles.
  ran3(&seed);
  std::vector<double> u;
  for (int i = 0; i < 6; ++i) {
    long next = 1;
    u.push_back(ran3(&next));
  }
  // The seed is set again because ran3 takes it by pointer and may change it. Restarting with the
  // same value makes the database draw the six numbers recorded above.
  seed = -4711;
  ran3(&seed);
  db.assign_rand_exp_freq();

  // One number is drawn per allele, locus by locus, and divided by the sum of its own locus. A
  // single allele therefore gets 1.0 whatever was drawn, yet uses up u[3], so the last locus
  // starts at u[4].
  double s0 = u[0] + u[1] + u[2];
  EXPECT_DOUBLE_EQ(db(0, 0)->expFreq, u[0] / s0);
  EXPECT_DOUBLE_EQ(db(0, 2)->expFreq, u[2] / s0);
  EXPECT_DOUBLE_EQ(db(1, 0)->expFreq, 1.0);
  EXPECT_DOUBLE_EQ(db(2, 1)->expFreq, u[5] / (u[4] + u[5]));

  db(0, 0)->inbreedAcc = 3;
  // Clears the accumulated inbreeding along with the expected frequencies.
  db.reset_exp_freq();
  EXPECT_EQ(db(0, 0)->expFreq, 0);
  EXPECT_EQ(db(0, 0)->inbreedAcc, 0);
}

TEST(AlleleDBLifetime, CopiesAreDeepAndOwnTheirAlleles) {
  TAlleleDB db = db_with({{"A", "G"}, {"12"}});
  db.blanksMade = 1;
  db.loci[1]->stats[11] = 2.5;
  db(0, 1)->popFreq = {0.5};

  TAlleleDB copy(db);
  // The copy constructor gives the placeholder allele its own name, "UNDEF", and does not take
  // over that of the source.
  EXPECT_EQ(copy.notFound.name, "UNDEF");
  EXPECT_EQ(TAlleleDB().notFound.name, "Allele not found");
  EXPECT_EQ(TAlleleDB(4).notFound.name, "Allele not found");
  EXPECT_EQ(copy.blanksMade, 1);
  ASSERT_EQ(copy.num_loci(), 2);
  // Different addresses show that the alleles were duplicated; with shared ones, a change or
  // deletion through one database would reach the other.
  EXPECT_NE(copy(0, 1), db(0, 1));
  EXPECT_EQ(copy(0, 1)->name, "G");
  EXPECT_EQ(copy(0, 1)->popFreq, (TAllele::FrequencyList{0.5}));
  EXPECT_EQ(copy.loci[1]->stats[11], 2.5);
  EXPECT_EQ(copy.loci[1]->name, "Locus 1");

  // Changing the copy leaves the source alone.
  copy.InsertAllPos(0, my_string("A"), 4.0);
  EXPECT_DOUBLE_EQ(db(0, 0)->count, 1);

  TAlleleDB target;
  target.notFound.name = "spare";
  // The target first holds three loci, so the next assignment has to drop old loci and not just
  // overwrite the first two.
  target = db_with({{"C"}, {"C"}, {"C"}});
  target = db;
  EXPECT_EQ(target.num_loci(), 2);
  // Assignment leaves the placeholder allele of the target as it was.
  EXPECT_EQ(target.notFound.name, "spare");

  TAlleleDB& self = db;
  // Self-assignment must keep the alleles: deleting the old ones before copying would destroy the
  // source.
  db = self;
  EXPECT_EQ(db.num_loci(), 2);
  EXPECT_EQ(db(0, 1)->name, "G");
}

TEST(AlleleDBLifetime, DestroyAndResizeEmptyTheDatabase) {
  TAlleleDB db = db_with({{"A"}, {"C"}});
  db.blanksMade = 1;
  // Sets blanksMade back to 0 too, and numbering starts again, so index 0 is accepted and named
  // "Locus 0".
  db.destroy();
  EXPECT_EQ(db.num_loci(), 0);
  EXPECT_EQ(db.blanksMade, 0);
  EXPECT_EQ(db.InsertAllPos(0, my_string("T"), 1.0), 0);
  EXPECT_EQ(db.loci[0]->name, "Locus 0");

  db.blanksMade = 1;
  // Unlike destroy, this keeps blanksMade although the loci are gone.
  db.resize(30);
  EXPECT_EQ(db.num_loci(), 0);
  // The room is one more than the number asked for: 30 gives 31 and 4 gives 5.
  EXPECT_EQ(db.loci.capacity(), 31);
  EXPECT_EQ(db.blanksMade, 1);
  EXPECT_EQ(TAlleleDB(4).loci.capacity(), 5);
  EXPECT_EQ(TAlleleDB().loci.capacity(), 11);
}

TEST(AlleleDBWriter, TableOfNamesAndPercentages) {
  TAlleleDB db;
  db.InsertAllPos(0, my_string("A"), 0.5);
  db.InsertAllPos(0, my_string("G"), 0.25);
  db.InsertAllPos(1, my_string("12"), 1.0);
  std::ostringstream out;
  // Left alignment is set beforehand to show that the writer sets right alignment itself and
  // leaves the stream that way.
  out << std::left;
  out << db;
  // Each cell is the name, right-aligned in nameWidth, then the percentage in four places, a
  // percent sign and a bar. The second locus has one allele, so its cell in the second row is
  // filled with 3 + 4 + 1 = 8 blanks.
  EXPECT_EQ(out.str(),
            " A  50%| 12 100%|\n"
            " G  25%|        |\n");
  // The width is the longest name plus one, and it is set by writing the table.
  EXPECT_EQ(db.loci[0]->nameWidth, 2);
  EXPECT_EQ(db.loci[1]->nameWidth, 3);
  EXPECT_TRUE(out.flags() & std::ios::right);

  // The percentage is truncated towards zero.
  TAlleleDB one;
  // 0.129 is 12.9 percent, which is written as 12 and not 13.
  one.InsertAllPos(0, my_string("T"), 0.129);
  std::ostringstream t;
  t << one;
  EXPECT_EQ(t.str(), " T  12%|\n");
}

TEST(AlleleDBWriter, NothingWithoutAlleles) {
  std::ostringstream out;
  TAlleleDB empty;
  out << empty;
  TAlleleDB bare;
  // A locus without alleles gives no row, yet its width is still set, to 0 + 1 = 1.
  bare.loci.Add(new TLocus(my_string("L")));
  out << bare;
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(bare.loci[0]->nameWidth, 1);
  std::ostringstream a;
  // An allele is written as its bare name. The temporary database lives until the end of the
  // statement, so the allele is still there when it is written.
  a << *db_with({{"ACG"}})(0, 0);
  EXPECT_EQ(a.str(), "ACG");
}

}  // namespace
