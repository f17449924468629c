/*
 * Exercises single haplotypes first, then sets of them, up to the exact text of the printed
 * frequency table. Haplotypes hold pointers to allele records that live elsewhere, in a TAlleleDB
 * or in test locals, so equality goes by record address while ordering goes by allele name, and
 * several tests turn on that difference. Sets are mostly filled with insert, changed by an
 * operation and read back through items. Printing also writes to the set: it leaves table numbers
 * in outputId, which the table order tests read back.
 */
#include "phase/hpopdb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "input/alldb.h"

namespace {

// A haplotype of the given alleles, name and frequency, separator ' '.
TPopHaplotype named_hap(std::vector<TAllele*> alleles, const char* name = "UNKNOWN", double freq = 0.0) {
  TPopHaplotype h(' ');
  for (TAllele* a : alleles) h.alleles.Add(a);
  h.name = name;
  h.freq = freq;
  return h;
}

// Two loci with alleles A, G (locus 0) and C, T (locus 1).
struct DbAlleles {
  // Haplotypes built from the accessors below point into db, so a DbAlleles must outlive their
  // use. The second index of db(locus, k) follows insertion order, which makes A and C index 0.
  TAlleleDB db;
  DbAlleles() {
    for (const char* n : {"A", "G"}) db.InsertAllPos(0, my_string(n), 1.0);
    for (const char* n : {"C", "T"}) db.InsertAllPos(1, my_string(n), 1.0);
  }
  TAllele* A() { return db(0, 0); }
  TAllele* G() { return db(0, 1); }
  TAllele* C() { return db(1, 0); }
  TAllele* T() { return db(1, 1); }
};

TEST(Haplotype, DefaultsCopiesAndIdentity) {
  TPopHaplotype h(';');
  EXPECT_EQ(h.name, "UNKNOWN");
  EXPECT_EQ(h.outputId, -1);
  EXPECT_EQ(h.num_loci(), 0);
  // The list must not own its alleles: copies of a haplotype share the same records, and owning
  // lists would delete them more than once.
  EXPECT_FALSE(h.alleles.ownsElements);
  EXPECT_TRUE(h == TPopHaplotype(' '));  // two empty haplotypes are equal

  DbAlleles a;
  TPopHaplotype x = named_hap({a.A(), a.C()}, "x", 0.25);
  x.outputId = 4;
  x.fixedFreq = 1;
  TPopHaplotype y(' ');
  y = x;
  EXPECT_EQ(y.name, "x");
  EXPECT_EQ(y.freq, 0.25);
  EXPECT_EQ(y.outputId, 4);
  EXPECT_EQ(y.fixedFreq, 1);
  EXPECT_TRUE(y == x);
  EXPECT_EQ(y.allele(1), a.C());
  // The copy shares the alleles but not the list.
  y.alleles[1] = a.T();
  EXPECT_EQ(x.allele(1), a.C());
  EXPECT_FALSE(y == x);
  // A shorter haplotype that matches the start of a longer one is not equal to it; the number of
  // loci counts too.
  EXPECT_FALSE(named_hap({a.A()}) == named_hap({a.A(), a.C()}));

  std::ostringstream os;
  os << x;
  // The separator follows every allele, the last one included, hence the trailing blank.
  EXPECT_EQ(os.str(), "A C ");
  // A zero separator means none is written, not that a NUL character is put between the names.
  x.separator = 0;
  os.str("");
  os << x;
  EXPECT_EQ(os.str(), "AC");
}

TEST(Haplotype, SameNamesButOtherRecordsAreOtherHaplotypes) {
  DbAlleles a;
  TAlleleDB other;
  other.InsertAllPos(0, my_string("A"), 1.0);
  other.InsertAllPos(1, my_string("C"), 1.0);
  TPopHaplotype x = named_hap({a.A(), a.C()});
  TPopHaplotype y = named_hap({other(0, 0), other(1, 0)});
  // Equality compares allele addresses, whereas operator< compares names. So x and y are unequal
  // yet neither sorts before the other, and "neither is less" must not be used as a test for
  // identity.
  EXPECT_FALSE(x == y);
  EXPECT_FALSE(x < y);
  EXPECT_FALSE(y < x);
  TPopHaploDB set;
  set.insert(x, 1.0);
  EXPECT_EQ(set.find(y), nullptr);
  // Has to add a second entry: merging by name would give one haplotype with frequency 3.
  set.insert(y, 2.0);
  EXPECT_EQ(set.count(), 2);
}

TEST(Haplotype, OrderByAlleleNames) {
  DbAlleles a;
  // The first locus decides: A before G wins although T comes after C at the second.
  EXPECT_TRUE(named_hap({a.A(), a.T()}) < named_hap({a.G(), a.C()}));
  EXPECT_TRUE(named_hap({a.A(), a.C()}) < named_hap({a.A(), a.T()}));
  EXPECT_FALSE(named_hap({a.A(), a.T()}) < named_hap({a.A(), a.C()}));
  // The order is strict, as sorting requires: a haplotype is never less than itself.
  EXPECT_FALSE(named_hap({a.A(), a.C()}) < named_hap({a.A(), a.C()}));
}

TEST(Haplotype, SubHaplotypesAndRestrictedCopies) {
  DbAlleles a;
  a.db.InsertAllPos(2, my_string("X"), 1.0);
  TAllele* X = a.db(2, 0);
  TPopHaplotype src = named_hap({a.G(), a.T(), X}, "s", 0.5);
  TPopHaplotype sub(' ');
  sub.ldValue = 3;
  // The mask keeps loci 0 and 2 in source order. Name and frequency come from the source, while
  // the ldValue of 3 set beforehand is cleared, so a reused target carries no stale linkage value.
  sub.build_sub_haplotype({1, 0, 1}, src);
  ASSERT_EQ(sub.num_loci(), 2);
  EXPECT_EQ(sub.allele(0), a.G());
  EXPECT_EQ(sub.allele(1), X);
  // X is locus 1 in sub, but its shared record still gives its place in the source, 2.
  EXPECT_EQ(X->sourcePosition, 2);
  EXPECT_EQ(sub.name, "s");
  EXPECT_EQ(sub.freq, 0.5);
  EXPECT_EQ(sub.ldValue, 0.0);

  TPopHaplotype r(' ');
  // The result is locus 2 and then locus 0: the order comes from the list given, unlike the mask
  // above, which keeps that of the source.
  r.copy_restricted_hapl({2, 2, 0}, src);
  ASSERT_EQ(r.num_loci(), 2);
  EXPECT_EQ(r.allele(0), X);
  EXPECT_EQ(r.allele(1), a.G());

  TPopHaplotype s(';');
  // The number becomes the name, and the separator is reset to a blank whatever the constructor
  // was given.
  s.build_sampled_haplo(12, a.A(), a.T());
  EXPECT_EQ(s.name, "12");
  EXPECT_EQ(s.separator, ' ');
  EXPECT_EQ(s.num_loci(), 2);
}

TEST(HaplotypeSet, InsertFindAndCopies) {
  DbAlleles a;
  TPopHaploDB set;
  TPopHaplotype* ac = set.insert(named_hap({a.A(), a.C()}), 1.0);
  set.insert(named_hap({a.G(), a.T()}), 2.0);
  // Inserting an equal haplotype adds to the frequency of the entry already there (1.0 + 0.5) and
  // returns that entry, so pointers from earlier inserts stay usable.
  EXPECT_EQ(set.insert(named_hap({a.A(), a.C()}), 0.5), ac);
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.items[0], ac);  // order unchanged
  EXPECT_DOUBLE_EQ(ac->freq, 1.5);
  EXPECT_EQ(set.find(named_hap({a.A(), a.T()})), nullptr);

