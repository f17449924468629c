/*
 * Checks that a set of haplotypes stays consistent between its list and its lookup, and that its
 * numeric operations give hand-computed values. Haplotypes are built from fixture alleles and
 * enter a set through insert, which merges equals, or through items.Add, which keeps duplicates.
 * The tests then expand, merge, clean, permute or copy the set and read the outcome back from
 * items, where list order is often part of what is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "core/numerics_support.h"
#include "input/alldb.h"
#include "phase/hpopdb.h"

#include "phase_fixtures.h"

namespace {

using Alleles = phasetest::ABCD;
using phasetest::hap;

TEST(HaplotypeSetIndex, FindsTheFirstEqualHaplotypeAfterAnyEdit) {
  Alleles x;
  TPopHaploDB set;
  set.insert(hap({x.a(), x.c()}), 1);
  set.insert(hap({x.b(), x.d()}), 1);
  set.insert(hap({x.a(), x.c()}), 2);
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.items[0]->freq, 3.0);
  // Duplicates made by expansion: find answers with the first in list order.
  set.explode_base();  // ac ac ac bd -> ac bd ac ac
  ASSERT_EQ(set.count(), 4);
  EXPECT_EQ(*set.items[2], *set.items[0]);
  EXPECT_EQ(set.find(hap({x.a(), x.c()})), set.items[0]);
  // Edits made through the list from outside.
  set.items.Flush();
  set.items.Add(new TPopHaplotype(hap({x.b(), x.c()})));
  set.items.Add(new TPopHaplotype(hap({x.a(), x.d()})));
  set.items.Add(new TPopHaplotype(hap({x.b(), x.c()})));
  // No reindex call is needed after Flush and Add: find already follows the new list, and of the
  // two equal b c entries it gives the lower index.
  EXPECT_EQ(set.find(hap({x.a(), x.c()})), nullptr);
  EXPECT_EQ(set.find(hap({x.b(), x.c()})), set.items[0]);
  set.items[1]->alleles[1] = x.c();
  // Overwriting an allele in place turns a d into a c without adding or removing an item, so the
  // index has to be rebuilt by hand before the next find.
  set.reindex();
  EXPECT_EQ(set.find(hap({x.a(), x.c()})), set.items[1]);
  EXPECT_EQ(set.find(hap({x.a(), x.d()})), nullptr);
  // Copies and cleaning keep the index right.
  TPopHaploDB copy(set);
  EXPECT_EQ(copy.find(hap({x.a(), x.c()})), copy.items[1]);
  double t = 0.5;
  copy.items[0]->freq = 0.1;
  copy.items[1]->freq = 0.9;
  copy.items[2]->freq = 0.7;
  // Drops item 0 (0.1 < 0.5). The second b c haplotype, with 0.7, moves from index 2 to 1 and
  // becomes the answer for its key.
  copy.cleanDB(t);
  EXPECT_EQ(copy.find(hap({x.b(), x.c()})), copy.items[1]);
}

TEST(HaplotypeSetOps, LinkageValues) {
  Alleles x;
  TPopHaploDB set;
  set.insert(hap({x.a(), x.c()}), 0.4);
  set.insert(hap({x.b(), x.d()}), 0.3);
  set.insert(hap({x.a(), x.d()}), 0.2);
  set.insert(hap({x.b(), x.c()}), 0.1);
  EXPECT_EQ(set.update_lk_equil(), 1);
  // pa = 0.6, pc = 0.5: D(ac) = 0.4 - 0.3 = 0.1, Dmax = min(0.6 x 0.5, 0.4 x 0.5).
  EXPECT_NEAR(set.items[0]->ldValue, 0.1, 1e-12);
  EXPECT_NEAR(set.items[0]->ldNormalized, 0.5, 1e-12);
  // D(ad) = 0.2 - 0.3 = -0.1, Dmax = min(0.6 x 0.5, 0.4 x 0.5).
  EXPECT_NEAR(set.items[2]->ldValue, -0.1, 1e-12);
  // -0.1 / 0.2 = -0.5: the normalised value keeps the sign of D.
  EXPECT_NEAR(set.items[2]->ldNormalized, -0.5, 1e-12);

  x.a()->expFreq = 0.3;
  x.c()->expFreq = 0.5;
  // Overwrites freq with the product of the alleles' expFreq: 0.3 x 0.5 = 0.15 replaces the
  // inserted 0.4.
  set.comp_link_equil_hapl_freq();
  EXPECT_NEAR(set.items[0]->freq, 0.15, 1e-12);

  set.items[0]->freq = 0.5;
  set.items[0]->homozygoteCount = 2;
  // The expected sum has a single term, 2 / 0.6 = 3.33, from the one haplotype given homozygotes.
  EXPECT_NEAR(set.sum_homoz_inbreeding(0.2), 2 / (0.5 * 0.2 + 0.5), 1e-12);
}

TEST(HaplotypeSetOps, CountsMergingAndExpansion) {
  Alleles x;
  TPopHaploDB set;
  // Added through items because insert would merge the a c entries at once.
  set.items.Add(new TPopHaplotype(hap({x.a(), x.c()}, 1)));
  set.items.Add(new TPopHaplotype(hap({x.b(), x.d()}, 2)));
  set.items.Add(new TPopHaplotype(hap({x.a(), x.c()}, 4)));
  set.items.Add(new TPopHaplotype(hap({x.a(), x.c()}, 8.7)));
  // ln 1! + ln 2! + ln 4! + ln 8!
  EXPECT_NEAR(set.calc_hapl_lk_dis(), std::log(2.0 * 24 * 40320), 1e-9);
  // Merges into the first of the equals, fraction included: 1 + 4 + 8.7 = 13.7, although the
  // factorials above took 8.7 as 8.
  set.check_redundancy();
  ASSERT_EQ(set.count(), 2);
  EXPECT_DOUBLE_EQ(set.items[0]->freq, 13.7);
  EXPECT_EQ(set.items[1]->freq, 2.0);

  TPopHaploDB counts;
  counts.insert(hap({x.a(), x.c()}), 3);
  counts.insert(hap({x.b(), x.c()}), 1);
  counts.insert(hap({x.b(), x.d()}), 2.5);  // not a count: warned, taken as 2
  // Must exist before explode_base runs, or the warning would not be recorded.
  numtest::RecordedReports reports;
  counts.explode_base();
  EXPECT_TRUE(reports.only(WARNING, "TPopHaploDB::explode_base()", 106));
  ASSERT_EQ(counts.count(), 6);
  for (long i = 0; i < counts.count(); ++i) EXPECT_EQ(counts.items[i]->freq, 1.0);
  // 3 + 1 + 2 = 6 entries: the originals stay in place and the extra copies follow, giving ac bc
  // bd ac ac bd.
  EXPECT_EQ(*counts.items[3], *counts.items[0]);
  EXPECT_EQ(*counts.items[5], *counts.items[2]);
}

TEST(HaplotypeSetOps, PermutationReferenceAndPrinting) {
  Alleles x;
  TPopHaploDB set;
  set.insert(hap({x.a(), x.c()}), 0.4);
  set.insert(hap({x.b(), x.d()}), 0.25);
  set.insert(hap({x.b(), x.c()}), 0.35);
  std::ostringstream os;
  os << set;
  EXPECT_EQ(os.str(), "a c   0.4\nb d   0.25\nb c   0.35\n");

  // Sorting by address ignores which haplotype holds an allele, so the comparison holds for
  // whatever permutation is drawn.
  auto column = [&set](int l) {
    std::vector<TAllele*> v;
    for (long i = 0; i < set.count(); ++i) v.push_back(set.items[i]->allele(l));
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<TAllele*> c0 = column(0);
  const std::vector<TAllele*> c1 = column(1);
  int loci = 2;
  set.permute(&loci);
  EXPECT_EQ(column(0), c0);
  EXPECT_EQ(column(1), c1);

  set.init_ref_hapl(&loci);
  ASSERT_EQ(set.reference->num_loci(), 2);
  EXPECT_EQ(set.reference->allele(0), set.reference->allele(1));
  EXPECT_EQ(set.reference->allele(0)->name, my_string("UNDEF"));
  // The copy's reference must point to the copy's own undefAllele; pointing to the source's would
  // tie it to the source's lifetime.
  TPopHaploDB copy(set);
  EXPECT_EQ(copy.reference->allele(0), copy.undefAllele.get());

  TPopHaplotype h = hap({x.a(), x.c()});
  shrink(h, {0, 1});
  ASSERT_EQ(h.num_loci(), 1);
  EXPECT_EQ(h.allele(0), x.c());
}

}  // namespace