  set.polymorphicLocusMask = {1, 0};
  set.reference = std::make_unique<TPopHaplotype>(named_hap({a.A(), a.C()}, "ref"));
  // Copying is deep for the items and the reference: the copy has its own haplotype objects, which
  // still compare equal because they point to the same alleles.
  TPopHaploDB copy(set);
  ASSERT_EQ(copy.count(), 2);
  EXPECT_NE(copy.items[0], set.items[0]);
  EXPECT_TRUE(*copy.items[0] == *set.items[0]);
  EXPECT_EQ(copy.items[1]->freq, 2.0);
  ASSERT_NE(copy.reference, nullptr);
  EXPECT_EQ(copy.reference->name, "ref");
  EXPECT_EQ(copy.polymorphicLocusMask, (std::vector<int>{1, 0}));

  // empty also drops the reference and the locus mask, while flush_haplotypes below removes the
  // haplotypes and leaves the reference in place.
  copy.empty();
  EXPECT_EQ(copy.count(), 0);
  EXPECT_EQ(copy.reference, nullptr);
  EXPECT_TRUE(copy.polymorphicLocusMask.empty());
  set.flush_haplotypes();
  EXPECT_EQ(set.count(), 0);
  EXPECT_NE(set.reference, nullptr);
}

TEST(HaplotypeSet, CleaningKeepsFrequenciesAtTheThreshold) {
  DbAlleles a;
  TPopHaploDB set;
  set.insert(named_hap({a.A(), a.C()}), 0.1);
  set.insert(named_hap({a.A(), a.T()}), 0.3);
  set.insert(named_hap({a.G(), a.C()}), 0.05);
  set.insert(named_hap({a.G(), a.T()}), 0.55);
  double t = 0.1;
  // An entry goes only if its frequency is below the threshold, so 0.1 stays and 0.05 goes. The
  // survivors keep their list order.
  set.cleanDB(t);
  ASSERT_EQ(set.count(), 3);
  EXPECT_EQ(set.items[0]->freq, 0.1);
  EXPECT_EQ(set.items[1]->freq, 0.3);
  EXPECT_EQ(set.items[2]->freq, 0.55);
  double all = 2.0;
  set.cleanDB(all);
  EXPECT_EQ(set.count(), 0);
}

TEST(HaplotypeSet, DrawingAndFrequencyBookkeeping) {
  DbAlleles a;
  TPopHaploDB set;
  set.insert(named_hap({a.A(), a.C()}), 0.2);
  set.insert(named_hap({a.A(), a.T()}), 0.3);
  set.insert(named_hap({a.G(), a.T()}), 0.5);
  EXPECT_EQ(set.select_haplotype(0.1), set.items[0]);
  // The running sums are 0.2, 0.5 and 1.0, and a draw picks the first sum that lies above it. A
  // draw equal to a sum therefore goes to the next haplotype: 0.2 picks item 1, and 1.0 finds
  // none.
  EXPECT_EQ(set.select_haplotype(0.2), set.items[1]);
  EXPECT_EQ(set.select_haplotype(0.99), set.items[2]);
  EXPECT_EQ(set.select_haplotype(1.0), nullptr);

  // prevFreq is 0: the change is 1.0.
  EXPECT_FALSE(set.convergence(1.0));
  EXPECT_EQ(set.items[2]->prevFreq, 0.5);
  EXPECT_TRUE(set.convergence(1e-12));  // nothing moved since
  set.items[0]->homozygoteCount = 4;
  set.reset_homo_count();
  set.reset_freq();
  EXPECT_EQ(set.items[0]->homozygoteCount, 0);
  EXPECT_EQ(set.items[2]->freq, 0.0);
}

TEST(HaplotypeSet, RandomStartingFrequencies) {
  DbAlleles a;
  TPopHaploDB set;
  set.insert(named_hap({a.A(), a.C()}), 0);
  set.insert(named_hap({a.A(), a.T()}), 0);
  set.insert(named_hap({a.G(), a.T()}), 0);
  set.items[1]->fixedFreq = 1;
  long seed = -99;
  // A negative seed restarts the generator, whose state is kept between calls. The positive
  // argument below just continues the stream, so u1 and u2 are the next two draws.
  ran3(&seed);
  long one = 1;
  const double u1 = ran3(&one);
  const double u2 = ran3(&one);
  // Restarts the same stream, including the one draw used up by seeding, so that
  // assign_rand_init_freq meets u1 and u2 again.
  seed = -99;
  ran3(&seed);
  set.assign_rand_init_freq(1000);
  const double w1 = 1 + 1000 * u1;
  const double w3 = 1 + 1000 * u2;  // the fixed haplotype draws nothing
  // The weights are divided by their sum. A draw of 0.5 would give a weight of 501, against a
  // constant 1 for the fixed haplotype.
  const double sum = w1 + 1 + w3;
  EXPECT_DOUBLE_EQ(set.items[0]->freq, w1 / sum);
  EXPECT_DOUBLE_EQ(set.items[1]->freq, 1 / sum);
  EXPECT_DOUBLE_EQ(set.items[2]->freq, w3 / sum);
  EXPECT_DOUBLE_EQ(set.items[2]->prevFreq, w3 / sum);
}

TEST(HaplotypeSet, BootstrapStandardDeviations) {
  DbAlleles a;
  TPopHaploDB set;
  set.insert(named_hap({a.A(), a.C()}), 0.5);
  set.insert(named_hap({a.G(), a.T()}), 0.0);  // not above x: never summed
  set.insert(named_hap({a.A(), a.T()}), 0.5);  // absent from the replicates
  for (double f : {0.4, 0.6}) {
    TPopHaploDB rep;
    rep.insert(named_hap({a.A(), a.C()}), f);
    rep.insert(named_hap({a.G(), a.T()}), 0.2);
    rep.insert(named_hap({a.G(), a.C()}), 0.3);  // only in the replicate
    // Adds one replicate: its frequency goes into bootstrapSum and the square into sdOrSumSquares.
    // After both, item 0 holds 0.4 + 0.6 = 1.0 and 0.16 + 0.36 = 0.52.
    set.sums_hapl_frequencies(rep, 1e-7);
  }
  EXPECT_DOUBLE_EQ(set.items[0]->bootstrapSum, 1.0);
  EXPECT_DOUBLE_EQ(set.items[0]->sdOrSumSquares, 0.52);
  EXPECT_EQ(set.items[1]->bootstrapSum, 0.0);
  // One replicate gives no spread: s.d. 0, not the sum of squares.
  TPopHaploDB one(set);
  one.calc_sd(1);
  for (long i = 0; i < one.count(); ++i) EXPECT_EQ(one.items[i]->sdOrSumSquares, 0.0);
  set.calc_sd(2);
  // (0.52 - 1.0^2 / 2) / 1 = 0.02
  EXPECT_NEAR(set.items[0]->sdOrSumSquares, std::sqrt(0.02), 1e-12);
  EXPECT_EQ(set.items[1]->sdOrSumSquares, 0.0);
  EXPECT_EQ(set.items[2]->sdOrSumSquares, 0.0);
}

TEST(HaplotypeSet, ReferenceHaplotypeAndCompacting) {
  TAlleleDB db;
  db.InsertAllPos(0, my_string("A"), 1.0);  // one allele: monomorphic
  for (const char* n : {"?", "C", "G"}) db.InsertAllPos(1, my_string(n), 1.0);
  for (const char* n : {"T", "A"}) db.InsertAllPos(2, my_string(n), 1.0);
  TPopHaploDB set;
  set.insert(named_hap({db(0, 0), db(1, 2), db(2, 1)}, "h1"), 0.7);
  set.insert(named_hap({db(0, 0), db(1, 1), db(2, 0)}, "h2"), 0.3);
  // Takes locus 0 out of the haplotypes because it has a single allele, and records this as 0 in
  // the mask. The alleles removed stay available through the reference, which keeps one
  // non-missing allele for each of the three loci.
  set.compact(&db, '?');
  EXPECT_EQ(set.polymorphicLocusMask, (std::vector<int>{0, 1, 1}));
  ASSERT_NE(set.reference, nullptr);
  EXPECT_EQ(set.reference->allele(0), db(0, 0));
  EXPECT_EQ(set.reference->allele(1), db(1, 1));  // the first is missing data
  EXPECT_EQ(set.reference->allele(2), db(2, 0));
  EXPECT_EQ(set.reference->separator, ' ');
  // h1 was A G A and is now G A, so index 0 means locus 1 of the original data.
  ASSERT_EQ(set.items[0]->num_loci(), 2);
  EXPECT_EQ(set.items[0]->allele(0), db(1, 2));
  EXPECT_EQ(set.items[0]->allele(1), db(2, 1));

  // Printed in full: the monomorphic locus comes from the reference.
  std::ostringstream os;
  // Without a bootstrap the s.d. column holds no number.
  set.print(os, 1, 1e-5, false);
  EXPECT_NE(os.str().find("    1          h2\t  0.300000      N.A.\tA C T \n"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("    2          h1\t  0.700000      N.A.\tA G A \n"), std::string::npos) << os.str();

  TAlleleDB flat;
  flat.InsertAllPos(0, my_string("A"), 1.0);
  TPopHaploDB none;
  none.insert(named_hap({flat(0, 0)}), 1.0);
  // With no polymorphic locus there would be nothing left to keep, so the haplotype stays whole
  // and no reference is made.
  none.compact(&flat, '?');
  EXPECT_EQ(none.reference, nullptr);
  EXPECT_EQ(none.items[0]->num_loci(), 1);
}

// Fixed parts of the table, shared by the tests that compare the whole output, where every blank
// and dash counts.
const std::string kHead =
    "\n------------------------------------------\nMaximum-likelihood haplotype frequencies :\n"
    "------------------------------------------\n\n";
const std::string kColumns =
    "---------------------------------------\n    #   Haplotype     Freq.      s.d.\n"
    "---------------------------------------\n\n";

TEST(HaplotypeSet, TableOfAnEmptySet) {
  TPopHaploDB set;
  std::ostringstream os;
  // An empty set still prints the complete frame with zero sums. The threshold 1e-5 appears in
  // scientific form, whereas 0.1 in the next test appears as 0.100.
  set.print(os, 0, 1e-5, true);
  EXPECT_EQ(os.str(), kHead + "Total number of possible haplotypes      :              0\n" +
                          "Minimum frequency to reach for output    :       1.00e-05\n\n" + kColumns +
                          "---------------------------------------\n\n"
                          "Sum of all 0 haplotype frequencies : 0.000000\n\n"
                          "Sum of 0 listed frequencies : 0.000000\n\n");
}

TEST(HaplotypeSet, TableListsAboveTheThresholdInNameOrder) {
  DbAlleles a;
  TPopHaploDB set;
  set.insert(named_hap({a.A(), a.T()}, "h1"), 0.4);
  TPopHaplotype* second = set.insert(named_hap({a.A(), a.C()}, "h2"), 0.5);
  second->sdOrSumSquares = 0.1;
  set.insert(named_hap({a.G(), a.C()}, "h3"), 0.1);  // at the threshold: not listed
  std::ostringstream os;
  // A row needs a frequency strictly above the threshold, so h3 at 0.1 is left out, although
  // cleanDB would keep it. It still counts in the first sum (1.0) but not in the second (0.9).
  set.print(os, 1, 0.1, true);  // no mask: the short rows
  EXPECT_EQ(os.str(), kHead + "Total number of possible haplotypes      :              3\n" +
                          "Minimum frequency to reach for output    :          0.100\n\n" + kColumns +
                          "    1          h2  0.500000    0.100000\tA C \n"
                          "    2          h1  0.400000    0.000000\tA T \n"
                          "---------------------------------------\n\n"
                          "Sum of all 3 haplotype frequencies : 1.000000\n\n"
                          "Sum of 2 listed frequencies : 0.900000\n\n");
  EXPECT_EQ(second->outputId, 1);
  // Printing numbers the haplotypes without reordering the list: h1 is still item 0 but has table
  // number 2.
  EXPECT_EQ(set.items[0]->outputId, 2);
  EXPECT_EQ(set.items[2]->outputId, -1);
  std::ostringstream unbooted;
  // The flag decides what the s.d. column shows: h2 still holds 0.1, but N.A. is printed.
  set.print(unbooted, 1, 0.1, false);
  EXPECT_NE(unbooted.str().find("    1          h2  0.500000        N.A.\tA C \n"), std::string::npos) << unbooted.str();
}

// Table order is the byte order of allele names, locus by locus, equal names
// in list order: "10" sorts before "9", a missing allele (no name) first, and
// two allele records of one name tie. Numbers: listed 1, 2, ..., the others
// -1, -2, ... in that order; the sum of all runs in that order too.
TEST(HaplotypeSet, TableOrderOfNamesTiesAndMissingAlleles) {
  TAllele nine(my_string("9"), 1.0, 0);
  TAllele ten(my_string("10"), 1.0, 0);
  TAllele tenAgain(my_string("10"), 1.0, 0);  // another record of the same name
  TAllele a(my_string("a"), 1.0, 1);
  TAllele b(my_string("b"), 1.0, 1);
  TPopHaploDB set;
  TPopHaplotype* h1 = set.insert(named_hap({&nine, &a}), 0.30);
  TPopHaplotype* h2 = set.insert(named_hap({&ten, &b}), 0.10);
  TPopHaplotype* h3 = set.insert(named_hap({&tenAgain, &a}), 0.20);
  TPopHaplotype* h4 = set.insert(named_hap({nullptr, &b}), 0.05);
  // Same names as h3 but another record for "10", so insert keeps them apart and the set has five
  // entries.
  TPopHaplotype* h5 = set.insert(named_hap({&ten, &a}), 0.35);
  ASSERT_EQ(set.count(), 5);
  std::ostringstream os;
  // The threshold 0.15 leaves out h4 (0.05) and h2 (0.10). The dashes that end the expected text
  // make sure no further row follows h1.
  set.print(os, 0, 0.15, true);
  // Table order: h4 (no name), h3 and h5 (10 a, list order), h2 (10 b), h1 (9 a).
  EXPECT_NE(os.str().find("    1     UNKNOWN  0.200000    0.000000\t10 a \n"
                          "    2     UNKNOWN  0.350000    0.000000\t10 a \n"
                          "    3     UNKNOWN  0.300000    0.000000\t9 a \n---"),
            std::string::npos)
      << os.str();
  EXPECT_EQ(h3->outputId, 1);
  EXPECT_EQ(h5->outputId, 2);
  EXPECT_EQ(h1->outputId, 3);
  EXPECT_EQ(h4->outputId, -1);
  EXPECT_EQ(h2->outputId, -2);
}

// The order holds whatever the width of the packed keys: one locus, loci
// whose ranks straddle 64 bits, and more loci than 128 bits hold. Base: A at
// every locus; each variant has B at the loci named.
TEST(HaplotypeSet, TableOrderOnManyLoci) {
  for (int loci : {1, 3, 70, 130}) {
    std::vector<std::unique_ptr<TAllele>> A, B;
    for (int l = 0; l < loci; ++l) {
      A.push_back(std::make_unique<TAllele>(my_string("A"), 1.0, l));
      B.push_back(std::make_unique<TAllele>(my_string("B"), 1.0, l));
    }
    // Starts from A at every locus and puts B at the loci given; a locus named twice has no
    // further effect.
    auto variant = [&](std::vector<int> withB) {
      std::vector<TAllele*> v;
      for (int l = 0; l < loci; ++l) v.push_back(A[static_cast<std::size_t>(l)].get());
      for (int l : withB) v[static_cast<std::size_t>(l)] = B[static_cast<std::size_t>(l)].get();
      return named_hap(v);
    };
    // With 3 loci mid is 1 and last is 2, so the variants are BAA, AAB, AAA, BAB and ABA in list
    // order, and AAA, AAB, ABA, BAA, BAB in the table.
    const int mid = loci / 2;
    const int last = loci - 1;
    TPopHaploDB set;
    // List order: first, last, base, first and last, mid (distinct variants only).
    std::vector<TPopHaplotype*> h;
    for (const std::vector<int>& v : std::vector<std::vector<int>>{{0}, {last}, {}, {0, last}, {mid}})
      h.push_back(set.insert(variant(v), 0.2));
    std::ostringstream os;
    // With threshold 0 every variant is listed, so the numbers run upwards from 1 and show the
    // full order.
    set.print(os, 0, 0.0, true);
    if (loci == 1) {
      // A single locus: {0}, {last}, {0, last} and {mid} are one haplotype B.
      ASSERT_EQ(set.count(), 2) << loci;
      EXPECT_EQ(h[2]->outputId, 1);
      EXPECT_EQ(h[0]->outputId, 2);
      continue;
    }
    ASSERT_EQ(set.count(), 5) << loci;
    // Table order: base, last, mid, first, first and last.
    EXPECT_EQ(h[2]->outputId, 1) << loci;
    EXPECT_EQ(h[1]->outputId, 2) << loci;
    EXPECT_EQ(h[4]->outputId, 3) << loci;
    EXPECT_EQ(h[0]->outputId, 4) << loci;
    EXPECT_EQ(h[3]->outputId, 5) << loci;
  }
}

// Many alleles at a locus (past the short list of the ranking): 40
// one-locus haplotypes named n39 .. n00 in list order are numbered backwards.
TEST(HaplotypeSet, TableOrderOfManyAlleles) {
  std::vector<std::unique_ptr<TAllele>> alleles;
  TPopHaploDB set;
  for (int k = 39; k >= 0; --k) {
    // The padding to two digits makes byte order agree with numeric order; without it "n10" would
    // sort before "n9".
    const std::string name = (k < 10 ? "n0" : "n") + std::to_string(k);
    alleles.push_back(std::make_unique<TAllele>(my_string(name.c_str()), 1.0, 0));
    set.insert(named_hap({alleles.back().get()}), 0.025);
  }
  std::ostringstream os;
  set.print(os, 0, 0.0, true);
  // Item i is named n(39 - i), so item 0 (n39) comes last with number 40 and item 39 (n00) gets 1.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(set.items[i]->outputId, 40 - i) << i;
}

}  // namespace
